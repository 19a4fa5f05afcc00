// Takes the hotkeys GNOME's custom shortcuts pass on: an object on the
// session bus whose Press(key) a shortcut's command calls. A QObject of the
// main thread: Qt's loop delivers the calls.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace desktop::gnome {

class HotkeyReceiver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.banmacro.Hotkeys")

 public:
  using Pressed = std::function<void(const QString& key)>;
  explicit HotkeyReceiver(Pressed pressed);
  ~HotkeyReceiver() override;
  HotkeyReceiver(const HotkeyReceiver&) = delete;
  HotkeyReceiver& operator=(const HotkeyReceiver&) = delete;

  // Owns the bus name and serves the object; false, and why in `why`, when
  // the bus refuses either.
  [[nodiscard]] bool listen(std::string& why);

 public slots:
  Q_SCRIPTABLE void Press(const QString& key);  // NOLINT(readability-identifier-naming)

 private:
  Pressed pressed_;
  bool listening_ = false;
};

}  // namespace desktop::gnome
