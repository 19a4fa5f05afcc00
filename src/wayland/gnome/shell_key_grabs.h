// The hotkeys as shortcuts of GNOME Shell's own, through banmacro's GNOME
// Shell extension: GrabKey(accelerator) on its object in the shell, then its
// KeyPressed signals, taken from GNOME Shell's bus name only (as the
// sightings are). A press reaches the program at once, where a custom
// shortcut's command is started by the settings daemon first. The shell
// lets the keys go as the program leaves the bus, however it ends; when the
// extension is enabled again (after a locked screen) it has let them go, and
// they are grabbed again. A QObject of the main thread: Qt's loop delivers
// the signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>

namespace desktop::gnome {

class ShellKeyGrabs : public QObject {
  Q_OBJECT

 public:
  using Pressed = std::function<void(const std::string& accelerator)>;
  explicit ShellKeyGrabs(Pressed pressed);
  ~ShellKeyGrabs() override;
  ShellKeyGrabs(const ShellKeyGrabs&) = delete;
  ShellKeyGrabs& operator=(const ShellKeyGrabs&) = delete;

  enum class Grab {
    Grabbed,     // its presses come from now on
    Taken,       // the shell, or another program through it, has the key
    Unanswered,  // the extension did not answer
  };
  [[nodiscard]] Grab grab(const std::string& accelerator);

 private slots:
  void onKeyPressed(const QString& accelerator);
  void onExtensionStateChanged(const QString& uuid, const QVariantMap& state);

 private:
  Pressed pressed_;
  QStringList grabbed_;
  bool connected_ = false;  // what did connect is disconnected at the end
  bool listening_ = false;  // both signals connected
};

}  // namespace desktop::gnome
