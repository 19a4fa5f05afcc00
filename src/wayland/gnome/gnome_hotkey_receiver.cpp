/*
 * Exports one object on the session bus and hands each Press call to the callback given at
 * construction. Nothing is served until listen() succeeds, and the destructor withdraws only what
 * it registered.
 */
#include "gnome_hotkey_receiver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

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
  // The object comes before the name, so a caller that sees the name finds the object there.
  if (!bus.registerObject(kHotkeyPath, this, QDBusConnection::ExportScriptableSlots)) {
    why = "the session bus does not take the hotkeys' object";
    return false;
  }
  if (!bus.registerService(kHotkeyService)) {
    bus.unregisterObject(kHotkeyPath);
    why = "the session bus name " + kHotkeyService.toStdString() + " is another program's";
    return false;
  }
  listening_ = true;
  return true;
}

void HotkeyReceiver::Press(const QString& key) { pressed_(key); }

}  // namespace desktop::gnome
