/*
 * Feeds hand-timed events of one gesture to a GestureObservation and checks what it passes on to
 * an ApplicationTimings. A gesture names the clicked client and the click's delivery, then a menu,
 * the running of an item, and the answer, windows or activations that follow. recordInto() stores
 * the outcome under an application's name, and bound() and answerFollowsItems() read it back.
 * Order matters as much as time: an item's windows count only after itemRan(), and itemAnswered()
 * has no time of its own, so its place among the calls is what says before or after.
 */
#include "gesture_observation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using What = ApplicationTimings::What;
using Time = GestureObservation::Time;

// Event times are made up and no clock is read. An hour past the clock's zero keeps every event
// apart from a default Time{}.
const Time kClick = Time{} + 1h;
// The limit runs from the click for menus and from itemRan() for what follows the item. A menu at
// 2501 ms is too late, as is a window at 2601 ms after an item at 100 ms.
constexpr PacerClock::duration kObserveFor = 2500ms;
Time at(std::chrono::milliseconds ms) { return kClick + ms; }

// Ids as an X server hands them out: each client's share the bits above
// the resource-id mask.
constexpr std::uint32_t kMask = 0x001fffff;
// Clearing the mask's bits leaves 0x00a00000 for this window and for the three ids on the next
// line, but 0x00c00000 for the other program's two. That base is how a window is told to be the
// clicked application's.
constexpr std::uint32_t kClicked = 0x00a00005;  // the clicked client's window
constexpr std::uint32_t kItsPopup = 0x00a0001c, kItsDialog = 0x00a00031, kItsOther = 0x00a00040;
constexpr std::uint32_t kOthersPopup = 0x00c00003, kOthersWindow = 0x00c00010;

// An observation of a gesture at kClicked whose click was delivered at 0 ms.
GestureObservation clicked() {
  GestureObservation o;
  o.clickedClient(kClicked, kMask);
  o.clickDelivered(at(0ms));
  return o;
}

TEST(GestureObservationTest, LearnsTheFirstMenuAndWindowOfTheClickedApplicationWithinTheirTime) {
  struct Case {
    std::string what;
    std::function<void(GestureObservation&)> events;
    std::chrono::milliseconds menuBound, itemWindowBound;  // twice what was learned
  };
  const std::vector<Case> cases = {
      {"a grab after the click's delivery",
       [](GestureObservation& o) { o.menuGrabbed(at(30ms), kObserveFor); }, 60ms, 0ms},
      {"the first menu counts",
       [](GestureObservation& o) {
         // The grab at 30 ms is taken and gives 60 ms; the popup at 80 ms would have given 160.
         o.menuGrabbed(at(30ms), kObserveFor);
         o.popupMapped(at(80ms), kItsPopup, kObserveFor);
       },
       60ms, 0ms},
      {"a popup of the application's that maps after the keys went (a browser's)",
       [](GestureObservation& o) { o.popupMapped(at(132ms), kItsPopup, kObserveFor); }, 264ms, 0ms},
      {"another program's popup is not the menu",
       [](GestureObservation& o) {
         // The foreign popup must neither be learned nor use up the place of the first menu: the
         // application's own at 120 ms still gives 240 ms.
         o.popupMapped(at(40ms), kOthersPopup, kObserveFor);
         o.popupMapped(at(120ms), kItsPopup, kObserveFor);
       },
       240ms, 0ms},
      {"a menu that comes too late is something else",
       [](GestureObservation& o) { o.menuGrabbed(at(2501ms), kObserveFor); }, 0ms, 0ms},
      {"a menu over a second later is still learned, to the cap",
       [](GestureObservation& o) { o.popupMapped(at(1100ms), kItsPopup, kObserveFor); }, 2200ms,
       0ms},
      {"a window after the item ran",
       [](GestureObservation& o) {
         // The menu is timed from the click, 10 ms, and the window from the item, 180 - 100 = 80
         // ms. Doubled, these are the 20 and 160 ms expected.
         o.menuGrabbed(at(10ms), kObserveFor);
         // The second argument says whether the client had already answered when the menu closed;
         // it has no bearing on the timings checked here.
         o.itemRan(at(100ms), false);
         o.windowMapped(at(180ms), kItsDialog, kObserveFor);
       },
       20ms, 160ms},
      {"a busy office suite's dialog over a second after its menu closed",
       [](GestureObservation& o) {
         // 1200 - 100 = 1100 ms, so 2200 ms is expected, still below the 2500 ms given to
         // ApplicationTimings.
         o.menuGrabbed(at(10ms), kObserveFor);
         o.itemRan(at(100ms), false);
         o.windowMapped(at(1200ms), kItsDialog, kObserveFor);
       },
       20ms, 2200ms},
      {"another program's window after the item is not its",
       [](GestureObservation& o) {
         // Skipping the foreign window leaves the dialog as the first: 300 - 100 = 200 ms, doubled
         // to 400.
         o.itemRan(at(100ms), false);
         o.windowMapped(at(150ms), kOthersWindow, kObserveFor);
         o.windowMapped(at(300ms), kItsDialog, kObserveFor);
       },
       0ms, 400ms},
      {"a window before the item ran is not its",
       [](GestureObservation& o) {
         // With no item run yet, there is nothing to time this window from, and the later
         // itemRan() does not pick it up.
         o.windowMapped(at(50ms), kItsDialog, kObserveFor);
         o.itemRan(at(100ms), false);
       },
       0ms, 0ms},
      {"a window that comes too late is something else",
       [](GestureObservation& o) {
         o.itemRan(at(100ms), false);
         o.windowMapped(at(2601ms), kItsDialog, kObserveFor);
       },
       0ms, 0ms},
  };
  for (const Case& c : cases) {
    // New for each case, as timings stay remembered from one recorded gesture to the next.
    ApplicationTimings learned(2500ms);
    GestureObservation observation = clicked();
    c.events(observation);
    observation.recordInto(learned, "editor/Editor");
    EXPECT_EQ(learned.bound("editor/Editor", What::Menu), c.menuBound) << c.what;
    EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), c.itemWindowBound) << c.what;
  }
}

