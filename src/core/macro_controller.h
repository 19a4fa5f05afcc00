// The macro's own logic: the three hotkeys, automatic mode and its period rule.
//
// Threads: every member runs on the desktop's thread (see desktop_services.h):
// the three events are raised there, and the text reader is called there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "desktop_services.h"

namespace macro {

class MacroController {
 public:
  // Returns the interval box's current text, in code page 936. Called on the
  // desktop's thread, which need not be the one the box lives on.
  using TextReader = std::function<std::string()>;

  MacroController(desktop::DesktopServices& services, desktop::NativeHandle mainWindow,
                  desktop::FeedbackTarget& receiverLabel, TextReader intervalText,
                  desktop::TimerControl& repeatTimer);

  // Registers F1, F2 and F5 in that order, without modifier.
  void onMainWindowCreated();
  // F1 sets the period from the interval text, F2 stops, F5 runs the gesture.
  void onHotkeyFeedback(desktop::HotkeyId id, std::int32_t extra);
  void onRepeatTick();

  // A negative period counts as 0 (stopped); the same period leaves a running
  // clock alone so it keeps its phase; another one restarts it.
  void setRepeatPeriod(std::int32_t value);

  [[nodiscard]] std::int32_t repeatPeriod() const { return repeatPeriod_; }
  [[nodiscard]] bool clockRunning() const { return clockRunning_; }
  [[nodiscard]] desktop::HotkeyId f1HotkeyId() const { return f1HotkeyId_; }
  [[nodiscard]] desktop::HotkeyId f2HotkeyId() const { return f2HotkeyId_; }
  [[nodiscard]] desktop::HotkeyId f5HotkeyId() const { return f5HotkeyId_; }

 private:
  desktop::DesktopServices& desktop_;
  desktop::NativeHandle mainWindow_;
  desktop::FeedbackTarget& receiverLabel_;
  TextReader intervalText_;
  desktop::TimerControl& repeatTimer_;

  desktop::HotkeyId f1HotkeyId_ = 0;
  desktop::HotkeyId f2HotkeyId_ = 0;
  desktop::HotkeyId f5HotkeyId_ = 0;
  std::int32_t repeatPeriod_ = 0;
  bool clockRunning_ = false;
};

}  // namespace macro
