// Tells when KWin activates a window: a KWin script of the program's own,
// loaded for its run, calls back over the session bus at each activation.
// KWin shows its scripts no client's popup menu, but the window a menu's
// item opens, yes. A QObject of the main thread: Qt's loop delivers the
// calls.
#pragma once

#include <QObject>
#include <QTemporaryFile>
#include <functional>
#include <string>

#include "exit_watch.h"

namespace desktop {

class KwinWindowWatch : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.banmacro.Windows")

 public:
  using OnActivated = std::function<void()>;
  // exitWatch: told of the script while it is loaded; it outlives the watch.
  KwinWindowWatch(const ExitWatch& exitWatch, OnActivated activated);
  // Unloads the script.
  ~KwinWindowWatch() override;
  KwinWindowWatch(const KwinWindowWatch&) = delete;
  KwinWindowWatch& operator=(const KwinWindowWatch&) = delete;

  // Serves the callback and has KWin run the script; false, and why in
  // `why`, when KWin or the bus refuses.
  [[nodiscard]] bool start(std::string& why);

 public slots:
  Q_SCRIPTABLE void Activated();  // NOLINT(readability-identifier-naming)

 private:
  const ExitWatch& exitWatch_;
  OnActivated activated_;
  QTemporaryFile script_;
  bool serving_ = false;
  bool loaded_ = false;
};

}  // namespace desktop
