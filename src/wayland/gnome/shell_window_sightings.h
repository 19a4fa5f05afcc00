// Takes what banmacro's GNOME Shell extension sees of the windows: asks it
// to watch (Watch() on its object in the shell), then takes its Sighted
// signals, from GNOME Shell's bus name only: QtDBus delivers a signal
// connected with a service name only when its sender owns that name, so no
// other program on the bus can make up a sighting. GNOME Shell disables its
// extensions while the screen is locked and enables them again after: when
// the extension is enabled again it is asked again. A QObject of the main
// thread: Qt's loop delivers the signals.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <string>

#include "window_sighting.h"

namespace desktop::gnome {

class ShellWindowSightings : public QObject {
  Q_OBJECT

 public:
  using Sighted = std::function<void(WindowSighting::Kind kind, const std::string& application)>;
  explicit ShellWindowSightings(Sighted sighted);
  ~ShellWindowSightings() override;
  ShellWindowSightings(const ShellWindowSightings&) = delete;
  ShellWindowSightings& operator=(const ShellWindowSightings&) = delete;

  // Whether the extension watches; if not, why in `why`.
  [[nodiscard]] bool start(std::string& why);
  // The version of the extension that watches (kKeysVersion on: it takes
  // the hotkeys too, through ShellKeyGrabs).
  [[nodiscard]] unsigned version() const { return version_; }

 private slots:
  void onSighted(const QString& kind, const QString& application);
  void onExtensionStateChanged(const QString& uuid, const QVariantMap& state);

 private:
  Sighted sighted_;
  bool connected_ = false;
  unsigned version_ = 0;
};

}  // namespace desktop::gnome
