/*
 * Checks waitEnds, which works out from the facts known about one wait, and from a set of timings,
 * the instant at which that wait is over. Each row of the table builds its facts by chaining
 * setters, in milliseconds after the sending, and gives the end it expects on the same scale. A
 * single test walks the table, so a new rule needs a new row and no new code. All instants are
 * made up from one fixed sending time and no clock is read, which lets the ends be compared
 * exactly.
 */
#include "gesture_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using Time = WaitFacts::Time;

// An hour past the clock's epoch rather than the epoch itself, so a default Time{} lies before the
// sending and can't be mistaken for it.
const Time kSent = Time{} + 1h;
// Turns a row's offset into an instant: at(26ms) is 1 h and 26 ms after the epoch.
Time at(std::chrono::milliseconds ms) { return kSent + ms; }

// The facts of one wait, written as milliseconds after the event went out.
class Facts {
 public:
  // Rows that name no kind are waits after a click. The sending is the same for every row, so the
  // offsets of any two rows can be compared.
  explicit Facts(WaitKind kind = WaitKind::AfterClick) {
    facts_.kind = kind;
    facts_.sentAt = kSent;
  }
  // The setters return a reference to the object they are called on, which in the table is a
  // temporary. Case holds its Facts by value, so the chain is copied while the temporary still
  // lives; a reference kept from such a chain would dangle.
  Facts& delivered(int ms) { return set(facts_.delivered, ms); }
  Facts& answered(int ms) { return set(facts_.answered, ms); }
  // A flag, not an instant. With the delivery at 1 it holds the wait to 1 + 500 = 501, where the
  // settle alone would end it at 1 + 25 = 26.
  Facts& pingOutstanding() {
    facts_.pingOutstanding = true;
    return *this;
  }
  Facts& focusMoved(int ms) { return set(facts_.focusMoved, ms); }
  Facts& menuGrabbed(int ms) { return set(facts_.menuGrabbed, ms); }
  Facts& popupCreated(int ms) { return set(facts_.popupCreated, ms); }
  Facts& popupMapped(int ms) { return set(facts_.popupMapped, ms); }
  Facts& menuClosed(int ms) { return set(facts_.menuClosed, ms); }
  Facts& windowCreated(int ms) { return set(facts_.windowCreated, ms); }
  Facts& windowMapped(int ms) { return set(facts_.windowMapped, ms); }
  Facts& windowFocused(int ms) { return set(facts_.windowFocused, ms); }
  Facts& activated(int ms) { return set(facts_.activated, ms); }
  Facts& lastDamage(int ms) { return set(facts_.lastDamage, ms); }
  // A length of time, not an instant: where it counts from depends on the other facts. 120 after a
  // delivery at 1 ends at 121, 150 after a menu closed at 2 ends at 152, and the 50 of a LateMenu
  // wait runs from the sending itself.
  Facts& learned(int ms) {
    facts_.learned = std::chrono::milliseconds(ms);
    return *this;
  }
  // Also a length: 100 after a delivery at 1 gives a menu that is still open until 101 instead of
  // 26.
  Facts& menuCloses(int ms) {
    facts_.menuCloses = std::chrono::milliseconds(ms);
    return *this;
  }
  // A length counted from the new window's focus. With the focus at 42, 60 ends the wait at 102;
  // without it the default 5 ends it at 47.
  Facts& afterFocus(int ms) {
    facts_.afterFocus = std::chrono::milliseconds(ms);
    return *this;
  }
  // Lets an answer read after the menu closed end the wait by itself: closed at 2 and answered at
  // 3, it ends at 3 instead of 3 + 50 = 53.
  Facts& answerFollowsItem() {
    facts_.answerFollowsItem = true;
    return *this;
  }
  // An instant again, unlike the three lengths above. A bound of 50 cuts a wait that an
  // outstanding ping would hold until 501.
  Facts& gestureDeadline(int ms) {
    facts_.gestureDeadline = at(std::chrono::milliseconds(ms));
    return *this;
  }
  // Refers to the member, so it is valid only as long as this object is.
  [[nodiscard]] const WaitFacts& get() const { return facts_; }

 private:
  // Works on the caller's optional in place. An offset of 0 is a fact at the moment of sending,
  // not a missing one; a fact is missing only when its setter is not called. A second call
  // replaces the first.
  Facts& set(std::optional<Time>& fact, int ms) {
    fact = at(std::chrono::milliseconds(ms));
    return *this;
  }
  // What a row doesn't set stays as WaitFacts makes it.
  WaitFacts facts_;
};

// The text is what a failure prints. Some texts carry on the sentence of the row before, so moving
// a row can leave the next one without its meaning.
struct Case {
  std::string what;
  Facts facts;
  std::optional<int> endsMs;  // empty: over at once, whenever it is asked
};

