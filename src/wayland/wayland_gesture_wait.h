// When one of the gesture's waits ends on Wayland, from what the desktop has
// reported since the event it follows went out. No Wayland here: the
// schedule gathers the facts, this decides, and the unit tests give it
// tables of facts.
//
// Three events of the gesture wait:
//   - the right button's press is held as a hand holds it, until the menu
//     it opens is seen and a moment more (menus open on the press);
//   - the release, for that menu: until it is seen and a moment more, or up
//     to a bound (raised to what this application's menus took before);
//   - an Enter sent while a menu may be open, for what its item opens: the
//     menu going, then a new window and its focus, or a short quiet bound
//     after the menu went when nothing comes (raised to what this
//     application's items took before to open their window).
// Where the desktop reports nothing, the waits are fixed bounds measured on
// native GTK and Qt clients.
#pragma once

#include <chrono>
#include <optional>

#include "window_sighting.h"

namespace desktop {

struct WaylandPacing {
  using Duration = std::chrono::steady_clock::duration;
  // The press, held up to this; after the release, the bound for its menu;
  // where no window is reported, the wait after an item.
  Duration hold = std::chrono::milliseconds(60);
  Duration afterClick = std::chrono::milliseconds(60);
  Duration afterItem = std::chrono::milliseconds(150);
  // A menu seen: the keys go this long after it (its toolkit gives it the
  // keyboard as it maps it).
  Duration menuSettle = std::chrono::milliseconds(10);
  // After an item's Enter, how long its menu may take to go (KWin reports it
  // 4-14 ms after the Enter).
  Duration menuGoes = std::chrono::milliseconds(150);
  // After the menu went (or after the Enter where menus are not seen): how
  // long an item's window may take to show when nothing is seen coming.
  Duration itemQuiet = std::chrono::milliseconds(40);
  // A window the item opened is shown: how long its focus may take.
  Duration focusAfterShown = std::chrono::milliseconds(250);
  // Once the desktop says a new window has the focus, the window takes it
  // (an X one through XWayland, which hands it on after the compositor) and
  // its toolkit hands it on inside, to the dialog's button: a key a moment
  // later reaches it there. On a busy machine 30 ms let an X file manager's
  // dialog miss the key 2 times in 6; 60 ms, none in 8.
  Duration afterActivation = std::chrono::milliseconds(60);
  // What is learned of an application is waited for at most this long: a
  // dialog 800 ms after its item, a file manager's Properties 1.3-1.4 s
  // after it on a busy machine, an office suite's dialog up to 2 s after it.
  Duration learnedCap = std::chrono::milliseconds(2500);
  // A menu or window this long after the click or the item is not learned
  // from.
  Duration observeFor = std::chrono::milliseconds(2500);
  // The whole gesture, from its press on: its remaining keys go at once.
  Duration gestureCap = std::chrono::milliseconds(3500);
};

enum class WaylandWaitKind {
  Hold,        // the right button down, before its release
  AfterClick,  // the release, for the menu
  AfterItem,   // an Enter into a menu that may be open, for what its item opens
};

// What the desktop reported since the wait's event went out; a time is when
// this program learned of it.
struct WaylandWaitFacts {
  using Time = std::chrono::steady_clock::time_point;

  WaylandWaitKind kind = WaylandWaitKind::Hold;
  Time sentAt;         // the press, the release or the item's Enter
  DesktopSight sight;  // what the desktop reports at all

  std::optional<Time> menuShown;  // since the press

  // After an item.
  std::optional<Time> menuGone;
  std::optional<Time> windowShown;
  std::optional<Time> windowFocused;

  // How long this application's menus (after the release) or the windows its
  // items open (after the menu went) took at earlier gestures, with a margin.
  WaylandPacing::Duration learned{};
  Time gestureDeadline = Time::max();  // the whole gesture's bound
};

// When the wait ends unless something comes first; over once that is not
// later than now.
[[nodiscard]] WaylandWaitFacts::Time waylandWaitEnds(const WaylandWaitFacts& facts,
                                                     const WaylandPacing& pacing);

}  // namespace desktop
