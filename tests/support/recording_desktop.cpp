/*
 * Logs the overridden desktop calls as text and touches nothing outside the object. The clock is
 * just a pointer to the timer last started, and tick raises that timer's event by hand, so no real
 * time has to pass. Cursor reads and key registrations answer from what the test set beforehand.
 */
#include "recording_desktop.h"

namespace testing_support {

using std::to_string;

bool RecordingDesktop::tick() {
  if (runningTimer_ == nullptr) return false;
  runningTimer_->raisePeriodic();
  return true;
}

void RecordingDesktop::startClock(desktop::TimerControl& timer, std::int32_t periodMs) {
  calls.push_back("startClock(" + to_string(timer.timerWindow()) + ", " + to_string(periodMs) +
                  ")");
  // Kept by address, so the timer must live until the clock stops or another timer replaces it.
  runningTimer_ = &timer;
}

void RecordingDesktop::stopClock(desktop::TimerControl& timer) {
  calls.push_back("stopClock(" + to_string(timer.timerWindow()) + ")");
  runningTimer_ = nullptr;
}

desktop::ScreenPoint RecordingDesktop::cursorPosition() {
  calls.emplace_back("cursorPosition");
  // Queued positions go first, one per read, and then the fixed one answers again.
  if (nextCursorReads.empty()) return cursor;
  const desktop::ScreenPoint point = nextCursorReads.front();
  nextCursorReads.pop_front();
  return point;
}

void RecordingDesktop::rightClickAt(std::int32_t x, std::int32_t y) {
  calls.push_back("rightClickAt(" + to_string(x) + ", " + to_string(y) + ")");
}

void RecordingDesktop::pressKey(desktop::VirtualKey virtualKey) {
  calls.push_back("pressKey(" + to_string(virtualKey) + ")");
}

bool RecordingDesktop::grabHotkey(desktop::NativeHandle ownerWindow, desktop::HotkeyId id,
                                  desktop::ModifierFlags modifiers,
                                  desktop::VirtualKey virtualKey) {
  // A refused key is logged too, with " fails" at the end.
  const bool fails = failingKeys.contains(virtualKey);
  calls.push_back("grabHotkey(" + to_string(ownerWindow) + ", " + to_string(id) + ", " +
                  to_string(modifiers) + ", " + to_string(virtualKey) + ")" +
                  (fails ? " fails" : ""));
  return !fails;
}

}  // namespace testing_support
