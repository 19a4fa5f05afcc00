// When one of the gesture's waits ends, from what the server has reported
// since the event it follows went out. No X here: the pacer gathers the
// facts, this decides, and the unit tests give it tables of facts.
//
// Two events of the gesture wait for what they started:
//   - the right click, for the menu it opens: until a popup holds the
//     keyboard, or an override-redirect window that takes no grab is
//     mapped, or the application has shown for a short while that nothing
//     is coming (it answered a ping sent once the click was delivered);
//   - an Enter sent while a menu is open, for what its item starts: until
//     the menu has closed and then a window the item opened has the
//     keyboard focus (once one is created, it is waited for), or nothing
//     came for a short while after the menu closed and the application
//     answered a ping. At an application seen to make its items' windows
//     before it answers that ping (as one does that makes them while it
//     handles the key), the answer with no window on its way is the end.
// Every other key goes on at once, but for an Enter at a Java window with
// no menu seen and another Enter after it: Java shows its popup late at
// times, once the keys wake it; the popup takes the first Enter, and the
// second must then wait for what its item started.
#pragma once

#include <chrono>
#include <optional>

namespace desktop {

using PacerClock = std::chrono::steady_clock;

struct PacerTimings {
  // After the latest sign of life (the delivery, the client's answer to a
  // ping, the focus moving): how long a menu may take to show when nothing
  // is seen coming. GTK and Qt editors take it at most 5 ms after their
  // answer on an idle machine, more on a busy one.
  std::chrono::milliseconds settle{25};
  // The same after a menu closed on its item: an application makes the
  // dialog an item opens after it has given the keyboard back, and Java
  // takes longer for it than it takes for a menu.
  std::chrono::milliseconds itemSettle{50};
  // A window created but not yet mapped (an override-redirect one after the
  // click, a top-level after an item): on its way.
  std::chrono::milliseconds afterSign{250};
  // A press or release the server has not processed by then is taken as
  // swallowed; a client that has not answered a ping by then as hung.
  std::chrono::milliseconds deliveryCap{1000};
  std::chrono::milliseconds pingCap{500};
  // A window the item opened gets the keyboard focus from a window manager
  // a little after it is mapped; with none, it may never get it.
  std::chrono::milliseconds focusAfterMap{100};
  // Once it has the focus, a toolkit hands it on inside: a key a moment
  // later reaches it there. Java hands it on its event thread, and takes
  // longer on a busy machine; a key before that goes to the window that had
  // the focus.
  std::chrono::milliseconds afterFocus{5};
  std::chrono::milliseconds javaAfterFocus{60};
  // At a Java window: how long after the click's delivery its popup may
  // take to show, and after an Enter sent with no menu seen, how long a
  // popup that the keys woke takes.
  std::chrono::milliseconds javaMenu{100};
  std::chrono::milliseconds javaLateMenu{50};
  // How long Java may take to close its menu on the Enter that runs an item,
  // once the Enter was delivered.
  std::chrono::milliseconds javaMenuCloses{100};
  // How long Java may take to make the window an item opens.
  std::chrono::milliseconds javaItemWindow{150};
  // What is learned of an application is waited for at most this long: a
  // busy office suite's dialog comes 1-2 s after its menu closed.
  std::chrono::milliseconds learnedCap{2500};
  // A menu or a window that comes this long after the click or the item
  // is not learned from.
  std::chrono::milliseconds observeFor{2500};
  // The whole gesture, from its click on: its remaining keys go at once.
  std::chrono::milliseconds gestureCap{3500};
  // A panel built inside the clicked window: it takes keys once its paints
  // have stopped for this long (the longest gap between a browser's paints
  // before its panel was ready was 246 ms on a busy machine), and is waited
  // for at least this long after the activation, past the gesture's bound.
  std::chrono::milliseconds panelQuiet{300};
  std::chrono::milliseconds panelBound{2000};
};

enum class WaitKind {
  AfterClick,  // the right click, for its menu
  AfterItem,   // an Enter into an open menu, for what its item opens
  LateMenu,    // at Java, an Enter with no menu seen and another Enter after it
};

// What the server reported since the wait began; a time is when the pacer
// read it.
struct WaitFacts {
  using Time = PacerClock::time_point;

  WaitKind kind = WaitKind::AfterClick;
  Time sentAt;
  std::optional<Time> delivered;   // the awaited release was processed, after any replay
  bool pingOutstanding = false;    // a ping was sent and is not answered yet
  std::optional<Time> answered;    // the client answered it: it has read what came before
  std::optional<Time> focusMoved;  // a focus change, not a grab's, since the delivery

  // After the click.
  std::optional<Time> menuGrabbed;   // a popup took the keyboard
  std::optional<Time> popupCreated;  // an override-redirect window was created
  std::optional<Time> popupMapped;   // one was mapped

  // After an item.
  std::optional<Time> menuClosed;     // the keyboard came back, or the popup went
  std::optional<Time> windowCreated;  // a new top-level window, not yet mapped
  std::optional<Time> windowMapped;   // a new top-level window: what the item opened
  std::optional<Time> windowFocused;  // that window has the keyboard focus
  // After the menu closed, the application asked for the activation of the
  // clicked window (its _NET_ACTIVE_WINDOW request), and since then that
  // window was last painted (damaged).
  std::optional<Time> activated;
  std::optional<Time> lastDamage;

  // How long this application's menus (after a click) or the windows its
  // items open (after an item) took at earlier gestures, with a margin; or
  // how long a popup that the keys wake may take (a lone Enter).
  PacerClock::duration learned{};
  // After an item, at an application whose handling of keys shows nowhere
  // (Java's): how long its menu may take to close, and how long after the
  // focus the item's window takes the keys (at least afterFocus).
  PacerClock::duration menuCloses{};
  PacerClock::duration afterFocus{};
  // After an item: the application makes what its items open before it
  // answers the ping sent once the key was delivered.
  bool answerFollowsItem = false;
  Time gestureDeadline = Time::max();  // the whole gesture's bound
};

// When the wait ends unless something comes first; over once that is not
// later than now.
[[nodiscard]] PacerClock::time_point waitEnds(const WaitFacts& facts, const PacerTimings& timings);

// After an item: the activation came later than itemSettle after the menu
// closed, so something is being built inside the clicked window. One that
// comes with the menu's closing finds what it shows already there.
[[nodiscard]] bool panelBeingBuilt(const WaitFacts& facts, const PacerTimings& timings);

// The gesture's bound, raised for a panel being built.
[[nodiscard]] PacerClock::time_point gestureBound(const WaitFacts& facts,
                                                  const PacerTimings& timings);

}  // namespace desktop
