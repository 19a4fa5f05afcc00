// What one gesture showed of the clicked application, to learn from when the
// next gesture begins: how long after the click's delivery its menu opened,
// how long after the item ran (its menu closed) a new window of it was
// mapped or it asked for the clicked window's activation, and whether its answer to the ping sent
// after the item's key came after every window the item opened. Only the first menu and window
// count, and only within observeFor: what comes later is taken for something else. It goes on after
// the gesture's last key: a menu that maps once the keys have gone is what the next gesture must
// wait for.
//
// The clicked application's windows are told by their X resource ids: a
// client's ids share one base (the bits outside the server's resource-id
// mask), so another program's popup or window does not count. The server
// hands a gone client's base to the next one that connects: once the clicked
// window is destroyed, no later window counts. No X here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application_timings.h"
#include "gesture_wait.h"

namespace desktop {

class GestureObservation {
 public:
  using Time = PacerClock::time_point;

  // The client whose window the click went to, and the server's resource-id
  // mask; until it is given, no window counts as the application's.
  void clickedClient(std::uint32_t window, std::uint32_t resourceIdMask);
  // A window was destroyed: when it was the clicked one, its client may be
  // gone.
  void windowDestroyed(std::uint32_t window);

  void clickDelivered(Time at) { clickDelivered_ = at; }
  // A popup took the keyboard (whose grab it is does not show).
  void menuGrabbed(Time at, PacerClock::duration observeFor);
  // An override-redirect window was mapped.
  void popupMapped(Time at, std::uint32_t window, PacerClock::duration observeFor);

  // The menu closed on the item's key; `answered`: the client had already
  // answered the ping sent once that key was delivered.
  void itemRan(Time at, bool answered);
  // The client answered that ping.
  void itemAnswered();
  // A new top-level window was created, or mapped on the root.
  void windowCreated(Time at, std::uint32_t window, PacerClock::duration observeFor);
  void windowMapped(Time at, std::uint32_t window, PacerClock::duration observeFor);
  // A window manager mapped its frame around a client window. The client's
  // request went to the manager, which maps the frame when it gets to it:
  // before the client's answer or after it, as the two race. So only a
  // window created before the answer counts as one that came before it.
  void frameMapped(Time at, std::uint32_t clientWindow, PacerClock::duration observeFor);
  // The application asked for the clicked window's activation: it builds
  // what the item opened inside that window, which its answer to the ping
  // says nothing of.
  void clickedWindowActivated(Time at, PacerClock::duration observeFor);

  // What this gesture showed of `application` (none when it is empty): a
  // delivered click's menu, a run item's window, each maybe not at all, and
  // where the item's answer came.
  void recordInto(ApplicationTimings& learned, const std::string& application) const;

 private:
  [[nodiscard]] bool clients(std::uint32_t window) const;
  // A window of the application after the item: before or after its answer
  // (`seenInOrder`: what the client asked for shows at once, not through a
  // window manager).
  void itemWindowSign(Time at, std::uint32_t window, bool seenInOrder,
                      PacerClock::duration observeFor);
  void itemWindowMapped(Time at, std::uint32_t window, PacerClock::duration observeFor);

  std::optional<std::uint32_t> clientBase_;
  std::uint32_t clickedWindow_ = 0;
  std::uint32_t resourceIdMask_ = 0;
  std::optional<Time> clickDelivered_, menuOpened_, itemRan_, windowMapped_, activated_;
  bool answeredBeforeClosing_ = false;  // the answer did not wait for the menu to close
  bool answered_ = false;
  std::vector<std::uint32_t> beforeAnswer_;  // the item's windows seen before the answer
  bool windowAfterAnswer_ = false;
};

}  // namespace desktop
