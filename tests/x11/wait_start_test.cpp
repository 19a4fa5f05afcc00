/*
 * Checks the decisions made around the start of a wait: whether a queued key must wait at all,
 * whether a wait on a delivery may still come, and which bounds a new wait begins with. The bounds
 * come from what was recorded for the application under the gesture, together with fixed minimums
 * for Java. A wait begun for a late popup can turn into one after an item, and the tests follow
 * that change as well. Tables drive most of the tests, with queues spelled as short strings and
 * times built from a fixed sending.
 */
#include "wait_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;

// A queue written as letters: c the click, k a key, e an Enter.
std::deque<GestureStep> queueOf(const std::string& letters) {
  std::deque<GestureStep> steps;
  for (const char letter : letters) {
    // Every step gets the same keycode, so the results can differ only by the two flags. A letter
    // other than c and e leaves both false, which makes it a key that can't close a menu.
    steps.push_back({.click = letter == 'c', .keycode = 36, .mayCloseMenu = letter == 'e'});
  }
  return steps;
}

// An open menu counts as seen too, so both flags are set together.
KeySituation menuOpen() { return {.menuOpen = true, .menuSeen = true}; }
// No menu open or seen, the one situation in these rows in which a late popup is waited for.
KeySituation atJava() { return {.javaAwt = true}; }
// Takes a copy and returns it, so it can be wrapped around any other situation.
KeySituation over(KeySituation situation) {
  situation.gestureOver = true;
  return situation;
}
// Sets only the seen flag: around atJava() it describes a menu that was there and is gone.
KeySituation seen(KeySituation situation) {
  situation.menuSeen = true;
  return situation;
}