// With the default timings: settle 25 (50 after a menu closed on its item),
// a created window 250, delivery 1000, ping 500, a new window's focus 100,
// and 5 after it has it, a panel's quiet 300 and its bound 2000 (ms).
const std::vector<Case> kCases = {
    {"a click not delivered waits for the delivery", Facts(), 1000},
    {"a window that does not answer pings: settle after the delivery", Facts().delivered(1), 26},
    {"an unanswered ping holds the wait up to its cap", Facts().delivered(1).pingOutstanding(),
     501},
    {"the answer starts the settle again", Facts().delivered(1).answered(3), 28},
    {"so does the focus moving", Facts().delivered(1).answered(3).focusMoved(10), 35},
    {"a popup's grab ends it at once, even before the delivery is read",
     Facts().menuGrabbed(4),
     {}},
    {"a popup mapped without a grab is the menu a moment later, busy or not",
     Facts().delivered(1).pingOutstanding().popupMapped(5), 30},
    {"a popup created and not mapped is a menu on its way",
     Facts().delivered(1).answered(2).popupCreated(4), 254},
    {"an application's earlier menus are waited for", Facts().delivered(1).answered(2).learned(120),
     121},
    {"the gesture's bound cuts any wait",
     Facts().delivered(1).pingOutstanding().gestureDeadline(50), 50},

    {"an Enter not delivered waits for the delivery", Facts(WaitKind::AfterItem), 1000},
    {"a lone Enter at Java waits for a popup the keys woke", Facts(WaitKind::LateMenu).learned(50),
     50},
    {"a busy client holds the menu's closing up to the ping's cap",
     Facts(WaitKind::AfterItem).delivered(1).pingOutstanding(), 501},
    {"a menu still open once the key was read: the key did not close it",
     Facts(WaitKind::AfterItem).delivered(1).answered(2), 27},
    {"after the menu closed, settle after the latest sign of life",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3), 53},
    {"a client busy with what its item started holds the wait",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).pingOutstanding(), 501},
    {"the windows an application's items opened before are waited for",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).learned(150), 152},
    {"an earlier one shorter than the settle changes nothing",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).learned(30), 53},
    {"a new window created is waited for until it is mapped",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).windowCreated(20), 270},
    {"and as long as the application's windows took to map before, when longer",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .windowCreated(4)
         .learned(2000),
     2002},
    {"a new window is waited on until it has the focus",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .learned(150)
         .windowMapped(40),
     140},
    {"which ends the wait a moment later, busy or not",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .pingOutstanding()
         .windowMapped(40)
         .windowFocused(42),
     47},
    {"at an application that shows nothing, a menu still open is given longer to close",
     Facts(WaitKind::AfterItem).delivered(1).menuCloses(100), 101},
    {"or as long after it as the application takes to hand the focus on",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .windowMapped(40)
         .windowFocused(42)
         .afterFocus(60),
     102},

    {"where the answer follows the items, the answer after the menu closed ends it",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).answerFollowsItem(), 3},
    {"whatever windows its items opened before took",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .learned(150)
         .answerFollowsItem(),
     3},
    {"but not an answer read before the menu closed",
     Facts(WaitKind::AfterItem).delivered(1).answered(2).menuClosed(4).answerFollowsItem(), 54},
    {"nor the answer still to come",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).pingOutstanding().answerFollowsItem(),
     501},
    {"a window created before the answer is still waited for",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .windowCreated(3)
         .answered(4)
         .answerFollowsItem(),
     253},
    {"and one mapped until it has the focus",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .windowMapped(3)
         .answered(4)
         .answerFollowsItem(),
     103},
    {"a menu still open once the key was read waits as before",
     Facts(WaitKind::AfterItem).delivered(1).answered(2).answerFollowsItem(), 27},

    {"the clicked window activated well after the menu closed: a panel, quiet after it",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).activated(400), 700},
    {"and quiet after its latest paint",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .activated(400)
         .lastDamage(450),
     750},
    {"whether the answer follows the items or a ping is outstanding",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .pingOutstanding()
         .answerFollowsItem()
         .activated(400)
         .lastDamage(450),
     750},
    {"an activation within the item settle of the menu's closing changes nothing",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).activated(52), 53},
    {"one just past it is a panel",
     Facts(WaitKind::AfterItem).delivered(1).menuClosed(2).answered(3).activated(53), 353},
    {"an activation with the menu still open is no panel",
     Facts(WaitKind::AfterItem).delivered(1).answered(2).activated(400), 27},
    {"a window the item opened rules over an activation",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .windowMapped(40)
         .activated(400),
     140},
    {"a panel outlasts the gesture's bound, up to its own after the activation",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .activated(400)
         .lastDamage(2300)
         .gestureDeadline(500),
     2400},
    {"but not a later gesture's bound",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .activated(400)
         .lastDamage(2300)
         .gestureDeadline(3500),
     2600},
    {"without a panel the gesture's bound stays",
     Facts(WaitKind::AfterItem)
         .delivered(1)
         .menuClosed(2)
         .answered(3)
         .activated(40)
         .learned(2000)
         .gestureDeadline(500),
     500},
};

// The panel rows combine the most rules. With the menu closed at 2, an activation at 52 is still
// within the item settle of 50, while one at 53 makes a panel that ends at 53 + 300 = 353.
// Activated at 400 and last painted at 2300, a panel would be quiet at 2600, but its own bound
// cuts it at 400 + 2000 = 2400. A gesture bound of 500 doesn't shorten that, and one of 3500 lets
// it run to 2600.
TEST(GestureWaitTest, EndsAsTheFactsSay) {
  // Left at the defaults, from which the expected ends are summed. A changed default therefore
  // fails rows here even when the rules are untouched.
  const PacerTimings timings;
  for (const Case& c : kCases) {
    const Time ends = waitEnds(c.facts.get(), timings);
    // Empty and 0 are different demands: 0 would require an end exactly at the sending, while
    // empty accepts any instant up to it.
    if (c.endsMs) {
      EXPECT_EQ(ends, at(std::chrono::milliseconds(*c.endsMs))) << c.what;
    } else {
      // Any end not after the sending has passed whenever the question is asked. The grab at 4
      // must give such an end although no delivery is set, which would otherwise hold the wait
      // until 1000.
      EXPECT_LE(ends, kSent) << c.what;
    }
  }
}

}  // namespace
}  // namespace desktop
