/*
 * Runs the Win32 desktop services against real windows of the test's own. The window's procedure
 * and the hotkey label write into one shared log, so a test can check both what arrived and in
 * which order. Hotkey messages are sent straight to the window instead of pressing keys. The tests
 * cover the subclass that the services put on a window, how it is taken off whichever of the two
 * goes first, the numbering of hotkeys, the clock's timer and the cursor.
 */
#include "win32_desktop_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// A window whose own procedure logs what reaches it, into a log that a
// label shares, so that the order of the two shows.
struct Log {
  std::vector<std::string> entries;
};

constexpr wchar_t kClassName[] = L"BanMacroTestLoggingWindow";

// Logs three messages and passes all of them on to the default procedure. The log pointer is null
// until the constructor has stored it, so messages sent while the window is being created are
// skipped.
LRESULT CALLBACK loggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* const log = reinterpret_cast<Log*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    if (message == WM_HOTKEY || message == WM_APP || message == WM_NCDESTROY) {
      // Written in decimal, so the expected entries read 786 for WM_HOTKEY, 32768 for WM_APP and
      // 130 for WM_NCDESTROY.
      log->entries.push_back("window " + std::to_string(message) + " " + std::to_string(wParam));
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Owns the window but only points to the log, so the log has to be declared first and outlive it:
// destroying the window still writes an entry.
class LoggingWindow {
 public:
  explicit LoggingWindow(Log& log) {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = loggingProc;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = kClassName;
    RegisterClassExW(&description);  // fails harmlessly when it exists already
    window_ = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                              description.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log));
  }
  LoggingWindow(const LoggingWindow&) = delete;
  LoggingWindow& operator=(const LoggingWindow&) = delete;
  ~LoggingWindow() {
    // The window may have been destroyed by other means before this object goes.
    if (IsWindow(window_) != FALSE) DestroyWindow(window_);
  }
  [[nodiscard]] HWND get() const { return window_; }
  [[nodiscard]] desktop::NativeHandle handle() const {
    return reinterpret_cast<desktop::NativeHandle>(window_);
  }

 private:
  HWND window_ = nullptr;
};

// Writes to the same log as the window, which is what makes the order of the two visible.
struct LoggingLabel final : desktop::FeedbackTarget {
  explicit LoggingLabel(Log& log) : log(log) {}
  void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override {
    log.entries.push_back("feedback " + std::to_string(id) + " " + std::to_string(extra));
  }
  Log& log;
};

struct WindowTimer final : desktop::TimerControl {
  explicit WindowTimer(HWND window) : window(window) {}
  desktop::NativeHandle timerWindow() const override {
    return reinterpret_cast<desktop::NativeHandle>(window);
  }
  // Nothing to do: the tests start the clock with a period of a minute and do not dispatch
  // messages.
  void raisePeriodic() override {}
  HWND window;
};

TEST(Win32DesktopServices, DeliversHotkeysFirstAndPassesEveryMessageOn) {
  Log log;
  LoggingWindow window(log);
  ASSERT_NE(window.get(), nullptr);
  LoggingLabel label(log);
  // Held by pointer so that the test can destroy the services while the window still exists.
  auto desktop = std::make_unique<desktop::Win32DesktopServices>();

  ASSERT_EQ(desktop->registerHotkey(window.handle(), label, 0, VK_F9), 33001);
  // The procedure now in place is kept to compare with after the second registration: a second
  // hotkey on the same window must not put another layer on it.
  const LONG_PTR subclassed = GetWindowLongPtrW(window.get(), GWLP_WNDPROC);
  EXPECT_NE(subclassed, reinterpret_cast<LONG_PTR>(&loggingProc));
  ASSERT_EQ(desktop->registerHotkey(window.handle(), label, 0, VK_F10), 33002);
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), subclassed) << "subclassed twice";

  // SendMessageW returns after the procedure has run, so the log is complete without a message
  // loop.
  SendMessageW(window.get(), WM_HOTKEY, 33002, 0);
  SendMessageW(window.get(), WM_HOTKEY, 33003, 0);  // never issued
  SendMessageW(window.get(), WM_APP, 7, 0);
  // The known hotkey reaches the label first and then the window. The unknown id 33003 and the
  // WM_APP message reach the window alone.
  EXPECT_THAT(log.entries, ElementsAre("feedback 33002 0", "window 786 33002", "window 786 33003",
                                       "window 32768 7"));

  // Going first, the services put the window's own procedure back.
  log.entries.clear();
  desktop.reset();
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&loggingProc));
  // With the services gone, an id that was once issued is an ordinary message: the window logs it
  // and the label hears nothing.
  SendMessageW(window.get(), WM_HOTKEY, 33001, 0);
  EXPECT_THAT(log.entries, ElementsAre("window 786 33001"));
}

// The inner scope destroys the window while the services still hold its registration. The log and
// the label are declared before the services and so outlive them.
TEST(Win32DesktopServices, AWindowDestroyedFirstTakesTheSubclassWithIt) {
  Log log;
  LoggingLabel label(log);
  desktop::Win32DesktopServices desktop;
  {
    LoggingWindow window(log);
    ASSERT_EQ(desktop.registerHotkey(window.handle(), label, 0, VK_F9), 33001);
  }
  EXPECT_THAT(log.entries, ElementsAre("window 130 0"));  // WM_NCDESTROY reached its own procedure
}  // the services' destructor must not touch the window that is gone

// A hotkey belongs to one window in the whole session, so the holder's registration makes the
// services' attempt fail. The failure gives 0 but uses up 33001, so the next success gets 33002.
TEST(Win32DesktopServices, AKeyThatAnotherWindowHoldsFailsAndTheNextIdFollows) {
  Log log;
  LoggingWindow holder(log);
  LoggingWindow window(log);
  LoggingLabel label(log);
  ASSERT_NE(RegisterHotKey(holder.get(), 1, MOD_CONTROL | MOD_ALT, VK_F11), FALSE);
  desktop::Win32DesktopServices desktop;
  EXPECT_EQ(desktop.registerHotkey(window.handle(), label, 1 + 4, VK_F11), 0);  // Ctrl+Alt
  // F11 without modifiers is a different hotkey from the one held, so it can be registered.
  EXPECT_EQ(desktop.registerHotkey(window.handle(), label, 0, VK_F11), 33002);
  UnregisterHotKey(holder.get(), 1);
}

TEST(Win32DesktopServices, TheClockIsTimer1000OfTheTimersWindow) {
  Log log;
  LoggingWindow window(log);
  WindowTimer timer(window.get());
  desktop::Win32DesktopServices desktop;
  // A minute is far longer than the test takes; what matters is that the timer exists, not that it
  // fires.
  desktop.startClock(timer, 60000);
  // KillTimer succeeds only for a timer that exists.
  EXPECT_NE(KillTimer(window.get(), 1000), FALSE);
  desktop.startClock(timer, 60000);
  // After this the timer must be gone, which the failing KillTimer below shows.
  desktop.stopClock(timer);
  EXPECT_EQ(KillTimer(window.get(), 1000), FALSE);
}

TEST(Win32DesktopServices, RightClickAtPlacesTheCursorFirst) {
  desktop::Win32DesktopServices desktop;
  // Puts the cursor somewhere else first, so the final position can only come from the call under
  // test.
  SetCursorPos(5, 5);
  desktop.rightClickAt(200, 150);
  EXPECT_EQ(desktop.cursorPosition(), (desktop::ScreenPoint{200, 150}));
}

}  // namespace
