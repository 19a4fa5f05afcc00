#include "gesture_observation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using What = ApplicationTimings::What;
using Time = GestureObservation::Time;

const Time kClick = Time{} + 1h;
constexpr PacerClock::duration kObserveFor = 1000ms;
Time at(std::chrono::milliseconds ms) { return kClick + ms; }

TEST(GestureObservationTest, LearnsTheFirstMenuAndWindowWithinTheirTime) {
  struct Case {
    std::string what;
    std::function<void(GestureObservation&)> events;
    std::chrono::milliseconds menuBound, itemWindowBound;  // twice what was learned
  };
  const std::vector<Case> cases = {
      {"a menu after the click's delivery",
       [](GestureObservation& o) {
         o.clickDelivered(at(0ms));
         o.menuOpened(at(30ms), kObserveFor);
       },
       60ms, 0ms},
      {"the first menu counts",
       [](GestureObservation& o) {
         o.clickDelivered(at(0ms));
         o.menuOpened(at(30ms), kObserveFor);
         o.menuOpened(at(80ms), kObserveFor);
       },
       60ms, 0ms},
      {"a menu that comes too late is something else",
       [](GestureObservation& o) {
         o.clickDelivered(at(0ms));
         o.menuOpened(at(1001ms), kObserveFor);
       },
       0ms, 0ms},
      {"a window after the item ran",
       [](GestureObservation& o) {
         o.clickDelivered(at(0ms));
         o.menuOpened(at(10ms), kObserveFor);
         o.itemRan(at(100ms));
         o.windowMapped(at(180ms), kObserveFor);
       },
       20ms, 160ms},
      {"a window before the item ran is not its",
       [](GestureObservation& o) {
         o.windowMapped(at(50ms), kObserveFor);
         o.itemRan(at(100ms));
       },
       0ms, 0ms},
      {"a window that comes too late is something else",
       [](GestureObservation& o) {
         o.itemRan(at(100ms));
         o.windowMapped(at(1101ms), kObserveFor);
       },
       0ms, 0ms},
  };
  for (const Case& c : cases) {
    ApplicationTimings learned(1000ms);
    GestureObservation observation;
    c.events(observation);
    observation.recordInto(learned, "editor/Editor");
    EXPECT_EQ(learned.bound("editor/Editor", What::Menu), c.menuBound) << c.what;
    EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), c.itemWindowBound) << c.what;
  }
}

TEST(GestureObservationTest, AGestureWithNothingComingCountsAsNothingCame) {
  ApplicationTimings learned(1000ms);
  GestureObservation slow;
  slow.clickDelivered(at(0ms));
  slow.menuOpened(at(200ms), kObserveFor);
  slow.recordInto(learned, "editor/Editor");
  // Four gestures whose click brought no menu push the slow one out.
  for (std::size_t i = 0; i < ApplicationTimings::kRemembered; ++i) {
    EXPECT_EQ(learned.bound("editor/Editor", What::Menu), 400ms);
    GestureObservation none;
    none.clickDelivered(at(0ms));
    none.recordInto(learned, "editor/Editor");
  }
  EXPECT_EQ(learned.bound("editor/Editor", What::Menu), 0ms);
}

TEST(GestureObservationTest, LearnsNothingWithoutAClickOrAnApplication) {
  ApplicationTimings learned(1000ms);
  GestureObservation menuAlone;  // a menu opened between gestures
  menuAlone.menuOpened(at(30ms), kObserveFor);
  menuAlone.recordInto(learned, "editor/Editor");
  EXPECT_EQ(learned.size(), 0U);

  GestureObservation overTheRoot;
  overTheRoot.clickDelivered(at(0ms));
  overTheRoot.menuOpened(at(30ms), kObserveFor);
  overTheRoot.recordInto(learned, "");
  EXPECT_EQ(learned.size(), 0U);
}

}  // namespace
}  // namespace desktop