TEST(GestureObservationTest, AFrameMappedByAWindowManagerTimesTheWindowItHolds) {
  ApplicationTimings learned(2500ms);
  GestureObservation o = clicked();
  o.itemRan(at(100ms), false);
  // The id passed is that of the window inside the frame. The foreign one is skipped, so the
  // dialog's 260 - 100 = 160 ms gives the 320 expected.
  o.frameMapped(at(150ms), kOthersWindow, kObserveFor);  // another program's
  o.frameMapped(at(260ms), kItsDialog, kObserveFor);
  o.recordInto(learned, "editor/Editor");
  EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), 320ms);
}

TEST(GestureObservationTest, WithoutTheClickedClientNoPopupOrWindowCounts) {
  ApplicationTimings learned(2500ms);
  // clickedClient() is not called, so there is no id base to match and even ids that look like the
  // application's are ignored.
  GestureObservation o;  // the click went to no client window
  o.clickDelivered(at(0ms));
  o.popupMapped(at(30ms), kItsPopup, kObserveFor);
  o.itemRan(at(100ms), false);
  o.windowMapped(at(150ms), kItsDialog, kObserveFor);
  o.recordInto(learned, "editor/Editor");
  EXPECT_EQ(learned.bound("editor/Editor", What::Menu), 0ms);
  EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), 0ms);
}

