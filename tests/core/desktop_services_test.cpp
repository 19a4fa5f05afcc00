/*
 * Checks the hotkey side of the desktop services on a recording desktop: modifier codes become
 * flags, registrations take ids counted up from 33001, and an event reaches a label only if its id
 * was issued. The ids and the receiver belong to one services object, so each test makes its own.
 */
#include "desktop_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_desktop.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing_support::RecordingDesktop;
using testing_support::RecordingLabel;

TEST(TranslateModifierCode, MapsCodesToFlagsAndPassesOthersUnchanged) {
  using namespace desktop;
  const struct {
    ModifierCode code;
    ModifierFlags flags;
  } cases[] = {
      {0, 0},
      {1, kModControl},
      {2, kModShift},
      {3, kModControl | kModShift},
      {4, kModAlt},
      {5, kModControl | kModAlt},
      {6, kModShift | kModAlt},
      {7, 7},  // not one of the sums: taken as flags already
      {8, kModWin},
      {-1, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translateModifierCode(c.code), c.flags) << "code " << c.code;
  }
}

TEST(RegisterHotkey, IssuesIdsInCallOrderAlsoPastAFailure) {
  RecordingDesktop services;
  RecordingLabel label;
  services.failingKeys = {0x71};
  EXPECT_EQ(services.registerHotkey(5, label, 0, 0x70), 33001);
  // The failed grab returns 0 but still uses up 33002, so the next registration gets 33003.
  EXPECT_EQ(services.registerHotkey(5, label, 0, 0x71), 0);
  EXPECT_EQ(services.registerHotkey(5, label, 1, 0x74), 33003);
  EXPECT_THAT(services.calls,
              ElementsAre("grabHotkey(5, 33001, 0, 112)", "grabHotkey(5, 33002, 0, 113) fails",
                          "grabHotkey(5, 33003, 2, 116)"));
}

TEST(DeliverHotkey, RaisesTheMostRecentReceiverOnlyForIssuedIds) {
  RecordingDesktop services;
  RecordingLabel first;
  RecordingLabel second;
  services.hotkeyEvent(33001);  // nothing issued yet, no receiver
  (void)services.registerHotkey(1, first, 0, 0x70);
  services.failingKeys = {0x71};
  (void)services.registerHotkey(1, second, 0, 0x71);  // fails, yet names the receiver
  // Only 33001 and 33002 were issued, the second by the failed grab; 33000 and 33003 lie just
  // outside. Both go to the later label, even the id registered with the first.
  for (const desktop::HotkeyId id : {33000, 33001, 33002, 33003, 0, -33001}) {
    services.hotkeyEvent(id);
  }
  EXPECT_TRUE(first.feedback.empty());
  EXPECT_THAT(second.feedback, ElementsAre(Pair(33001, 0), Pair(33002, 0)));
}

}  // namespace
