#include "wayland_gesture_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::WaylandGestureSchedule;
using desktop::WaylandPacing;
using Event = WaylandGestureSchedule::Event;
using std::chrono::milliseconds;

constexpr std::uint32_t kRight = 106, kUp = 103, kEnter = 28;
const Event kNudge{Event::Kind::PointerNudge, 0};
const Event kPress{Event::Kind::RightPress, 0};
const Event kRelease{Event::Kind::RightRelease, 0};

Event key(std::uint32_t code) { return {Event::Kind::Key, code}; }

struct ScheduleRun {
  // Held 30 ms, 40 ms for the menu, 100 ms for the dialog.
  WaylandGestureSchedule schedule{
      WaylandPacing{milliseconds(30), milliseconds(40), milliseconds(100)}};
  WaylandGestureSchedule::Clock::time_point start{};
  std::vector<Event> sent;

  std::optional<WaylandGestureSchedule::Clock::time_point> at(milliseconds offset) {
    return schedule.advance(start + offset, [this](const Event& e) { sent.push_back(e); });
  }
  void addGesture() {
    schedule.addRightClick();
    schedule.addKey(kRight, false);
    schedule.addKey(kUp, false);
    schedule.addKey(kEnter, true);
    schedule.addKey(kEnter, true);
  }
};