TEST(GestureObservationTest, OnceTheClickedWindowIsGoneItsIdBaseIsNoLongerItsApplications) {
  // The client quit and another took its id base: the newcomer's windows
  // and popups are not the clicked application's.
  ApplicationTimings learned(2500ms);
  GestureObservation o = clicked();
  o.menuGrabbed(at(10ms), kObserveFor);
  o.itemRan(at(100ms), false);
  o.itemAnswered();
  // Only the destruction of the clicked window itself ends the matching by id base. The dialog
  // mapped next is therefore still counted: 300 - 100 = 200 ms, doubled to 400.
  o.windowDestroyed(kItsDialog);  // another of its windows: it is still there
  o.windowMapped(at(300ms), kItsDialog, kObserveFor);
  o.windowDestroyed(kClicked);
  // Has the same id base as the clicked window, but that window is gone, so the id now belongs to
  // a newcomer.
  o.windowCreated(at(900ms), kItsOther, kObserveFor);
  o.recordInto(learned, "editor/Editor");
  EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), 400ms);
  // The dialog was mapped after the answer with no creation seen before it, which alone makes this
  // false.
  EXPECT_FALSE(learned.answerFollowsItems("editor/Editor"));  // the dialog at 300 ms

  ApplicationTimings again(2500ms);
  GestureObservation late = clicked();
  // Gone before any menu or window came, so each later id is ignored although its base matches.
  late.windowDestroyed(kClicked);
  late.popupMapped(at(130ms), kItsPopup, kObserveFor);
  late.itemRan(at(200ms), false);
  late.itemAnswered();
  late.windowMapped(at(300ms), kItsDialog, kObserveFor);
  late.recordInto(again, "editor/Editor");
  EXPECT_EQ(again.bound("editor/Editor", What::Menu), 0ms);
  EXPECT_EQ(again.bound("editor/Editor", What::ItemWindow), 0ms);
  // The item and its answer still count without the window. As the dialog is ignored, nothing came
  // after the answer.
  EXPECT_TRUE(again.answerFollowsItems("editor/Editor"));
}

// The expected value is true only if the answer came after the menu closed, each of the
// application's windows seen in time had been created before it, and the clicked window was not
// activated in time.
TEST(GestureObservationTest, LearnsWhetherTheAnswerAfterTheItemCameAfterItsWindows) {
  // The menu closes at 100 ms; each case goes on from there. Learned: the
  // answer follows the items, once this gesture's is recorded.
  struct Case {
    std::string what;
    // Handed to itemRan(), so an answer that came before the menu closed is known without a call
    // to itemAnswered().
    bool answeredBeforeClosing;
    std::function<void(GestureObservation&)> events;
    bool answerFollows;
  };
  const std::vector<Case> cases = {
      {"nothing opened", false, [](GestureObservation& o) { o.itemAnswered(); }, true},
      {"a dialog created and mapped before the answer", false,
       [](GestureObservation& o) {
         o.windowCreated(at(110ms), kItsDialog, kObserveFor);
         o.windowMapped(at(111ms), kItsDialog, kObserveFor);
         o.itemAnswered();
       },
       true},
      {"created before it, its frame mapped after (a window manager maps it a moment later)", false,
       [](GestureObservation& o) {
         // The creation decides, not the mapping: the window existed at 110 ms, before the answer,
         // so its frame at 115 ms does no harm.
         o.windowCreated(at(110ms), kItsDialog, kObserveFor);
         o.itemAnswered();
         o.frameMapped(at(115ms), kItsDialog, kObserveFor);
       },
       true},
      {"a frame mapped before the answer around a window made long before: the next one may "
       "lose the race to the answer",
       false,
       [](GestureObservation& o) {
         // No creation was seen, so coming before the answer this time does not make the result
         // true.
         o.frameMapped(at(105ms), kItsDialog, kObserveFor);
         o.itemAnswered();
       },
       false},
      {"a window made long before (no creation seen), mapped after the answer", false,
       [](GestureObservation& o) {
         o.itemAnswered();
         o.windowMapped(at(115ms), kItsDialog, kObserveFor);
       },
       false},
      {"a window created after the answer, even one never mapped", false,
       [](GestureObservation& o) {
         // A creation is enough here: this window is never mapped and still shows that the answer
         // came too early to wait for.
         o.itemAnswered();
         o.windowCreated(at(400ms), kItsDialog, kObserveFor);
       },
       false},
      {"one window before and another after", false,
       [](GestureObservation& o) {
         // One window after the answer outweighs the one before it, even when it comes a second
         // later.
         o.windowCreated(at(110ms), kItsDialog, kObserveFor);
         o.itemAnswered();
         o.windowCreated(at(1100ms), kItsOther, kObserveFor);
       },
       false},
      {"another program's window after the answer says nothing", false,
       [](GestureObservation& o) {
         // Ids with another base are left out, so this case ends like the one where nothing
         // opened.
         o.itemAnswered();
         o.windowCreated(at(150ms), kOthersWindow, kObserveFor);
         o.windowMapped(at(151ms), kOthersWindow, kObserveFor);
       },
       true},
      {"a window too long after the item is something else", false,
       [](GestureObservation& o) {
         // 2501 ms after the item is just past the limit, so the window does not turn the result
         // to false.
         o.itemAnswered();
         o.windowMapped(at(2601ms), kItsDialog, kObserveFor);
       },
       true},
      {"answered before the menu closed: the client ran its item after reading on", true,
       [](GestureObservation&) {}, false},
      {"the clicked window activated after the answer: it builds inside it", false,
       [](GestureObservation& o) {
         // An activation makes the result false on either side of the answer, as the next case
         // shows with the two calls swapped.
         o.itemAnswered();
         o.clickedWindowActivated(at(500ms), kObserveFor);
       },
       false},
      {"or before it: the answer says nothing of what it builds", false,
       [](GestureObservation& o) {
         o.clickedWindowActivated(at(104ms), kObserveFor);
         o.itemAnswered();
       },
       false},
      {"an activation too long after the item is something else", false,
       [](GestureObservation& o) {
         o.itemAnswered();
         o.clickedWindowActivated(at(2601ms), kObserveFor);
       },
       true},
  };
  for (const Case& c : cases) {
    ApplicationTimings learned(2500ms);
    GestureObservation observation = clicked();
    // Each case shares this start, a menu at 10 ms that closes with its item at 100 ms, so its own
    // events only add what comes afterwards.
    observation.menuGrabbed(at(10ms), kObserveFor);
    observation.itemRan(at(100ms), c.answeredBeforeClosing);
    c.events(observation);
    observation.recordInto(learned, "editor/Editor");
    EXPECT_EQ(learned.answerFollowsItems("editor/Editor"), c.answerFollows) << c.what;
  }
}

