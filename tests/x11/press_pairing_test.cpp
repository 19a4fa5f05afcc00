/*
 * Checks PressPairing, which matches two reports of the same key press, a raw one and a grabbed
 * one, so that the press is handled once whichever comes first or if one never comes. A small
 * driver replays a list of events and writes down what was handled, in order, so a row compares
 * one string. The order of calls in that driver is part of what is tested.
 */
#include "press_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktop {
namespace {

using Press = PressPairing::Press;

// What the desktop's connection reports, in order, and what the desktop
// does with a round trip's worth of raw presses left alone.
struct Event {
  enum Kind { Raw, Grabbed, Settle } kind;
  // Read for Raw and Grabbed only; a Settle acts on whatever raw presses are waiting, so settle()
  // leaves it value-initialized.
  Press press{};
};

Event raw(unsigned keycode, unsigned long time) { return {Event::Raw, {keycode, time}}; }
Event grabbed(unsigned keycode, unsigned long time) { return {Event::Grabbed, {keycode, time}}; }
Event settle() { return {Event::Settle}; }

// Runs the events as the desktop does; every press handled (a grabbed press
// let through, or a raw one settled alone) is written as "g<time>" or
// "r<time>".
std::string handled(const std::vector<Event>& events) {
  // Made anew for each run: presses are remembered across the events of one list, never from one
  // row to the next.
  PressPairing pairing;
  std::string out;
  for (const Event& event : events) {
    switch (event.kind) {
      case Event::Raw:
        // The question comes before the storing. Stored without asking, the raw event in grabbed
        // 10, raw 10, settle would come out again as "r10 " after "g10 ".
        if (!pairing.takeGrabbedAhead(event.press)) pairing.raw(event.press);
        break;
      case Event::Grabbed:
        // False means the press was already handled alone: raw 10, settle, grabbed 10 gives just
        // "r10 ".
        if (pairing.grabbed(event.press)) out += "g" + std::to_string(event.press.time) + " ";
        break;
      case Event::Settle:
        for (const Press& alone : pairing.takeUnpaired()) {
          // Without this the pairing could not know a grabbed press that arrives after the settle,
          // and the same press would be written twice, as "r10 g10 ".
          pairing.handledAlone(alone);
          out += "r" + std::to_string(alone.time) + " ";
        }
        break;
    }
  }
  return out;
}

TEST(PressPairingTest, HandlesEachPressOnce) {
  struct Case {
    std::string what;
    std::vector<Event> events;
    std::string handled;
  };
  const std::vector<Case> cases = {
      {"a press seen both ways is handled from its grab",
       {raw(67, 10), grabbed(67, 10), settle()},
       "g10 "},
      {"a server without raw events: the grab alone", {grabbed(67, 10)}, "g10 "},
      {"another client holds the keyboard: the raw event alone", {raw(67, 10), settle()}, "r10 "},
      {"a grabbed press held back past the round trip is not handled again",
       {raw(67, 10), settle(), grabbed(67, 10)},
       "r10 "},
      {"each press by its time", {raw(67, 10), raw(67, 20), grabbed(67, 10), settle()}, "g10 r20 "},
      {"and by its key", {raw(67, 10), raw(68, 10), grabbed(68, 10), settle()}, "g10 r10 "},
      {"a grabbed press read ahead of its raw event: the raw event is not handled again",
       {grabbed(67, 10), raw(67, 10), settle()},
       "g10 "},
      {"nor is a later press's raw event taken for it",
       {grabbed(67, 10), raw(67, 20), settle()},
       "g10 r20 "},
      {"a later press of the same key after one handled alone",
       {raw(67, 10), settle(), raw(67, 20), grabbed(67, 20)},
       "r10 g20 "},
  };
  for (const Case& c : cases) EXPECT_EQ(handled(c.events), c.handled) << c.what;
}

TEST(PressPairingTest, RemembersTheLatestPressesHandledAlone) {
  std::vector<Event> events;
  // One press more than is remembered. If kMemory were 4, times 1 to 5 would settle alone and time
  // 1 would drop out, so its grabbed press is let through as "g1 ".
  const unsigned long count = PressPairing::kMemory + 1;
  for (unsigned long time = 1; time <= count; ++time) events.push_back(raw(67, time));
  events.push_back(settle());
  // The oldest is forgotten; the one after it is still known.
  events.push_back(grabbed(67, 1));
  // Adds nothing to the expected string, which shows that exactly one press was dropped.
  events.push_back(grabbed(67, 2));
  std::string expected;
  for (unsigned long time = 1; time <= count; ++time) expected += "r" + std::to_string(time) + " ";
  EXPECT_EQ(handled(events), expected + "g1 ");
}

// The waiting press is neither paired nor handled alone: it leaves no trace for a later settle to
// pick up.
TEST(PressPairingTest, AKeymapChangeDropsThePressesWaiting) {
  PressPairing pairing;
  pairing.raw({67, 10});
  EXPECT_TRUE(pairing.anyUnpaired());
  pairing.forgetUnpaired();
  EXPECT_FALSE(pairing.anyUnpaired());
  EXPECT_TRUE(pairing.takeUnpaired().empty());
}

}  // namespace
}  // namespace desktop
