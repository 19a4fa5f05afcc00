/*
 * Holds both ends of one D-Bus call. The running program exports an object and owns a bus name;
 * another run of the program calls Press there with the key's name and waits for the answer. Only
 * a listener that got both the object and the name gives them back at its end.
 */
#include "gnome_hotkey_receiver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cstdio>

#include "gnome_hotkey_names.h"

namespace desktop::gnome {

HotkeyReceiver::HotkeyReceiver(Pressed pressed) : pressed_(std::move(pressed)) {}

HotkeyReceiver::~HotkeyReceiver() {
  if (!listening_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kHotkeyPath);
  bus.unregisterService(kHotkeyService);
}

bool HotkeyReceiver::listen(std::string& why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object goes before the name: whoever sees the name owned can already reach the object
  // behind it.
  if (!bus.registerObject(kHotkeyPath, this, QDBusConnection::ExportScriptableSlots)) {
    why = "the session bus does not take the hotkeys' object";
    return false;
  }
  if (!bus.registerService(kHotkeyService)) {
    // Undone here because listening_ is still false, so the destructor would leave the object
    // registered.
    bus.unregisterObject(kHotkeyPath);
    why = "the session bus name " + kHotkeyService.toStdString() + " is another program's";
    return false;
  }
  listening_ = true;
  return true;
}

// The bus finds this slot by its name, which must stay equal to kPressMethod.
void HotkeyReceiver::Press(const QString& key) { pressed_(key); }

int forwardHotkey(const QString& key) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage press =
      QDBusMessage::createMethodCall(kHotkeyService, kHotkeyPath, kHotkeyInterface, kPressMethod);
  press << key;
  constexpr int kReplyTimeoutMs = 5000;
  const QDBusMessage reply = bus.call(press, QDBus::Block, kReplyTimeoutMs);
  // Gives 0 once the receiver has answered; an error or 5 seconds of silence gives 1 and a line on
  // stderr.
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  std::fprintf(stderr, "banmacro: %s goes nowhere: no banmacro window takes it (%s)\n",
               key.toUtf8().constData(), reply.errorMessage().toUtf8().constData());
  return 1;
}

}  // namespace desktop::gnome