TEST(GestureObservationTest, LearnsTheClickedWindowsActivationAfterTheItemApartFromItsWindows) {
  // The menu closes at 100 ms.
  struct Case {
    std::string what;
    std::function<void(GestureObservation&)> events;
    std::chrono::milliseconds itemWindowBound, activationBound;  // twice what was learned
  };
  const std::vector<Case> cases = {
      {"a panel built inside the window (its activation)",
       [](GestureObservation& o) {
         // 550 - 100 = 450 ms gives an activation bound of 900 ms. No window was mapped, so the
         // window bound stays at 0.
         o.itemRan(at(100ms), false);
         o.clickedWindowActivated(at(550ms), kObserveFor);
       },
       0ms, 900ms},
      {"the first activation counts",
       [](GestureObservation& o) {
         o.itemRan(at(100ms), false);
         // The first activation is kept; the one at 900 ms would have given 1600 ms.
         o.clickedWindowActivated(at(550ms), kObserveFor);
         o.clickedWindowActivated(at(900ms), kObserveFor);
       },
       0ms, 900ms},
      {"one with the menu's closing does not hide a dialog after it",
       [](GestureObservation& o) {
         // Windows and activations are kept apart: 3 ms gives an activation bound of 6, and the
         // dialog's 300 ms a window bound of 600. In a shared value the early activation would
         // hide the dialog.
         o.itemRan(at(100ms), false);
         o.clickedWindowActivated(at(103ms), kObserveFor);
         o.windowMapped(at(400ms), kItsDialog, kObserveFor);
       },
       600ms, 6ms},
      {"one before the item ran is not its",
       [](GestureObservation& o) {
         // Like a window that comes too early, an activation before itemRan() is dropped, not held
         // until the item runs.
         o.clickedWindowActivated(at(50ms), kObserveFor);
         o.itemRan(at(100ms), false);
       },
       0ms, 0ms},
      {"one too long after the item is something else",
       [](GestureObservation& o) {
         o.itemRan(at(100ms), false);
         o.clickedWindowActivated(at(2601ms), kObserveFor);
       },
       0ms, 0ms},
  };
  for (const Case& c : cases) {
    ApplicationTimings learned(2500ms);
    GestureObservation observation = clicked();
    c.events(observation);
    observation.recordInto(learned, "browser/Browser");
    EXPECT_EQ(learned.bound("browser/Browser", What::ItemWindow), c.itemWindowBound) << c.what;
    EXPECT_EQ(learned.bound("browser/Browser", What::ItemActivation), c.activationBound) << c.what;
  }
  // Without the clicked client (it is gone) nothing counts.
  ApplicationTimings learned(2500ms);
  GestureObservation gone = clicked();
  gone.itemRan(at(100ms), false);
  // The item has run, but the clicked window goes before its activation, so the 450 ms that
  // counted above are not learned here.
  gone.windowDestroyed(kClicked);
  gone.clickedWindowActivated(at(550ms), kObserveFor);
  gone.recordInto(learned, "browser/Browser");
  EXPECT_EQ(learned.bound("browser/Browser", What::ItemActivation), 0ms);
}

