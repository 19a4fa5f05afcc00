/*
 * Turns hotkeys and timer ticks into the gesture: F1 sets the repeat period from the interval
 * text, F2 ends the repetition, F5 performs the gesture once. The ids stored by
 * onMainWindowCreated pick the action, so it has to run before any feedback can match. F1 and F2
 * both go through setRepeatPeriod, which starts and stops the clock.
 */
#include "macro_controller.h"

#include <utility>

#include "ban_action.h"
#include "interval_text.h"

namespace macro {

MacroController::MacroController(desktop::DesktopServices& services,
                                 desktop::NativeHandle mainWindow,
                                 desktop::FeedbackTarget& receiverLabel, TextReader intervalText,
                                 desktop::TimerControl& repeatTimer)
    : desktop_(services),
      mainWindow_(mainWindow),
      receiverLabel_(receiverLabel),
      intervalText_(std::move(intervalText)),
      repeatTimer_(repeatTimer) {}

void MacroController::onMainWindowCreated() {
  f1HotkeyId_ = desktop_.registerHotkey(mainWindow_, receiverLabel_, 0, desktop::kVkF1);
  f2HotkeyId_ = desktop_.registerHotkey(mainWindow_, receiverLabel_, 0, desktop::kVkF2);
  f5HotkeyId_ = desktop_.registerHotkey(mainWindow_, receiverLabel_, 0, desktop::kVkF5);
}

void MacroController::onHotkeyFeedback(desktop::HotkeyId id, std::int32_t /*extra*/) {
  // Three independent tests; a failed registration left its id at 0, which
  // no delivered hotkey carries.
  if (id == f1HotkeyId_) setRepeatPeriod(intervalFromText(intervalText_()));
  if (id == f2HotkeyId_) setRepeatPeriod(0);
  if (id == f5HotkeyId_) banSelected(desktop_);
}

void MacroController::onRepeatTick() { banSelected(desktop_); }

void MacroController::setRepeatPeriod(std::int32_t value) {
  // A negative interval counts as 0, which means stopped: "-5" ends a running repetition just as
  // F2 does.
  const std::int32_t period = value < 0 ? 0 : value;
  // An unchanged period leaves a running clock alone, so a second F1 does not restart its wait.
  if (period == repeatPeriod_) return;
  repeatPeriod_ = period;
  if (clockRunning_) desktop_.stopClock(repeatTimer_);
  clockRunning_ = period > 0;
  if (clockRunning_) desktop_.startClock(repeatTimer_, period);
}

}  // namespace macro