TEST(WaylandGestureSchedule, HoldsTheButtonThenWaitsForTheMenuAndForTheDialog) {
  ScheduleRun run;
  run.addGesture();
  EXPECT_EQ(run.at(milliseconds(0)), run.start + milliseconds(30));
  EXPECT_EQ(run.sent, (std::vector<Event>{kNudge, kPress}));
  EXPECT_EQ(run.at(milliseconds(29)), run.start + milliseconds(30));  // still held
  EXPECT_EQ(run.sent.size(), 2u);

  // The release after the hold; the menu's wait counts from it.
  EXPECT_EQ(run.at(milliseconds(30)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent, (std::vector<Event>{kNudge, kPress, kRelease}));
  EXPECT_EQ(run.at(milliseconds(69)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent.size(), 3u);

  // Right, Up and the first Enter at once; the second Enter waits.
  EXPECT_EQ(run.at(milliseconds(70)), run.start + milliseconds(170));
  EXPECT_EQ(run.sent,
            (std::vector<Event>{kNudge, kPress, kRelease, key(kRight), key(kUp), key(kEnter)}));
  EXPECT_FALSE(run.schedule.idle());

  EXPECT_EQ(run.at(milliseconds(170)), std::nullopt);
  EXPECT_EQ(run.sent.back(), key(kEnter));
  EXPECT_EQ(run.sent.size(), 7u);
  EXPECT_TRUE(run.schedule.idle());
}

TEST(WaylandGestureSchedule, ALateWakeStillHoldsTheButtonAndWaitsFromWhatWentLast) {
  // Woken long after each wait has run out: what is due goes, but every
  // wait counts from when its own event went, never from the schedule's
  // start, so none is cut short.
  struct Case {
    milliseconds wake;
    std::size_t sentBefore;  // what had gone before this wake
    std::size_t sentAfter;
    std::optional<milliseconds> next;
  };
  const Case cases[] = {
      {milliseconds(500), 2, 3, milliseconds(540)},   // the release; the menu's wait from it
      {milliseconds(900), 3, 6, milliseconds(1000)},  // the keys; the dialog's wait from Enter
      {milliseconds(1500), 6, 7, std::nullopt},
  };
  ScheduleRun run;
  run.addGesture();
  run.at(milliseconds(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wake.count());
    EXPECT_EQ(run.sent.size(), c.sentBefore);
    const auto next = run.at(c.wake);
    EXPECT_EQ(run.sent.size(), c.sentAfter);
    if (c.next) {
      EXPECT_EQ(next, run.start + *c.next);
    } else {
      EXPECT_EQ(next, std::nullopt);
    }
  }
  EXPECT_EQ(run.sent[2], kRelease);
}

TEST(WaylandGestureSchedule, KeysWithNoClickBeforeThemGoAtOnce) {
  ScheduleRun run;
  run.schedule.addKey(kEnter, true);
  run.schedule.addKey(kEnter, true);
  EXPECT_EQ(run.at(milliseconds(0)), std::nullopt);
  EXPECT_EQ(run.sent, (std::vector<Event>{key(kEnter), key(kEnter)}));
}

TEST(WaylandGestureSchedule, AGestureQueuedBehindAnotherWaitsItsTurn) {
  ScheduleRun run;
  run.addGesture();
  run.addGesture();
  run.at(milliseconds(0));
  run.at(milliseconds(30));
  run.at(milliseconds(70));
  // The first gesture's last Enter, then the second's press: no wait between.
  EXPECT_EQ(run.at(milliseconds(170)), run.start + milliseconds(200));
  EXPECT_EQ(run.sent.size(), 9u);
  EXPECT_EQ(run.sent[7], kNudge);
  EXPECT_EQ(run.sent[8], kPress);
  EXPECT_EQ(run.at(milliseconds(200)), run.start + milliseconds(240));
  EXPECT_EQ(run.sent[9], kRelease);
  EXPECT_EQ(run.at(milliseconds(240)), run.start + milliseconds(340));
  EXPECT_EQ(run.at(milliseconds(340)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 14u);
}

TEST(WaylandGestureSchedule, AClickThatEndsTheQueueStillHoldsWhatComesNext) {
  ScheduleRun run;
  run.schedule.addRightClick();
  EXPECT_EQ(run.at(milliseconds(0)), run.start + milliseconds(30));
  EXPECT_EQ(run.at(milliseconds(30)), std::nullopt);
  EXPECT_TRUE(run.schedule.idle());
  run.schedule.addKey(kRight, false);
  EXPECT_EQ(run.at(milliseconds(40)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent.size(), 3u);
  EXPECT_EQ(run.at(milliseconds(70)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 4u);
}

TEST(WaylandGestureSchedule, WhereActivationsAreSeenTheDialogsFocusEndsTheWaitAfterTheItem) {
  // Held 30 ms, 40 ms for the menu; after the item up to 500 ms, or 30 ms
  // after a window's activation.
  struct Case {
    const char* what;
    std::optional<milliseconds> activated;  // from the schedule's start
    milliseconds lastEnter;
  };
  const Case cases[] = {
      {"the dialog has the focus 40 ms after the item", milliseconds(110), milliseconds(140)},
      {"no window comes: the bound", std::nullopt, milliseconds(570)},
      {"an activation before the item's Enter is the click's", milliseconds(50), milliseconds(570)},
      {"an activation past the bound changes nothing", milliseconds(600), milliseconds(570)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScheduleRun run;
    run.schedule.watchWindows();
    run.addGesture();
    run.at(milliseconds(0));
    if (c.activated && *c.activated < milliseconds(70)) {
      run.schedule.windowActivated(run.start + *c.activated);
    }
    run.at(milliseconds(30));
    // Right, Up and the item's Enter at 70 ms.
    EXPECT_EQ(run.at(milliseconds(70)), run.start + milliseconds(570));
    EXPECT_EQ(run.sent.size(), 6u);
    if (c.activated && *c.activated >= milliseconds(70)) {
      run.schedule.windowActivated(run.start + *c.activated);
    }
    EXPECT_EQ(run.at(milliseconds(70)), run.start + c.lastEnter);
    EXPECT_EQ(run.at(c.lastEnter), std::nullopt);
    EXPECT_EQ(run.sent.size(), 7u);
  }
}

TEST(WaylandGestureSchedule, AnActivationWithNoItemUnderWayChangesNothing) {
  ScheduleRun run;
  run.schedule.watchWindows();
  run.schedule.addKey(kEnter, true);
  run.schedule.windowActivated(run.start);
  EXPECT_EQ(run.at(milliseconds(0)), std::nullopt);
  EXPECT_EQ(run.sent, std::vector<Event>{key(kEnter)});
}

}  // namespace
