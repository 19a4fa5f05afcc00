/*
 * Drives a MacroController against a recording desktop and compares the calls it logs, as strings,
 * with the expected ones. The fixture closes the loop: a hotkey event or clock tick raised on the
 * desktop comes back through the label or timer object, which forwards it to the controller, whose
 * own calls land in the log. The controller gets its period text through a callback on the
 * fixture, so a test sets the text before it presses. Tests that press keys call start() first, as
 * the hotkeys must be registered by then.
 */
#include "macro_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recording_desktop.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::RecordingDesktop;

// The two handles differ so that the log shows which window a call names: grabHotkey gets 7,
// startClock and stopClock get 42.
constexpr desktop::NativeHandle kMainWindow = 7;
constexpr desktop::NativeHandle kTimerWindow = 42;

// The whole log of one gesture. Tests compare complete vectors, so the order and the repeated
// entries count too.
const std::vector<std::string> kGesture = {"cursorPosition", "cursorPosition", "rightClickAt(0, 0)",
                                           "pressKey(39)",   "pressKey(38)",   "pressKey(13)",
                                           "pressKey(13)"};

// The controller wired as the main window wires it: the label's feedback and
// the timer's periodic event go to its handlers.
class Controller : public ::testing::Test {
 protected:
  struct Label final : desktop::FeedbackTarget {
    // Null until the fixture's constructor body runs, since the label is built before the
    // controller that takes it.
    macro::MacroController* controller = nullptr;
    void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override {
      controller->onHotkeyFeedback(id, extra);
    }
  };
  struct Timer final : desktop::TimerControl {
    macro::MacroController* controller = nullptr;
    desktop::NativeHandle timerWindow() const override { return kTimerWindow; }
    void raisePeriodic() override { controller->onRepeatTick(); }
  };

  // The label and the timer need the controller and it needs them; setting these pointers once all
  // members exist breaks the cycle.
  Controller() {
    label_.controller = &controller;
    timer_.controller = &controller;
  }

  // Registers the hotkeys and forgets the registration calls.
  void start() {
    controller.onMainWindowCreated();
    services.calls.clear();
  }

  // What one hotkey press (or a tick, for key 0) added to the log.
  std::vector<std::string> press(desktop::VirtualKey key) {
    // Cleared first, so that the result holds only what this press or tick caused.
    services.calls.clear();
    if (key == 0) {
      EXPECT_TRUE(services.tick()) << "no clock is running";
    } else {
      const desktop::HotkeyId ids[] = {33001, 33002, 33003};
      // The index follows the registration order F1, F2, F5; a key that is neither 0, F1 nor F2
      // counts as F5.
      const int index = key == desktop::kVkF1 ? 0 : key == desktop::kVkF2 ? 1 : 2;
      services.hotkeyEvent(ids[index]);
    }
    return services.calls;
  }

  // Members are built in this order, so what the controller is given must stay declared above it.
  RecordingDesktop services;
  std::string text = "2000";
  int textReads = 0;
  Label label_;
  Timer timer_;
  macro::MacroController controller{services, kMainWindow, label_,
                                    [this] {
                                      // Counts the reads, so that tests can tell which actions
                                      // look at the text.
                                      ++textReads;
                                      return text;
                                    },
                                    timer_};
};

TEST_F(Controller, RegistersF1F2F5InOrderWithoutModifier) {
  controller.onMainWindowCreated();
  EXPECT_THAT(services.calls,
              ElementsAre("grabHotkey(7, 33001, 0, 112)", "grabHotkey(7, 33002, 0, 113)",
                          "grabHotkey(7, 33003, 0, 116)"));
  EXPECT_EQ(controller.f1HotkeyId(), 33001);
  EXPECT_EQ(controller.f2HotkeyId(), 33002);
  EXPECT_EQ(controller.f5HotkeyId(), 33003);
}

