/*
 * Tests of ApplicationTimings, which keeps under each application's name how long its recent
 * gestures took and whether a window ever came after an item's answer. What record stores comes
 * back from bound as twice the longest of the latest four times of that kind, held to the
 * constructor's cap; recordItemAnswer feeds answerFollowsItems in the same way. Both kinds of
 * knowledge sit in one entry per application, and past kCapacity entries the least recently used
 * one goes.
 */
#include "application_timings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using What = ApplicationTimings::What;

TEST(ApplicationTimingsTest, WaitsTwiceAsLongAsTheLatestGesturesTook) {
  ApplicationTimings timings(1000ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::Menu), 0ms);  // never seen

  timings.record("editor/Editor", What::Menu, 30ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::Menu), 60ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::ItemWindow), 0ms);  // each kind its own
  timings.record("editor/Editor", What::ItemActivation, 400ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::ItemActivation), 800ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::ItemWindow), 0ms);
  EXPECT_EQ(timings.bound("editor/Editor", What::Menu), 60ms);
  EXPECT_EQ(timings.bound("browser/Browser", What::Menu), 0ms);  // each application its own

  // A slow first menu counts until four later gestures have passed it.
  timings.record("editor/Editor", What::Menu, 140ms);
  // The 140 ms and up to three of 20 ms fit in the latest four, so the longest stays 140 and the
  // bound 2 x 140 = 280 ms.
  for (int later = 0; later < 3; ++later) {
    timings.record("editor/Editor", What::Menu, 20ms);
    EXPECT_EQ(timings.bound("editor/Editor", What::Menu), 280ms);
  }
  // A gesture without a time still takes one of the four places: it pushes the 140 ms out, and 2 x
  // 20 ms is left.
  timings.record("editor/Editor", What::Menu, std::nullopt);  // nothing came
  EXPECT_EQ(timings.bound("editor/Editor", What::Menu), 40ms);

  // Twice 600 ms would be 1200 ms, more than the 1000 ms given to the constructor.
  timings.record("slow/Slow", What::ItemWindow, 600ms);
  EXPECT_EQ(timings.bound("slow/Slow", What::ItemWindow), 1000ms);  // at most the cap
}

TEST(ApplicationTimingsTest, ForgetsTheLeastRecentlyUsedApplicationFirst) {
  ApplicationTimings timings(1000ms);
  timings.record("first", What::Menu, 10ms);
  // Counting from 1 leaves room for the entry made above, so the table is exactly full and nothing
  // has been forgotten yet.
  for (std::size_t i = 1; i < ApplicationTimings::kCapacity; ++i) {
    timings.record("app " + std::to_string(i), What::Menu, 10ms);
  }
  timings.record("first", What::ItemWindow, 10ms);  // used again: now the newest
  // One name too many: app 1 is now the oldest and goes, while app 2 stays.
  timings.record("one more", What::Menu, 10ms);
  EXPECT_EQ(timings.size(), ApplicationTimings::kCapacity);
  EXPECT_EQ(timings.bound("first", What::Menu), 20ms);
  EXPECT_EQ(timings.bound("app 1", What::Menu), 0ms);
  EXPECT_EQ(timings.bound("app 2", What::Menu), 20ms);
}

TEST(ApplicationTimingsTest, TrustsTheAnswerAfterAnItemOnlyWhereNoWindowCameAfterIt) {
  // Each case: the item gestures seen in order (true: every window before
  // the answer, or none), then whether the answer is trusted.
  struct Case {
    std::string what;
    std::vector<bool> gestures;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"never seen", {}, false},
      {"one item whose windows came before the answer", {true}, true},
      {"one window after the answer", {false}, false},
      {"a late window is remembered past any number of prompt ones",
       {true, false, true, true, true, true, true},
       false},
      {"and however it began", {false, true}, false},
  };
  for (const Case& c : cases) {
    ApplicationTimings timings(1000ms);
    for (const bool before : c.gestures) timings.recordItemAnswer("editor/Editor", before);
    EXPECT_EQ(timings.answerFollowsItems("editor/Editor"), c.trusted) << c.what;
    EXPECT_FALSE(timings.answerFollowsItems("other/Other")) << c.what;
  }
}

TEST(ApplicationTimingsTest, TheAnswerFlagGoesWithItsApplicationWhenForgotten) {
  ApplicationTimings timings(1000ms);
  timings.recordItemAnswer("first", true);
  timings.record("first", What::Menu, 10ms);  // the times and the flag share one entry
  EXPECT_TRUE(timings.answerFollowsItems("first"));
  EXPECT_EQ(timings.size(), 1U);
  // With the entry already there, these are kCapacity + 1 names, so only the oldest is pushed out
  // and app 0 is still known.
  for (std::size_t i = 0; i < ApplicationTimings::kCapacity; ++i) {
    timings.recordItemAnswer("app " + std::to_string(i), true);
  }
  EXPECT_FALSE(timings.answerFollowsItems("first"));
  EXPECT_EQ(timings.bound("first", What::Menu), 0ms);
  EXPECT_TRUE(timings.answerFollowsItems("app 0"));
}

}  // namespace
}  // namespace desktop
