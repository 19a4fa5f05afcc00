// Which of the gesture's events wait, and what each wait starts with. No X
// here: the pacer says what it knows of the clicked application and of the
// menu, this decides, and the unit tests give it tables.
//
// The right click always waits for its menu; a key waits only when it is an
// Enter that may run a menu's item (see keyWait). A wait is held at least as
// long as the clicked application took at earlier gestures.
//
// Every rule for Java's AWT (and so Swing) is here. Its event thread does
// what the gesture waits for, and nothing of that shows in its X traffic: it
// answers pings on a thread of its own. So at a Java window the pacer waits
// by the clock where it would watch elsewhere:
//   - its windows are known by their WM_CLASS (isJavaAwt);
//   - its popup maps late after the click: at least javaMenu;
//   - at times it shows the popup only once the keys have woken it: an
//     Enter with no menu seen and another Enter after it waits javaLateMenu
//     for such a popup (LateMenu); when one shows, the Enter went to it and
//     ran its item (lateMenuShowed);
//   - after an item: its menu closes within javaMenuCloses, the window the
//     item opens comes within javaItemWindow, and the focus is handed on
//     inside that window within javaAfterFocus; its answer to a ping never
//     ends that wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "application_timings.h"
#include "gesture_wait.h"

namespace desktop {

// One of the gesture's events, queued until it may go.
struct GestureStep {
  bool click = false;  // the right click at (x, y); else the key
  std::int32_t x = 0, y = 0;
  std::uint8_t keycode = 0;
  bool mayCloseMenu = false;  // an Enter, which runs a menu's item
};

// The application the gesture's click went to.
struct GestureTarget {
  std::string application;  // as ApplicationTimings knows it; empty: none
  bool javaAwt = false;
};

// Whether a client window is Java's AWT's, by its WM_CLASS (instance and
// class joined by '/') and those of the windows it holds.
[[nodiscard]] bool isJavaAwt(std::string_view wmClass, std::span<const std::string> childClasses);

// What the pacer knows as a key is about to go.
struct KeySituation {
  bool menuOpen = false;     // a menu holds the keyboard, or a popup is mapped
  bool menuSeen = false;     // a menu opened since the gesture's click
  bool gestureOver = false;  // the gesture's bound has passed: the rest goes at once
  bool javaAwt = false;      // the click went to a Java window
};

// How `key` waits once sent, the events queued after it being those of
// `queue` from `next` on.
[[nodiscard]] std::optional<WaitKind> keyWait(const GestureStep& key,
                                              const std::deque<GestureStep>& queue,
                                              std::size_t next, const KeySituation& situation);

// Whether a key among `queued`, before the next click, will wait for its
// delivery (a wait after an item): until then the raw releases stay watched.
[[nodiscard]] bool deliveryWaitMayCome(const std::deque<GestureStep>& queued,
                                       const KeySituation& situation);

// The facts a wait of `kind` starts with, the event it follows sent at
// `sentAt`: its bounds from what `learned` holds of the target and, at Java,
// Java's own.
[[nodiscard]] WaitFacts startWait(WaitKind kind, WaitFacts::Time sentAt,
                                  WaitFacts::Time gestureDeadline, const GestureTarget& target,
                                  const ApplicationTimings& learned, const PacerTimings& timings);

// A menu showed during a LateMenu wait: the Enter just sent went to it and
// runs its item, so the wait becomes one after an item.
void lateMenuShowed(WaitFacts& wait, const GestureTarget& target, const ApplicationTimings& learned,
                    const PacerTimings& timings);

}  // namespace desktop