TEST_F(Controller, AFailedF1RegistrationLeavesF2AndF5Working) {
  // Set before start(), which makes the registrations that this key must fail.
  services.failingKeys = {desktop::kVkF1};
  start();
  // An id of 0 means that the hotkey is not registered.
  EXPECT_EQ(controller.f1HotkeyId(), 0);
  EXPECT_EQ(controller.f2HotkeyId(), 33002);
  EXPECT_EQ(controller.f5HotkeyId(), 33003);

  EXPECT_EQ(press(desktop::kVkF5), kGesture);
  // Without F1 the clock is started directly, so that F2 has something to stop. press() clears the
  // startClock entry this logs.
  controller.setRepeatPeriod(300);
  EXPECT_THAT(press(desktop::kVkF2), ElementsAre("stopClock(42)"));
  EXPECT_EQ(textReads, 0);
}

// Each step presses a key (0: the clock ticks) with the box holding `text`.
struct Step {
  const char* text;
  desktop::VirtualKey key;
  std::vector<std::string> calls;
  std::int32_t periodAfter;
};

TEST_F(Controller, FollowsThePeriodStateTable) {
  const std::vector<std::string> none;
  // The rows share one controller, so each starts in the state the row before left, and moving one
  // changes what others expect. "3e9" is 3000000000, which in 32 bits becomes -1294967296 and so
  // stops the clock.
  const Step steps[] = {
      {"2000", desktop::kVkF2, none, 0},  // F2 while stopped does nothing
      {"0", desktop::kVkF1, none, 0},
      {"-5", desktop::kVkF1, none, 0},  // a negative period counts as 0
      {"500", desktop::kVkF1, {"startClock(42, 500)"}, 500},
      {"500", desktop::kVkF1, none, 500},  // same period: the clock keeps its phase
      {" 500ms", desktop::kVkF1, none, 500},
      {"750", 0, kGesture, 500},               // edits change nothing until F1
      {"750", desktop::kVkF5, kGesture, 500},  // F5 adds a gesture, the clock runs on
      {"750", desktop::kVkF1, {"stopClock(42)", "startClock(42, 750)"}, 750},
      {"750", 0, kGesture, 750},
      {"abc", desktop::kVkF1, {"stopClock(42)"}, 0},  // no number: stopped like F2
      {"1", desktop::kVkF1, {"startClock(42, 1)"}, 1},
      {"4294967296", desktop::kVkF1, {"stopClock(42)"}, 0},            // 2^32 wraps to 0
      {"4294969296", desktop::kVkF1, {"startClock(42, 2000)"}, 2000},  // 2^32 + 2000
      {"3e9", desktop::kVkF1, {"stopClock(42)"}, 0},                   // wraps negative
      {"2000", desktop::kVkF1, {"startClock(42, 2000)"}, 2000},
      {"2000", desktop::kVkF2, {"stopClock(42)"}, 0},
      {"2000", desktop::kVkF5, kGesture, 0},
  };
  start();
  int expectedReads = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("text \"") + step.text + "\", key " + std::to_string(step.key));
    text = step.text;
    EXPECT_EQ(press(step.key), step.calls);
    EXPECT_EQ(controller.repeatPeriod(), step.periodAfter);
    EXPECT_EQ(controller.clockRunning(), step.periodAfter > 0);
    if (step.key == desktop::kVkF1) ++expectedReads;
    EXPECT_EQ(textReads, expectedReads) << "the text is read on F1 and only then";
  }
}

TEST_F(Controller, SetRepeatPeriodTreatsNegativeAsStop) {
  controller.setRepeatPeriod(-1);
  EXPECT_THAT(services.calls, IsEmpty());
  // The log is not cleared between these calls, so the two entries expected below also show that
  // INT32_MAX is kept whole.
  controller.setRepeatPeriod(INT32_MAX);
  controller.setRepeatPeriod(INT32_MIN);
  EXPECT_THAT(services.calls, ElementsAre("startClock(42, 2147483647)", "stopClock(42)"));
  EXPECT_FALSE(controller.clockRunning());
}

TEST_F(Controller, StartsStopped) {
  start();
  EXPECT_FALSE(services.tick());
  EXPECT_EQ(controller.repeatPeriod(), 0);
  EXPECT_EQ(textReads, 0);
}

}  // namespace
