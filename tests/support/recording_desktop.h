// A desktop that performs nothing and logs every call, in order, with its
// arguments. Tests choose which registrations fail and where the cursor is.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "desktop_services.h"

namespace testing_support {

class RecordingDesktop final : public desktop::DesktopServices {
 public:
  std::vector<std::string> calls;
  std::set<desktop::VirtualKey> failingKeys;         // registrations of these keys fail
  desktop::ScreenPoint cursor;                       // what cursorPosition returns...
  std::deque<desktop::ScreenPoint> nextCursorReads;  // ...unless one is queued here

  // As the platform does when a hotkey event arrives.
  void hotkeyEvent(desktop::HotkeyId id) { deliverHotkey(id); }
  // Raises the periodic event of the timer whose clock runs; false if none does.
  bool tick();

  void startClock(desktop::TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(desktop::TimerControl& timer) override;
  desktop::ScreenPoint cursorPosition() override;
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(desktop::VirtualKey virtualKey) override;

 protected:
  bool grabHotkey(desktop::NativeHandle ownerWindow, desktop::HotkeyId id,
                  desktop::ModifierFlags modifiers, desktop::VirtualKey virtualKey) override;

 private:
  desktop::TimerControl* runningTimer_ = nullptr;
};

// Test doubles for the two controls the desktop raises events on.
class RecordingLabel final : public desktop::FeedbackTarget {
 public:
  std::vector<std::pair<desktop::HotkeyId, std::int32_t>> feedback;
  void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override {
    feedback.emplace_back(id, extra);
  }
};

class CountingTimer final : public desktop::TimerControl {
 public:
  explicit CountingTimer(desktop::NativeHandle window) : window_(window) {}
  int ticks = 0;
  desktop::NativeHandle timerWindow() const override { return window_; }
  void raisePeriodic() override { ++ticks; }

 private:
  desktop::NativeHandle window_;
};

}  // namespace testing_support
