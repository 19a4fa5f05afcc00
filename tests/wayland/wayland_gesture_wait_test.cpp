/*
 * Checks the function that decides when one wait of the gesture ends, given what is known of that
 * wait. Each row of the table builds its facts through the Facts helper, in milliseconds from the
 * moment the event went out, and names the expected end on the same scale. A single loop runs all
 * rows with the default pacing. No schedule and no running clock take part, so the rules can be
 * read and changed one by one.
 */
#include "wayland_gesture_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;
using Time = WaylandWaitFacts::Time;

// An hour past the epoch, which leaves room for facts from before the event, such as a menu shown
// at -20.
const Time kSent = Time{} + 1h;
// Negative values are allowed and lie before the event.
Time at(int ms) { return kSent + std::chrono::milliseconds(ms); }

constexpr DesktopSight kNothing{};
constexpr DesktopSight kEverything{.menus = true, .windows = true};
constexpr DesktopSight kWindowsOnly{.menus = false, .windows = true};
constexpr DesktopSight kMenusOnly{.menus = true, .windows = false};

// The facts of one wait, written as milliseconds after the event went out.
class Facts {
 public:
  // The kind, the sending time and the sight are given for every wait; the other facts keep their
  // defaults until a setter is called, which is how a row says that something was not seen.
  Facts(WaylandWaitKind kind, DesktopSight sight) {
    facts_.kind = kind;
    facts_.sentAt = kSent;
    facts_.sight = sight;
  }
  // The setters return the object itself, so a row can chain as many facts as it needs.
  Facts& menuShown(int ms) { return set(facts_.menuShown, ms); }
  Facts& menuGone(int ms) { return set(facts_.menuGone, ms); }
  Facts& windowShown(int ms) { return set(facts_.windowShown, ms); }
  Facts& windowFocused(int ms) { return set(facts_.windowFocused, ms); }
  // A length of time, not a moment as the other facts are. What it is counted from depends on the
  // rest: 600 ends at 608 when the menu went at 8, but at 600 when the menu has not gone.
  Facts& learned(int ms) {
    facts_.learned = std::chrono::milliseconds(ms);
    return *this;
  }
  // A moment that overrides the other rules: a window shown at 300 would be waited for until 550,
  // but a deadline of 400 ends the wait at 400.
  Facts& gestureDeadline(int ms) {
    facts_.gestureDeadline = at(ms);
    return *this;
  }
  [[nodiscard]] const WaylandWaitFacts& get() const { return facts_; }

 private:
  // Takes the member by reference, so the four sightings share one conversion to clock time.
  Facts& set(std::optional<Time>& fact, int ms) {
    fact = at(ms);
    return *this;
  }
  WaylandWaitFacts facts_;
};

struct Case {
  std::string what;
  Facts facts;
  // Milliseconds after the event, where 0 stands for a wait that is over by the time the event
  // goes.
  int endsMs;
};

using K = WaylandWaitKind;

// With the default pacing: hold 60, menu 60 (10 after one is seen), item
// 150 where no window is seen; where one is: the menu's going 150, then 40
// quiet; a shown window's focus 250, 30 after it (ms).
const std::vector<Case> kCases = {
    {"the press is held its time where nothing is seen", Facts(K::Hold, kNothing), 60},
    {"where menus are seen it is released once the menu is",
     Facts(K::Hold, kEverything).menuShown(20), 30},
    {"a menu seen late does not hold it past its time", Facts(K::Hold, kEverything).menuShown(55),
     60},
    {"no menu seen: the hold's time", Facts(K::Hold, kEverything), 60},

    {"after the release, the fixed bound where menus are not seen", Facts(K::AfterClick, kNothing),
     60},
    {"a menu shown during the hold: the keys at once",
     Facts(K::AfterClick, kEverything).menuShown(-20), 0},
    {"a menu shown after the release: the keys a moment after it",
     Facts(K::AfterClick, kEverything).menuShown(25), 35},
    {"no menu seen: the bound", Facts(K::AfterClick, kEverything), 60},
    {"raised to what this application's menus took", Facts(K::AfterClick, kEverything).learned(180),
     180},
    {"a learned time shorter than the bound changes nothing",
     Facts(K::AfterClick, kEverything).learned(30), 60},

    {"after an item, the fixed wait where nothing is seen", Facts(K::AfterItem, kNothing), 150},
    {"where only menus are seen, the fixed wait from the menu's going",
     Facts(K::AfterItem, kMenusOnly).menuGone(8), 158},
    {"the menu not gone yet: its bound", Facts(K::AfterItem, kEverything), 150},
    {"the menu gone and nothing coming: the quiet bound after it",
     Facts(K::AfterItem, kEverything).menuGone(8), 48},
    {"an application's earlier dialogs are waited for after the menu went",
     Facts(K::AfterItem, kEverything).menuGone(8).learned(600), 608},
    {"a learned time holds a menu that does not go as long",
     Facts(K::AfterItem, kEverything).learned(600), 600},
    {"a window shown: its focus is waited for",
     Facts(K::AfterItem, kEverything).menuGone(8).windowShown(300), 550},
    {"the window's focus ends the wait a moment later",
     Facts(K::AfterItem, kEverything).menuGone(8).windowShown(300).windowFocused(320), 350},
    {"so does a focus with no report of its window",
     Facts(K::AfterItem, kEverything).menuGone(8).windowFocused(100), 130},
    {"a focus ends a learned wait early",
     Facts(K::AfterItem, kEverything).menuGone(8).learned(1000).windowFocused(300), 330},
    {"where only windows are seen, the quiet bound counts from the Enter",
     Facts(K::AfterItem, kWindowsOnly), 40},
    {"with what was learned", Facts(K::AfterItem, kWindowsOnly).learned(600), 600},
    {"and ends on the window's focus", Facts(K::AfterItem, kWindowsOnly).windowFocused(35), 65},
    {"the gesture's bound cuts any wait",
     Facts(K::AfterItem, kEverything).menuGone(8).windowShown(300).gestureDeadline(400), 400},
};

TEST(WaylandGestureWaitTest, EndsAsTheFactsSay) {
  // Default pacing on purpose: the expected numbers in the table are worked out from it, so a
  // changed default has to be carried into the rows.
  const WaylandPacing pacing;
  for (const Case& c : kCases) {
    const Time ends = waylandWaitEnds(c.facts.get(), pacing);
    // A wait of 0 may end before the event did: a menu shown at -20 plus the 10 ms after it gives
    // -10. Any time up to the sending means that the keys go at once, so the exact value is not
    // pinned.
    if (c.endsMs > 0) {
      EXPECT_EQ(ends, at(c.endsMs)) << c.what;
    } else {
      EXPECT_LE(ends, kSent) << c.what;
    }
  }
}

}  // namespace
}  // namespace desktop
