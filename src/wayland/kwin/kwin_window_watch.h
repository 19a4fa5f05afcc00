// Tells what KWin shows of the target's windows: a KWin script of the
// program's own, loaded for its run, calls back over the session bus when
// a popup menu is added or removed (workspace.clientAdded and clientRemoved
// fire for popups, with popupWindow true, though clientList() lists none),
// when a normal window or dialog is added, and at each activation; each
// with the window's resource class, its app id. A QObject of the main
// thread: Qt's loop delivers the calls.
#pragma once

#include <QObject>
#include <QTemporaryFile>
#include <functional>
#include <string>

namespace desktop {

class KwinWindowWatch : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.banmacro.Windows")

 public:
  // kind: what the script says ("MenuShown", "MenuGone", "WindowShown",
  // "WindowFocused"); application: the window's app id, or empty.
  using OnSighted = std::function<void(const QString& kind, const QString& application)>;
  explicit KwinWindowWatch(OnSighted sighted);
  // Unloads the script.
  ~KwinWindowWatch() override;
  KwinWindowWatch(const KwinWindowWatch&) = delete;
  KwinWindowWatch& operator=(const KwinWindowWatch&) = delete;

  // Serves the callback and has KWin run the script; false, and why in
  // `why`, when KWin or the bus refuses.
  [[nodiscard]] bool start(std::string& why);

 public slots:
  // NOLINTNEXTLINE(readability-identifier-naming)
  Q_SCRIPTABLE void Sighted(const QString& kind, const QString& application);

 private:
  OnSighted sighted_;
  QTemporaryFile script_;
  bool serving_ = false;
  bool loaded_ = false;
};

}  // namespace desktop
