/*
 * Asks the shell's extension for keys one at a time and hands their presses to the callback. The
 * first grab connects both signals, and later grabs rely on those connections. The list of granted
 * keys serves twice: incoming presses are checked against it, and it is sent again when the
 * extension is enabled anew.
 */
#include "shell_key_grabs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include "shell_bus.h"
#include "shell_extension_words.h"

namespace desktop::gnome {
namespace {

QDBusMessage grabCall(const QString& accelerator) {
  QDBusMessage call = QDBusMessage::createMethodCall(kShell, qt(kSightingsPath),
                                                     qt(kSightingsInterface), qt(kGrabKeyMethod));
  call.setArguments({accelerator});
  return call;
}

}  // namespace

ShellKeyGrabs::ShellKeyGrabs(Pressed pressed) : pressed_(std::move(pressed)) {}

ShellKeyGrabs::~ShellKeyGrabs() {
  if (!connected_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.disconnect(kShell, qt(kSightingsPath), qt(kSightingsInterface), qt(kKeyPressedSignal), this,
                 SLOT(onKeyPressed(QString)));
  bus.disconnect(kShell, kShellPath, kExtensions, kExtensionStateChanged, this,
                 SLOT(onExtensionStateChanged(QString, QVariantMap)));
}

ShellKeyGrabs::Grab ShellKeyGrabs::grab(const std::string& accelerator) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The connections are tried once. If either fails, listening_ stays false and later grabs return
  // Unanswered without a call.
  if (!connected_) {
    // Connected first: a press may come as soon as the grab is made.
    connected_ = true;
    listening_ = bus.connect(kShell, qt(kSightingsPath), qt(kSightingsInterface),
                             qt(kKeyPressedSignal), this, SLOT(onKeyPressed(QString))) &&
                 bus.connect(kShell, kShellPath, kExtensions, kExtensionStateChanged, this,
                             SLOT(onExtensionStateChanged(QString, QVariantMap)));
  }
  if (!listening_) return Grab::Unanswered;
  const QString key = QString::fromStdString(accelerator);
  const QDBusReply<bool> reply = bus.call(grabCall(key), QDBus::Block, kReplyTimeoutMs);
  // An error, a timeout after 5 seconds and an answer that is no boolean all end here; only a
  // proper "false" means the key is taken.
  if (!reply.isValid()) return Grab::Unanswered;
  if (!reply.value()) return Grab::Taken;
  grabbed_.append(key);
  return Grab::Grabbed;
}

void ShellKeyGrabs::onKeyPressed(const QString& accelerator) {
  // Compared by exact text, so the extension must send back the accelerator just as grab() was
  // given it.
  if (grabbed_.contains(accelerator)) pressed_(accelerator.toStdString());
}

void ShellKeyGrabs::onExtensionStateChanged(const QString& uuid, const QVariantMap& state) {
  // Enabled again: it let the keys go as it was disabled.
  if (!ourExtensionEnabled(uuid, state)) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Sent without waiting for the answers: a blocking call here could hold up Qt's loop for 5
  // seconds a key.
  for (const QString& key : grabbed_) bus.send(grabCall(key));
}

}  // namespace desktop::gnome