// For a late popup the queue behind the Enter decides, up to the next click. In "eke" the k is
// passed over and the second e makes the first one wait; in "ece" the click comes first, so the
// last e belongs to another gesture and nothing waits.
TEST(WaitStartTest, AKeyWaitsOnlyWhenItMayRunAnItem) {
  struct Case {
    std::string what;
    std::string queue;  // the key about to go, then what is queued after it
    KeySituation situation;
    // Empty when the key goes on without a wait.
    std::optional<WaitKind> wait;
  };
  const std::vector<Case> cases = {
      {"an Enter into an open menu waits for what its item starts", "e", menuOpen(),
       WaitKind::AfterItem},
      {"so it does at Java", "ee",
       [] {
         KeySituation s = menuOpen();
         s.javaAwt = true;
         return s;
       }(),
       WaitKind::AfterItem},
      {"another key into an open menu goes on", "ke", menuOpen(), std::nullopt},
      {"an Enter with no menu goes on", "ee", {}, std::nullopt},
      {"past the gesture's bound nothing waits", "e", over(menuOpen()), std::nullopt},
      {"at Java, an Enter with no menu seen and another after it waits for a late popup", "ee",
       atJava(), WaitKind::LateMenu},
      {"so it does with other keys between them", "eke", atJava(), WaitKind::LateMenu},
      {"a lone Enter at Java goes on", "ek", atJava(), std::nullopt},
      {"the Enter after the next click is the next gesture's", "ece", atJava(), std::nullopt},
      {"a menu seen and gone: its Enter has run", "ee", seen(atJava()), std::nullopt},
      {"at Java past the gesture's bound", "ee", over(atJava()), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::deque<GestureStep> steps = queueOf(c.queue);
    // The key about to go is still at the front of the queue, so the steps after it begin at index
    // 1.
    EXPECT_EQ(keyWait(steps.front(), steps, 1, c.situation), c.wait) << c.what;
  }
}

// Only an Enter due before the next click, into a menu that is open, counts: "ke" has one, while
// in "kce" the click cuts it off. "ee" at Java gives false although the first Enter would wait,
// because that wait doesn't depend on a delivery.
TEST(WaitStartTest, ReleasesStayWatchedWhileAKeyMayWaitForItsDelivery) {
  struct Case {
    std::string what;
    // No key is about to go here, so the first letter is itself still queued.
    std::string queued;
    KeySituation situation;
    bool mayCome;
  };
  const std::vector<Case> cases = {
      {"an Enter into the open menu is still to go", "ke", menuOpen(), true},
      {"no Enter is left", "kk", menuOpen(), false},
      {"the Enter left is the next gesture's", "kce", menuOpen(), false},
      {"a late popup's wait counts from the sending", "ee", atJava(), false},
      {"past the gesture's bound", "ke", over(menuOpen()), false},
      {"nothing queued", "", menuOpen(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deliveryWaitMayCome(queueOf(c.queued), c.situation), c.mayCome) << c.what;
  }
}

// A recorded time becomes a bound of twice its length, and a Java application gets the larger of
// that and Java's own. For slow-java/Main the menu gives max(150, 100) = 150 and the item's window
// max(240, 150) = 240. After an item the window and the activation compete as well:
// browser/Browser gets max(200, 900) = 900.
TEST(WaitStartTest, AWaitStartsWithWhatTheApplicationTookAndJavasBounds) {
  ApplicationTimings learned(1000ms);
  learned.record("editor/Editor", ApplicationTimings::What::Menu, 30ms);               // bound 60
  learned.record("editor/Editor", ApplicationTimings::What::ItemWindow, 100ms);        // bound 200
  learned.record("slow-java/Main", ApplicationTimings::What::Menu, 75ms);              // bound 150
  learned.record("slow-java/Main", ApplicationTimings::What::ItemWindow, 120ms);       // bound 240
  learned.record("browser/Browser", ApplicationTimings::What::ItemWindow, 100ms);      // bound 200
  learned.record("browser/Browser", ApplicationTimings::What::ItemActivation, 450ms);  // 900
  learned.record("editor/Editor", ApplicationTimings::What::ItemActivation, 20ms);     // 40
  // The Java rows expect these defaults as plain numbers, so changing one of them means changing
  // the rows.
  const PacerTimings timings;  // Java: menu 100, late menu 50, item window 150,
                               // menu closes 100, after focus 60 (ms)
  struct Case {
    std::string what;
    WaitKind kind;
    // The application's class and whether it is Java. An empty target stands for a click with no
    // application under it and must give bounds of zero.
    GestureTarget target;
    // Zero means that the wait gets no such bound. The last two are set only after an item at
    // Java; a LateMenu wait has just its fixed 50, even where the application's own menu bound is
    // 150.
    std::chrono::milliseconds learned, menuCloses, afterFocus;
  };
  const std::vector<Case> cases = {
      {"a menu as long as the application's took",
       WaitKind::AfterClick,
       {"editor/Editor", false},
       60ms,
       0ms,
       0ms},
      {"an application not seen before", WaitKind::AfterClick, {"new/New", false}, 0ms, 0ms, 0ms},
      {"no application under the click", WaitKind::AfterClick, {}, 0ms, 0ms, 0ms},
      {"a Java menu at least its bound",
       WaitKind::AfterClick,
       {"new-java/Main", true},
       100ms,
       0ms,
       0ms},
      {"or longer when it took longer",
       WaitKind::AfterClick,
       {"slow-java/Main", true},
       150ms,
       0ms,
       0ms},
      {"a panel's activation as long as it took, where longer than its windows",
       WaitKind::AfterItem,
       {"browser/Browser", false},
       900ms,
       0ms,
       0ms},
      {"but no menu waits for it", WaitKind::AfterClick, {"browser/Browser", false}, 0ms, 0ms, 0ms},
      {"an item's window as long as the application's took",
       WaitKind::AfterItem,
       {"editor/Editor", false},
       200ms,
       0ms,
       0ms},
      {"at Java: its item's window, its menu closing, its focus",
       WaitKind::AfterItem,
       {"new-java/Main", true},
       150ms,
       100ms,
       60ms},
      {"or longer when its window took longer",
       WaitKind::AfterItem,
       {"slow-java/Main", true},
       240ms,
       100ms,
       60ms},
      {"a popup the keys wake at Java",
       WaitKind::LateMenu,
       {"slow-java/Main", true},
       50ms,
       0ms,
       0ms},
  };
  const WaitFacts::Time sent = WaitFacts::Time{} + 1h;
  for (const Case& c : cases) {
    // The bound of sent + 2s must come back unchanged, also where the learned bounds are far
    // shorter.
    const WaitFacts wait = startWait(c.kind, sent, sent + 2s, c.target, learned, timings);
    EXPECT_EQ(wait.kind, c.kind) << c.what;
    EXPECT_EQ(wait.sentAt, sent) << c.what;
    EXPECT_EQ(wait.gestureDeadline, sent + 2s) << c.what;
    // A new wait has no delivery yet; that fact is filled in later.
    EXPECT_FALSE(wait.delivered) << c.what;
    EXPECT_EQ(wait.learned, c.learned) << c.what;
    EXPECT_EQ(wait.menuCloses, c.menuCloses) << c.what;
    EXPECT_EQ(wait.afterFocus, c.afterFocus) << c.what;
  }
}

TEST(WaitStartTest, TheAnswerEndsAWaitAfterAnItemOnlyWhereItFollowedTheItemsBefore) {
  ApplicationTimings learned(2500ms);
  learned.recordItemAnswer("editor/Editor", true);
  learned.recordItemAnswer("office/Office", false);
  // Recorded as true on purpose: the target's Java flag must win over the record, so the row for
  // this application expects false.
  learned.recordItemAnswer("java-app/Main", true);  // as its answers seemed
  const PacerTimings timings;
  struct Case {
    std::string what;
    WaitKind kind;
    GestureTarget target;
    bool answerFollows;
  };
  const std::vector<Case> cases = {
      {"an application whose items' windows came before its answer",
       WaitKind::AfterItem,
       {"editor/Editor", false},
       true},
      {"one seen to open a window after it", WaitKind::AfterItem, {"office/Office", false}, false},
      {"one not seen yet", WaitKind::AfterItem, {"new/New", false}, false},
      {"Java, which answers on another thread",
       WaitKind::AfterItem,
       {"java-app/Main", true},
       false},
      {"no wait for a menu needs it", WaitKind::AfterClick, {"editor/Editor", false}, false},
  };
  const WaitFacts::Time sent = WaitFacts::Time{} + 1h;
  for (const Case& c : cases) {
    EXPECT_EQ(startWait(c.kind, sent, sent + 2s, c.target, learned, timings).answerFollowsItem,
              c.answerFollows)
        << c.what;
  }
  // The same rule on the other way into a wait after an item. The change made by lateMenuShowed
  // looks at the records again, and Java's must not count there either.
  WaitFacts late =
      startWait(WaitKind::LateMenu, sent, sent + 2s, {"java-app/Main", true}, learned, timings);
  lateMenuShowed(late, {"java-app/Main", true}, learned, timings);
  EXPECT_FALSE(late.answerFollowsItem);
}

TEST(WaitStartTest, ALatePopupMakesTheEntersWaitOneAfterAnItem) {
  ApplicationTimings learned(1000ms);
  learned.record("slow-java/Main", ApplicationTimings::What::ItemWindow, 120ms);
  const PacerTimings timings;
  const WaitFacts::Time sent = WaitFacts::Time{} + 1h;
  const GestureTarget java{"slow-java/Main", true};

  WaitFacts wait = startWait(WaitKind::LateMenu, sent, sent + 2s, java, learned, timings);
  // Changes the wait in place. The 50 it started with gives way to the item window's 2 x 120 =
  // 240, and the bounds for the menu's closing and for the focus, zero until now, become 100 and
  // 60.
  lateMenuShowed(wait, java, learned, timings);
  EXPECT_EQ(wait.kind, WaitKind::AfterItem);
  // With the delivery left empty, the wait would now be held for one that nobody reports.
  EXPECT_EQ(wait.delivered, sent);  // its release was not watched
  EXPECT_EQ(wait.learned, 240ms);
  EXPECT_EQ(wait.menuCloses, 100ms);
  EXPECT_EQ(wait.afterFocus, 60ms);
  // The popup doesn't extend the gesture: its bound still counts from the first sending.
  EXPECT_EQ(wait.gestureDeadline, sent + 2s);

  WaitFacts delivered = startWait(WaitKind::LateMenu, sent, sent + 2s, java, learned, timings);
  // A delivery that was read must survive the change; the sending time only fills an empty one.
  delivered.delivered = sent + 3ms;
  lateMenuShowed(delivered, java, learned, timings);
  EXPECT_EQ(delivered.delivered, sent + 3ms);
}

// A main class such as Main/Main doesn't tell Java from other programs, so the children are looked
// at too: the one named Focus-Proxy-Window decides. Both names count only at the start of the
// string, which is why my-sun-awt-X11-tool/Tool and a child x/Focus-Proxy-Window give false.
TEST(WaitStartTest, KnowsJavasWindowsByTheirClass) {
  struct Case {
    std::string what;
    std::string wmClass;
    std::vector<std::string> childClasses;
    bool java;
  };
  const std::vector<Case> cases = {
      {"an older release's instance", "sun-awt-X11-XFramePeer/java-lang-Thread", {}, true},
      {"a newer one's main class with its focus proxy",
       "Main/Main",
       {"Main/Main", "Focus-Proxy-Window/FocusProxy"},
       true},
      {"a main class alone", "Main/Main", {}, false},
      {"a GTK window and its children", "gedit/Gedit", {"gedit/Gedit"}, false},
      {"the name somewhere but not first",
       "my-sun-awt-X11-tool/Tool",
       {"x/Focus-Proxy-Window"},
       false},
      {"no class", "", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isJavaAwt(c.wmClass, c.childClasses), c.java) << c.what;
  }
}

}  // namespace
}  // namespace desktop
