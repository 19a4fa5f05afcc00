// Where the running program takes the hotkeys that GNOME's custom shortcuts
// pass on, on the session bus: a shortcut's command calls Press("F5") there
// with gdbus, GLib's own tool, which every GNOME session has.
#pragma once

#include <QString>

namespace desktop::gnome {

inline const QString kHotkeyService = QStringLiteral("org.banmacro.Hotkeys");
inline const QString kHotkeyPath = QStringLiteral("/org/banmacro/Hotkeys");
inline const QString kHotkeyInterface = QStringLiteral("org.banmacro.Hotkeys");
inline const QString kPressMethod = QStringLiteral("Press");

}  // namespace desktop::gnome
