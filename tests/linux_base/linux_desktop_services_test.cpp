/*
 * Tests of LinuxDesktopServices through a small backend that grabs no real keys: grabHotkey ties
 * an id to a name, and a press of that name reaches the receiver of every hotkey that has it. Once
 * serve has been called, calls, presses told from other threads and clock ticks run on one desktop
 * thread, each followed by afterHandler, so the shared log shows their order and their thread.
 * Serving has to end before the log and the receiver go.
 */
#include "linux_desktop_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "thread_log.h"

namespace desktop {
namespace {

using namespace std::chrono_literals;

using Log = ThreadLog;

// Plays both parts the services call back, so that hotkeys and ticks land in one log and their
// order can be compared.
class Receiver final : public FeedbackTarget, public TimerControl {
 public:
  explicit Receiver(Log& log) : log_(log) {}
  void raiseFeedback(HotkeyId id, std::int32_t /*extra*/) override {
    log_.add("hotkey " + std::to_string(id));
  }
  [[nodiscard]] NativeHandle timerWindow() const override { return 0; }
  void raisePeriodic() override { log_.add("tick"); }

 private:
  Log& log_;
};

// A backend whose hotkeys the desktop names by the key's code, as given in
// `names`, and whose gesture is under way while `busy` says so.
class NamingServices final : public LinuxDesktopServices {
 public:
  NamingServices(Log& log, std::map<VirtualKey, std::string> names)
      : log_(log), names_(std::move(names)) {}
  // Serving ends here and not in the base's destructor, which runs only after names_ is gone and
  // when the overrides below can no longer be reached.
  ~NamingServices() override { stopServing(); }
  NamingServices(const NamingServices&) = delete;
  NamingServices& operator=(const NamingServices&) = delete;

  ScreenPoint cursorPosition() override { return {}; }
  void rightClickAt(std::int32_t /*x*/, std::int32_t /*y*/) override {}
  void pressKey(VirtualKey /*virtualKey*/) override {}

  // Delivers at once on the caller's thread, so it needs no serve; pressedOnQt hands the name over
  // to the desktop's thread instead.
  void pressed(std::string_view name) { deliverNamed(name); }
  void pressedOnQt(std::string name) { deliverNamedFromQt(std::move(name)); }
  std::atomic<bool> busy{false};

 protected:
  bool grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id, ModifierFlags /*modifiers*/,
                  VirtualKey virtualKey) override {
    const auto found = names_.find(virtualKey);
    // A refused grab makes registerHotkey return 0, and with no name given there is nothing a
    // press could match.
    if (found == names_.end()) return false;
    nameHotkey(id, found->second);
    return true;
  }
  // The gate for clock ticks: while it returns false they are held back, but calls still run.
  bool gestureIdle() override { return !busy; }
  void afterHandler() override { log_.add("after"); }

 private:
  Log& log_;
  std::map<VirtualKey, std::string> names_;
};

TEST(LinuxDesktopServicesTest, DeliversEveryHotkeyOfTheNamePressedAndNoOther) {
  struct Case {
    const char* pressed;
    std::vector<std::string> delivered;
  };
  // F1 and F5 share a name, as two bindings of one combo would.
  const Case cases[] = {
      {"F2", {"hotkey 33002"}},
      {"shared", {"hotkey 33001", "hotkey 33003"}},
      {"unknown", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Log log;
    Receiver receiver(log);
    NamingServices services(log, {{kVkF1, "shared"}, {kVkF2, "F2"}, {kVkF5, "shared"}});
    EXPECT_EQ(services.registerHotkey(0, receiver, 0, kVkF1), 33001);
    EXPECT_EQ(services.registerHotkey(0, receiver, 0, kVkF2), 33002);
    EXPECT_EQ(services.registerHotkey(0, receiver, 0, kVkF5), 33003);
    EXPECT_EQ(services.registerHotkey(0, receiver, 0, kVkUp), 0);  // not named: never delivered
    services.pressed(c.pressed);
    EXPECT_EQ(log.entries(), c.delivered) << c.pressed;
  }
}

TEST(LinuxDesktopServicesTest, AHotkeyToldOnAnotherThreadIsDeliveredOnTheDesktopsThread) {
  Log log;
  Receiver receiver(log);
  // Declared after the log and the receiver, so it is destroyed first and stops serving while both
  // still exist.
  NamingServices services(log, {{kVkF5, "F5"}});
  ASSERT_EQ(services.registerHotkey(0, receiver, 0, kVkF5), 33001);
  services.serve();
  std::thread::id desktopThread;
  services.call([&] { desktopThread = std::this_thread::get_id(); });
  ASSERT_EQ(log.waitFor(1), std::vector<std::string>{"after"});

  services.pressedOnQt("F5");
  services.pressedOnQt("F2");  // named nothing
  // The first entry is from the call above; F5 adds its hotkey and an after, and F2 adds only an
  // after, since afterHandler runs even when no hotkey matched.
  EXPECT_EQ(log.waitFor(4), (std::vector<std::string>{"after", "hotkey 33001", "after", "after"}));
  for (const std::thread::id thread : log.threads()) EXPECT_EQ(thread, desktopThread);
  EXPECT_NE(desktopThread, std::this_thread::get_id());

  services.stopServing();
  services.pressedOnQt("F5");  // dropped: nothing serves it any more
  EXPECT_EQ(log.entries().size(), 4U);
}

TEST(LinuxDesktopServicesTest, TicksWaitForTheGestureAndEndWithTheClock) {
  Log log;
  Receiver receiver(log);
  NamingServices services(log, {});
  services.busy = true;
  services.serve();
  services.call([&] { services.startClock(receiver, 5); });
  ASSERT_EQ(log.waitFor(1), std::vector<std::string>{"after"});
  // Long enough for some twenty ticks of the 5 ms clock, so a gate that let them through would
  // show.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log.entries().size(), 1U) << "a tick ran during the gesture";

  // The gate is asked again once the call is done: the ticks held back come.
  services.call([&] { services.busy = false; });
  // Entries 0 and 1 are the afters of the two calls, the one that started the clock and the one
  // that cleared busy; the first tick can only follow them.
  const auto ticked = log.waitFor(4);
  ASSERT_GE(ticked.size(), 4U);
  EXPECT_EQ(ticked[2], "tick");
  EXPECT_EQ(ticked[3], "after");

  services.call([&] { services.stopClock(receiver); });
  const std::size_t stopped = log.entries().size();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(log.entries().size(), stopped) << "a tick came after the clock stopped";
}

}  // namespace
}  // namespace desktop