TEST(GestureObservationTest, AnItemWithoutAnAnswerSaysNothingOfTheAnswer) {
  // A client that answers no ping, or a hung one; and an answer while the
  // menu stayed open (the key opened a submenu), with no item run.
  ApplicationTimings learned(2500ms);
  // Starts from true, so a gesture that wrongly recorded a missing answer as false would show.
  learned.recordItemAnswer("editor/Editor", true);
  GestureObservation unanswered = clicked();
  unanswered.itemRan(at(100ms), false);
  unanswered.windowMapped(at(300ms), kItsDialog, kObserveFor);
  unanswered.recordInto(learned, "editor/Editor");
  EXPECT_TRUE(learned.answerFollowsItems("editor/Editor"));
  // The missing answer does not stop the window's time from being learned: 300 - 100 = 200 ms,
  // doubled.
  EXPECT_EQ(learned.bound("editor/Editor", What::ItemWindow), 400ms);

  ApplicationTimings fresh(2500ms);
  GestureObservation noItem = clicked();
  // Without itemRan() the answer belongs to no item. These timings are new and report false unless
  // something was recorded, so a true here would mean that it had been counted.
  noItem.itemAnswered();
  noItem.recordInto(fresh, "editor/Editor");
  EXPECT_FALSE(fresh.answerFollowsItems("editor/Editor"));
}

TEST(GestureObservationTest, AGestureWithNothingComingCountsAsNothingCame) {
  ApplicationTimings learned(2500ms);
  GestureObservation slow = clicked();
  slow.menuGrabbed(at(200ms), kObserveFor);
  slow.recordInto(learned, "editor/Editor");
  // Four gestures whose click brought no menu push the slow one out.
  for (std::size_t i = 0; i < ApplicationTimings::kRemembered; ++i) {
    // Checked before each recording, so the slow menu's 2 * 200 ms must outlast all but the last
    // of the empty gestures. The bound follows the longest time remembered, not the latest.
    EXPECT_EQ(learned.bound("editor/Editor", What::Menu), 400ms);
    // A delivered click that brought no menu is recorded too, and it takes a place among the
    // remembered gestures.
    clicked().recordInto(learned, "editor/Editor");
  }
  EXPECT_EQ(learned.bound("editor/Editor", What::Menu), 0ms);
}

TEST(GestureObservationTest, LearnsNothingWithoutAClickOrAnApplication) {
  ApplicationTimings learned(2500ms);
  // clickDelivered() is not called, so there is no time to measure the menu from. The application
  // gets no entry at all, which size() shows where a bound of 0 ms could not.
  GestureObservation menuAlone;  // a menu opened between gestures
  menuAlone.clickedClient(kClicked, kMask);
  menuAlone.menuGrabbed(at(30ms), kObserveFor);
  menuAlone.popupMapped(at(30ms), kItsPopup, kObserveFor);
  menuAlone.recordInto(learned, "editor/Editor");
  EXPECT_EQ(learned.size(), 0U);

  GestureObservation overTheRoot = clicked();
  overTheRoot.menuGrabbed(at(30ms), kObserveFor);
  overTheRoot.recordInto(learned, "");
  EXPECT_EQ(learned.size(), 0U);
}

}  // namespace
}  // namespace desktop
