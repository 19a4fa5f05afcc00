/*
 * Sends key presses, pointer motion and the right button to Mutter over D-Bus. connect() creates a
 * remote desktop session, starts it and only then makes the object, which keeps the session's path
 * for later calls; the destructor stops the session. Input goes out without waiting for replies,
 * so its outcome is not seen here, while roundtrip() does wait for Mutter.
 */
#include "mutter_remote_input.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include "wayland_keys.h"

namespace desktop {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int kReplyTimeoutMs = 5000;

QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  // Blocks the calling thread for up to five seconds; a timeout comes back as an error message,
  // which callers tell by its type.
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kReplyTimeoutMs);
}

}  // namespace

std::unique_ptr<MutterRemoteInput> MutterRemoteInput::connect(std::string& why) {
  const QDBusMessage created = call(kPath, kService, QStringLiteral("CreateSession"));
  if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
    why = "Mutter makes no remote desktop session for this program (" +
          created.errorMessage().toStdString() + ")";
    return nullptr;
  }
  const QString session = qvariant_cast<QDBusObjectPath>(created.arguments().first()).path();
  const QDBusMessage started = call(session, kSessionInterface, QStringLiteral("Start"));
  if (started.type() != QDBusMessage::ReplyMessage) {
    why = "Mutter does not start a remote desktop session for this program (" +
          started.errorMessage().toStdString() + ")";
    // The session exists by now although it did not start, and no object will be made whose
    // destructor could stop it.
    call(session, kSessionInterface, QStringLiteral("Stop"));
    return nullptr;
  }
  return std::unique_ptr<MutterRemoteInput>(new MutterRemoteInput(session));
}

MutterRemoteInput::~MutterRemoteInput() {
  call(session_, kSessionInterface, QStringLiteral("Stop"));
}

void MutterRemoteInput::notify(const QString& method, const QList<QVariant>& arguments) const {
  QDBusMessage message =
      QDBusMessage::createMethodCall(kService, session_, kSessionInterface, method);
  message.setArguments(arguments);
  // Input is meant for the session already running; a Mutter started afresh by the bus would not
  // know this session's path.
  message.setAutoStartService(false);
  QDBusConnection::sessionBus().send(message);
}

void MutterRemoteInput::key(std::uint32_t evdevCode) {
  for (const bool pressed : {true, false}) keyState(evdevCode, pressed);
}

void MutterRemoteInput::keyState(std::uint32_t evdevCode, bool pressed) const {
  notify(QStringLiteral("NotifyKeyboardKeycode"),
         {QVariant::fromValue(static_cast<quint32>(evdevCode)), pressed});
}

void MutterRemoteInput::nudgePointer() {
  // One step right and one back: the pointer moves, yet the two steps add up to zero.
  for (const double dx : {1.0, -1.0}) {
    notify(QStringLiteral("NotifyPointerMotionRelative"), {dx, 0.0});
  }
}

void MutterRemoteInput::rightButton(bool pressed) {
  notify(QStringLiteral("NotifyPointerButton"), {static_cast<qint32>(kEvdevRightButton), pressed});
}

// send() has queued the messages already, so all there is to tell is whether the bus is still
// connected.
bool MutterRemoteInput::flush() { return QDBusConnection::sessionBus().isConnected(); }

// Reads a property only for the sake of its reply. The bus keeps one connection's messages in
// order, so Mutter has received the earlier notifications by the time it answers.
bool MutterRemoteInput::roundtrip() {
  const QDBusMessage reply =
      call(session_, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
           {kSessionInterface, QStringLiteral("SessionId")});
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace desktop
