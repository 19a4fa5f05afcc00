// What the program's two clients of GNOME Shell on the session bus share:
// the shell's names, how long a call may wait, and whether a state change
// it reports is the program's extension being enabled.
#pragma once

#include <QString>
#include <QVariantMap>
#include <string_view>

#include "shell_extension_words.h"

namespace desktop::gnome {

inline const QString kShell = QStringLiteral("org.gnome.Shell");
inline const QString kShellPath = QStringLiteral("/org/gnome/Shell");
inline const QString kExtensions = QStringLiteral("org.gnome.Shell.Extensions");
inline const QString kExtensionStateChanged = QStringLiteral("ExtensionStateChanged");
inline constexpr int kReplyTimeoutMs = 5000;
inline constexpr double kEnabled = 1;  // GNOME Shell's ExtensionState.ENABLED

inline QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An ExtensionStateChanged signal that says the program's extension is enabled.
inline bool ourExtensionEnabled(const QString& uuid, const QVariantMap& state) {
  return uuid == qt(kExtensionUuid) && state.value(QStringLiteral("state")).toDouble() == kEnabled;
}

}  // namespace desktop::gnome
