// The program's window on Qt Widgets: the instructions, the interval box and
// the repeat timer, with their events bound to the macro's controller.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "desktop_services.h"
#include "macro_controller.h"

namespace macro {

// Static text whose feedback event the desktop raises for each hotkey.
class FeedbackLabel final : public QLabel, public desktop::FeedbackTarget {
 public:
  using Handler = std::function<void(desktop::HotkeyId, std::int32_t)>;

  explicit FeedbackLabel(QWidget* parent) : QLabel(parent) {}
  void bindFeedback(Handler handler) { handler_ = std::move(handler); }
  void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override;

 private:
  Handler handler_;
};

// A timer control: nothing to see; the desktop's clock raises its periodic event.
class RepeatTimerControl final : public desktop::TimerControl {
 public:
  using Handler = std::function<void()>;

  void setWindow(desktop::NativeHandle window) { window_ = window; }
  void bindPeriodic(Handler handler) { handler_ = std::move(handler); }
  [[nodiscard]] desktop::NativeHandle timerWindow() const override { return window_; }
  void raisePeriodic() override;

 private:
  desktop::NativeHandle window_ = 0;
  Handler handler_;
};

class X11MainWindow final : public QWidget {
 public:
  // Runs one of the controller's events on the thread that raises the
  // others, and returns when it is done.
  using ControllerCall = std::function<void(const std::function<void()>&)>;

  X11MainWindow(desktop::DesktopServices& desktop, ControllerCall callController);

  // Creates the native window, raises the created event, then shows the window.
  void start();

  // The window's and its controls' places in pixels, and where the label's
  // lines fall, one item a line, for the end-to-end tests.
  [[nodiscard]] std::string geometryReport() const;

 protected:
  bool event(QEvent* event) override;

 private:
  // Keeps the outer size, frame included, and re-centres when a window
  // manager's frame appears or changes.
  void fitFrame();
  // By the outer size, on the primary screen.
  void centreOnPrimaryScreen();

  // The controls, named as the form names them; the edit box lies on top.
  QLineEdit* 编辑框1;
  RepeatTimerControl 时钟1;
  FeedbackLabel* 标签1;

  desktop::DesktopServices& desktop_;
  ControllerCall callController_;
  std::optional<MacroController> controller_;
  // The interval box's text as of its latest change, for the controller's
  // thread: a copy that shares the box's own data.
  std::mutex intervalMutex_;
  QString intervalText_;
  QMargins fittedFrame_;
};

}  // namespace macro
