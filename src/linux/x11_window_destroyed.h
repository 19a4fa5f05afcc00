// Another client may destroy the program's window (xdotool windowclose does
// it): Qt does not notice, and the program would run on with no window,
// automatic mode and the hotkeys included, until killed.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWindow>

namespace desktop {

// Quits the application, as closing the window does, once `window` is
// destroyed by anyone; for as long as it lives. On the Qt thread, where its
// native events are read.
class QuitWhenDestroyed final : public QAbstractNativeEventFilter {
 public:
  explicit QuitWhenDestroyed(WId window);
  ~QuitWhenDestroyed() override;
  QuitWhenDestroyed(const QuitWhenDestroyed&) = delete;
  QuitWhenDestroyed& operator=(const QuitWhenDestroyed&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  WId window_;
};

}  // namespace desktop
