/*
 * Runs the ban macro on a desktop that records its calls, then compares the recorded text: two
 * cursor reads, one right click, four keys.
 */
#include "ban_action.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_desktop.h"

namespace {

using ::testing::ElementsAre;
using testing_support::RecordingDesktop;

TEST(BanSelected, IssuesOneClickThenFourKeysWithNothingInBetween) {
  RecordingDesktop services;
  services.cursor = {640, 360};
  macro::banSelected(services);
  EXPECT_THAT(services.calls,
              ElementsAre("cursorPosition", "cursorPosition", "rightClickAt(640, 360)",
                          "pressKey(39)", "pressKey(38)", "pressKey(13)", "pressKey(13)"));
}

TEST(BanSelected, TakesXFromTheFirstReadAndYFromTheSecond) {
  RecordingDesktop services;
  services.nextCursorReads = {{10, 20}, {30, 40}};
  macro::banSelected(services);
  // Entry 2 is the click, behind both reads: 10 comes from {10, 20} and 40 from {30, 40}.
  EXPECT_EQ(services.calls.at(2), "rightClickAt(10, 40)");
}

TEST(BanSelected, PassesCoordinatesThroughUnchanged) {
  // Negative points and the int32 limits would show up a clamp or an offset.
  const desktop::ScreenPoint points[] = {{-1920, -5}, {0, 0}, {INT32_MIN, INT32_MAX}, {3839, 2159}};
  for (const auto point : points) {
    RecordingDesktop services;
    services.cursor = point;
    macro::banSelected(services);
    EXPECT_EQ(services.calls.at(2),
              "rightClickAt(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")");
  }
}

}  // namespace
