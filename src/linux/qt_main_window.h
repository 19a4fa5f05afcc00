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
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop_services.h"
#include "label_font.h"
#include "macro_controller.h"
#include "x11_window_hints.h"

namespace macro {

// Static text whose feedback event the desktop raises for each hotkey. It
// draws its lines at the pitch its font was fitted with. raiseFeedback runs
// on the desktop's thread, and so does the handler bound to it; everything
// else on the Qt thread.
class FeedbackLabel final : public QLabel, public desktop::FeedbackTarget {
 public:
  using Handler = std::function<void(desktop::HotkeyId, std::int32_t)>;

  explicit FeedbackLabel(QWidget* parent) : QLabel(parent) {}
  void bindFeedback(Handler handler) { handler_ = std::move(handler); }
  void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override;

  // Sets the text and lays it out in the label's current size.
  void setInstructions(const QString& text, const LabelFont& font);
  [[nodiscard]] const LabelLayout* instructionLayout() const {
    return layout_ ? &*layout_ : nullptr;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Handler handler_;
  std::optional<LabelLayout> layout_;
};

// A timer control: nothing to see; the desktop's clock raises its periodic
// event, on the desktop's thread.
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

// Threads: made, started and destroyed on the Qt thread; its controller
// lives on the desktop's thread, which reads the interval text through a
// copy kept under a mutex.
class QtMainWindow final : public QWidget {
 public:
  // Runs one of the controller's events on the thread that raises the
  // others, and returns when it is done.
  using ControllerCall = std::function<void(const std::function<void()>&)>;

  QtMainWindow(desktop::DesktopServices& services, ControllerCall callController);

  // Creates the native window, raises the created event, then shows the window.
  void start();

  // The window's and its controls' places in pixels, and where the label's
  // lines fall, one item a line, for the end-to-end tests.
  [[nodiscard]] std::string geometryReport() const;

 private:
  // Sizes the client area so that, with `frame` around it, the window's
  // outer size is the layout's, and centres it by that outer size.
  void placeInFrame(const QMargins& frame);

  // The controls, named as the form names them; the edit box lies on top.
  QLineEdit* 编辑框1;
  RepeatTimerControl 时钟1;
  FeedbackLabel* 标签1;

  desktop::DesktopServices& desktop_;
  ControllerCall callController_;
  std::optional<MacroController> controller_;
  LabelFont labelFont_;
  // The interval box's text as of its latest change, for the controller's
  // thread: a copy that shares the box's own data.
  std::mutex intervalMutex_;
  QString intervalText_;
  QMargins fittedFrame_;
  // Re-fits when a window manager's frame turns out other than announced.
  std::unique_ptr<desktop::FrameExtentsWatcher> frameWatcher_;
};

}  // namespace macro
