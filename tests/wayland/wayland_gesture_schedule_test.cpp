#include "wayland_gesture_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::WaylandGestureSchedule;
using desktop::WaylandPacing;
using Event = WaylandGestureSchedule::Event;
using std::chrono::milliseconds;

constexpr std::uint32_t kRight = 106, kUp = 103, kEnter = 28;
const Event kClick{Event::Kind::RightClick, 0};

Event key(std::uint32_t code) { return {Event::Kind::Key, code}; }

struct ScheduleRun {
  WaylandGestureSchedule schedule{WaylandPacing{milliseconds(40), milliseconds(100)}};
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

TEST(WaylandGestureSchedule, WaitsAfterTheClickAndAfterTheEnterThatRunsTheItem) {
  ScheduleRun run;
  run.addGesture();
  EXPECT_EQ(run.at(milliseconds(0)), run.start + milliseconds(40));
  EXPECT_EQ(run.sent, std::vector<Event>{kClick});
  EXPECT_EQ(run.at(milliseconds(39)), run.start + milliseconds(40));  // not yet
  EXPECT_EQ(run.sent.size(), 1u);

  // Right, Up and the first Enter at once; the second Enter waits.
  EXPECT_EQ(run.at(milliseconds(40)), run.start + milliseconds(140));
  EXPECT_EQ(run.sent, (std::vector<Event>{kClick, key(kRight), key(kUp), key(kEnter)}));
  EXPECT_FALSE(run.schedule.idle());

  EXPECT_EQ(run.at(milliseconds(140)), std::nullopt);
  EXPECT_EQ(run.sent.back(), key(kEnter));
  EXPECT_EQ(run.sent.size(), 5u);
  EXPECT_TRUE(run.schedule.idle());
}

TEST(WaylandGestureSchedule, ALateWakeSendsEverythingDueInOrder) {
  ScheduleRun run;
  run.addGesture();
  run.at(milliseconds(0));
  // Woken long after both waits: the keys go, but the wait after the item
  // counts from when its Enter went.
  EXPECT_EQ(run.at(milliseconds(500)), run.start + milliseconds(600));
  EXPECT_EQ(run.sent.size(), 4u);
  EXPECT_EQ(run.at(milliseconds(600)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 5u);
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
  run.at(milliseconds(40));
  // The first gesture's last Enter, then the second's click: no wait between.
  EXPECT_EQ(run.at(milliseconds(140)), run.start + milliseconds(180));
  EXPECT_EQ(run.sent.size(), 6u);
  EXPECT_EQ(run.sent[5], kClick);
  EXPECT_EQ(run.at(milliseconds(180)), run.start + milliseconds(280));
  EXPECT_EQ(run.at(milliseconds(280)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 10u);
}

TEST(WaylandGestureSchedule, AClickThatEndsTheQueueStillHoldsWhatComesNext) {
  ScheduleRun run;
  run.schedule.addRightClick();
  EXPECT_EQ(run.at(milliseconds(0)), std::nullopt);
  EXPECT_TRUE(run.schedule.idle());
  run.schedule.addKey(kRight, false);
  EXPECT_EQ(run.at(milliseconds(10)), run.start + milliseconds(40));
  EXPECT_EQ(run.sent.size(), 1u);
  EXPECT_EQ(run.at(milliseconds(40)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 2u);
}

}  // namespace
