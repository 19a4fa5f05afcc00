// Paces the gesture on X11: each of its events goes out once what the event
// before it started has happened.
//
// X11 has no per-thread input queue: a client maps its popup menu and takes
// the keyboard some milliseconds after it read the click, and a window
// manager's click-to-focus may hold the press back (a synchronous button
// grab) and replay it later. Keys sent at once would overtake the click. The
// pacer watches, on a connection of its own, what the server reports:
//   - XInput2 raw button and key releases on the root: the server has
//     processed the event, after any replay;
//   - focus events with the grab and ungrab modes on the top-level windows:
//     a popup took or gave back the keyboard;
//   - override-redirect windows mapped on the root and focus changes: a
//     menu is on its way, or the click gave the window the focus;
//   - the clicked client's answer to _NET_WM_PING: it has read the click.
// When nothing happens for a short bound (a window with no menu), the wait
// ends. The waits block the caller; the pacer reads no event of any other
// connection and needs no event loop.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

struct PacerTimings {
  // After the client has read the click (or the click was delivered, for a
  // client that does not answer pings): how long a menu may take to grab.
  std::chrono::milliseconds settle{25};
  // After a sign that a menu is coming (an override-redirect window mapped,
  // the focus moved): how long it may take to grab the keyboard.
  std::chrono::milliseconds afterSign{250};
  // A press or release the server has not processed by then is taken as
  // swallowed; a client that has not answered a ping by then as hung.
  std::chrono::milliseconds deliveryCap{1000};
  std::chrono::milliseconds pingCap{500};
};

class X11GesturePacer {
 public:
  // Connects to `displayName`. Without the connection or XInput 2.1 it waits
  // for nothing, and the gesture goes out back to back.
  // A hotkey pressed while a wait blocks the caller turns its passive grab
  // into a keyboard grab on the root that nobody would release until the
  // gesture ends, and a menu could not take the keyboard meanwhile:
  // releaseHotkeyGrab, called on the caller's thread when such a grab shows,
  // lets go of it (the press itself waits to be read after the gesture).
  X11GesturePacer(const std::string& displayName, std::function<void()> releaseHotkeyGrab,
                  PacerTimings timings = {});
  ~X11GesturePacer();
  X11GesturePacer(const X11GesturePacer&) = delete;
  X11GesturePacer& operator=(const X11GesturePacer&) = delete;

  // Before a click is sent: what came before is not the click's effect.
  void beforeClick();
  // After the click's press and release were flushed: returns once they were
  // delivered and a menu took the keyboard, or the bound passed quietly.
  void afterClick(std::uint8_t button);
  // After a key's press and release were flushed. While a menu holds the
  // keyboard, a key that may close it (closesMenu) waits until the menu gave
  // the keyboard back, or afterSign once the key was delivered; any other
  // key does not wait.
  void afterKey(std::uint8_t keycode, bool closesMenu);

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const;
  };
  using Clock = std::chrono::steady_clock;

  void watch(std::uint32_t topLevel);
  void sync();  // a round trip
  // The client window under the pointer when it answers pings and is not
  // this program's, else 0.
  [[nodiscard]] std::uint32_t pingableClientUnderPointer();
  void sendPing(std::uint32_t window, std::uint32_t token);
  // Handles what has come, or waits for more until `deadline`; false when
  // nothing came.
  bool pumpOnce(Clock::time_point deadline);
  void handle(const xcb_generic_event_t& event);
  // Handles what came before the event just sent and starts a new wait.
  void beginWait();

  PacerTimings timings_;
  std::function<void()> releaseHotkeyGrab_;
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  std::uint32_t root_ = 0;
  std::uint8_t xinputOpcode_ = 0;
  std::uint32_t atomWmState_ = 0, atomWmProtocols_ = 0, atomPing_ = 0, atomWmPid_ = 0;
  bool newWatches_ = false;  // top-levels whose watch the server may not have yet

  // What the server reported since the current wait began.
  bool menuHoldsKeyboard_ = false;
  bool menuReleasedKeyboard_ = false;
  std::uint8_t awaitedButton_ = 0, awaitedKey_ = 0;
  bool delivered_ = false;
  std::uint32_t deliveredTime_ = 0;  // the server time of the delivered release
  std::uint32_t pingToken_ = 0;      // the ping awaiting its answer, or 0
  Clock::time_point deliveredAt_, pongAt_, signAt_, focusMovedAt_;
};

}  // namespace desktop
