#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "private_x_server.h"
#include "x11_desktop_services.h"

// After googletest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Two threads use Xlib in the program; this must come before any other call.
const bool kThreadsInitialised = XInitThreads() != 0;

// A handler that takes long, as F1's does with megabytes in the interval box.
class SlowLabel final : public FeedbackTarget {
 public:
  void raiseFeedback(HotkeyId /*id*/, std::int32_t /*extra*/) override {
    std::this_thread::sleep_for(300ms);
    ++raised;
  }
  std::atomic<int> raised{0};
};

class Sink final : public TimerControl {
 public:
  [[nodiscard]] NativeHandle timerWindow() const override { return 0; }
  void raisePeriodic() override {}
};

// A key typed right after a hotkey reaches the focused window at once: the
// keyboard the hotkey's grab froze is let go before the handler runs.
TEST(HotkeyGrabTest, AKeyTypedAfterAHotkeyIsNotHeldWhileItsHandlerRuns) {
  ASSERT_TRUE(kThreadsInitialised);
  const PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  DisplayConnection connection(XOpenDisplay(server.display().c_str()));
  ASSERT_TRUE(connection);
  X11DesktopServices services(std::move(connection));
  SlowLabel label;
  ASSERT_NE(services.registerHotkey(0, label, 0, kVkF1), 0);

  // Someone typing into a window of their own.
  Display* const typist = XOpenDisplay(server.display().c_str());
  ASSERT_NE(typist, nullptr);
  const Window window =
      XCreateSimpleWindow(typist, DefaultRootWindow(typist), 0, 0, 100, 100, 0, 0, 0);
  XSelectInput(typist, window, KeyPressMask | StructureNotifyMask);
  XMapWindow(typist, window);
  for (XEvent event; XNextEvent(typist, &event), event.type != MapNotify;) {
  }
  XSetInputFocus(typist, window, RevertToPointerRoot, CurrentTime);
  XSync(typist, False);

  const ServingScope serving(services);
  const KeyCode f1 = XKeysymToKeycode(typist, XK_F1);
  const KeyCode a = XKeysymToKeycode(typist, XK_a);
  XTestFakeKeyEvent(typist, f1, True, CurrentTime);
  XTestFakeKeyEvent(typist, f1, False, CurrentTime);
  XSync(typist, False);
  std::this_thread::sleep_for(20ms);  // the program has the press, its handler runs
  const Clock::time_point typed = Clock::now();
  XTestFakeKeyEvent(typist, a, True, CurrentTime);
  XTestFakeKeyEvent(typist, a, False, CurrentTime);
  XFlush(typist);

  bool arrived = false;
  pollfd readable{ConnectionNumber(typist), POLLIN, 0};
  while (!arrived && Clock::now() - typed < 2s) {
    while (XPending(typist) > 0) {
      XEvent event;
      XNextEvent(typist, &event);
      arrived = arrived || (event.type == KeyPress && event.xkey.keycode == a);
    }
    if (!arrived) poll(&readable, 1, 10);
  }
  const auto took = Clock::now() - typed;
  ASSERT_TRUE(arrived);
  // Held until the handler ended, it would take the rest of its 300 ms.
  EXPECT_LT(took, 150ms);
  EXPECT_EQ(label.raised.load(), 0) << "the key came after the handler";
  XCloseDisplay(typist);
}

}  // namespace
}  // namespace desktop
