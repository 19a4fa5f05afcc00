/*
 * Connects to the signals, asks the extension to watch, and passes its sightings to the callback
 * with each word turned into a kind. When the Watch call gets no proper reply, the shell itself is
 * asked about the extension and its files are looked for on disk, so that the reason can be put in
 * words. The signal connections outlive a failed start and end with the object.
 */
#include "shell_window_sightings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStandardPaths>
#include <optional>

#include "shell_bus.h"
#include "shell_extension_words.h"

namespace desktop::gnome {
namespace {

QDBusMessage watchCall() {
  return QDBusMessage::createMethodCall(kShell, qt(kSightingsPath), qt(kSightingsInterface),
                                        QStringLiteral("Watch"));
}

}  // namespace

ShellWindowSightings::ShellWindowSightings(Sighted sighted) : sighted_(std::move(sighted)) {}

ShellWindowSightings::~ShellWindowSightings() {
  if (!connected_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.disconnect(kShell, qt(kSightingsPath), qt(kSightingsInterface), QStringLiteral("Sighted"),
                 this, SLOT(onSighted(QString, QString)));
  bus.disconnect(kShell, kShellPath, kExtensions, kExtensionStateChanged, this,
                 SLOT(onExtensionStateChanged(QString, QVariantMap)));
}

bool ShellWindowSightings::start(std::string& why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  connected_ = true;  // what did connect is disconnected at the end
  // Connected first: the extension sends from its answer on.
  if (!bus.connect(kShell, qt(kSightingsPath), qt(kSightingsInterface), QStringLiteral("Sighted"),
                   this, SLOT(onSighted(QString, QString))) ||
      !bus.connect(kShell, kShellPath, kExtensions, kExtensionStateChanged, this,
                   SLOT(onExtensionStateChanged(QString, QVariantMap)))) {
    why = "the session bus does not pass on GNOME Shell's signals";
    return false;
  }
  // A refusal or a timeout comes back as a message of another type; it is kept, as its text may be
  // needed for the reason below.
  const QDBusMessage watched = bus.call(watchCall(), QDBus::Block, kReplyTimeoutMs);
  if (watched.type() == QDBusMessage::ReplyMessage) {
    // A reply without arguments still counts as watching, but version_ stays 0, which is below
    // kKeysVersion (2).
    if (!watched.arguments().isEmpty()) version_ = watched.arguments().front().toUInt();
    return true;
  }

  QDBusMessage info = QDBusMessage::createMethodCall(kShell, kShellPath, kExtensions,
                                                     QStringLiteral("GetExtensionInfo"));
  info.setArguments({qt(kExtensionUuid)});
  const QDBusReply<QVariantMap> reply = bus.call(info, QDBus::Block, kReplyTimeoutMs);
  // If this call fails as well, the empty map leaves `state` unset, and the reason reads as for an
  // extension the shell does not know.
  const QVariantMap extension = reply.isValid() ? reply.value() : QVariantMap();
  std::optional<double> state;
  // Looked up with find(), since value() would turn a missing entry into 0 and hide that the shell
  // gave no state.
  if (const auto found = extension.find(QStringLiteral("state")); found != extension.end()) {
    state = found->toDouble();
  }
  std::string error = extension.value(QStringLiteral("error")).toString().toStdString();
  // An enabled extension should have answered Watch, so that call's own message tells more than
  // the shell's entry. An unset state compares unequal and keeps the shell's text.
  if (state == kEnabled) error = watched.errorMessage().toStdString();
  // Where GNOME Shell looks: the user's data folder, then the system's.
  const bool installed =
      !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                              QStringLiteral("gnome-shell/extensions/") + qt(kExtensionUuid) +
                                  QStringLiteral("/metadata.json"))
           .isEmpty();
  // `installed` matters only without a state: it tells "not installed" from "installed after this
  // login".
  why = extensionAbsence(state, error, installed);
  return false;
}

void ShellWindowSightings::onSighted(const QString& kind, const QString& application) {
  // A word the table does not know is dropped, so an extension that sends further kinds does no
  // harm here.
  if (const auto known = sightingKind(kind.toStdString())) {
    sighted_(*known, application.toStdString());
  }
}

// This also runs after a start() whose Watch call failed, as the connections stay: an extension
// enabled later is then asked to watch too. The answer is not awaited, so version_ keeps what
// start() found.
void ShellWindowSightings::onExtensionStateChanged(const QString& uuid, const QVariantMap& state) {
  // Enabled again: it has forgotten who watched.
  if (ourExtensionEnabled(uuid, state)) {
    QDBusConnection::sessionBus().send(watchCall());
  }
}

}  // namespace desktop::gnome
