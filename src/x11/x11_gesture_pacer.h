// Paces the gesture on X11: each of its events goes out once what the event
// before it started has happened.
//
// X11 has no per-thread input queue: a client maps its popup menu and takes
// the keyboard some milliseconds after it read the click, a menu's item
// opens its dialog some milliseconds after the Enter that ran it, and a
// window manager's click-to-focus may hold the press back (a synchronous
// button grab) and replay it later. Keys sent at once would overtake them.
// The pacer watches, on a connection of its own, what the server reports:
//   - XInput2 raw button and key releases on the root, selected for the
//     length of a gesture: the server has processed the event, after any
//     replay;
//   - focus events in grab and ungrab mode on the top-level windows and on
//     the window with the keyboard focus: a popup took or gave back the
//     keyboard (a grab on a client's own focused frame, as Java's, shows
//     only on the focus window);
//   - windows mapped and unmapped on the root: a menu that takes no grab,
//     the dialog an item opened;
//   - the clicked client's answer to _NET_WM_PING: it has read what came
//     before.
// When each wait ends is gesture_wait's rule; what the applications took at
// earlier gestures is kept in ApplicationTimings.
//
// The pacer never blocks for longer than a round trip: the gesture's events
// are queued, and the desktop's thread calls advance() before each of its
// waits, which sends what may go and says when to call again. Its
// connection is read all the time (onReadable), so nothing it selects waits
// in the server between gestures. Everything runs on the desktop's thread.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "application_timings.h"
#include "gesture_wait.h"
#include "x11_errors.h"

namespace desktop {

// Sends the gesture's events, on the connection the rest of the desktop's
// requests go on (after its hotkey's ungrab, say).
class GestureOutput {
 public:
  virtual ~GestureOutput() = default;
  // Places the pointer at (x, y), then presses and releases the right button.
  virtual void rightClick(std::int32_t x, std::int32_t y) = 0;
  virtual void key(std::uint8_t keycode) = 0;
  // What was sent goes to the server now.
  virtual void flush() = 0;
};

class X11GesturePacer {
 public:
  // Connects to `displayName`. Without the connection or XInput 2.1 it waits
  // for nothing, and the gesture goes out back to back.
  X11GesturePacer(const std::string& displayName, GestureOutput& output, PacerTimings timings = {});
  ~X11GesturePacer();
  X11GesturePacer(const X11GesturePacer&) = delete;
  X11GesturePacer& operator=(const X11GesturePacer&) = delete;

  // The pointer's position, read on this connection together with the
  // window under it and the focus, so that a click queued right after needs
  // no round trip of its own. A second read right after the first is
  // answered by a query sent with it. Empty without a connection.
  std::optional<std::pair<std::int32_t, std::int32_t>> cursorPosition();
  // A read sent ahead is not kept past the handler that made it.
  void forgetCursorRead();

  // Queue the gesture's events, in order; advance() sends them.
  void rightClick(std::int32_t x, std::int32_t y);
  // mayCloseMenu: an Enter, which runs a menu's item.
  void key(std::uint8_t keycode, bool mayCloseMenu);

  // Nothing queued and nothing awaited.
  [[nodiscard]] bool idle() const { return steps_.empty() && !wait_; }

  // The connection to wait on, -1 without one.
  [[nodiscard]] int fd() const;
  // Reads what the connection holds; false once the connection is broken.
  bool onReadable();
  // Sends what may go now; returns when to be called again at the latest.
  std::optional<PacerClock::time_point> advance();

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const;
  };
  struct Step {
    bool click;
    std::int32_t x, y;
    std::uint8_t keycode;
    bool mayCloseMenu;
  };
  // The client window a top-level holds (a window manager's frame holds it
  // inside), found once per top-level.
  struct Client {
    std::uint32_t window = 0;
    bool answersPings = false;
    std::string application;  // its WM_CLASS, or its id where it has none
    bool javaAwt = false;     // a window of Java's AWT, by its WM_CLASS
  };
  enum class Menu { Closed, Grabbed, Popup };
  // What one gesture showed, to learn from when the next one begins.
  struct Observation {
    std::string application;
    std::optional<PacerClock::time_point> clickDelivered, menuOpened, itemRan, windowMapped;
  };

  void sendAll();
  void startClick(const Step& step);
  void startKey(const Step& step);
  // What came before is handled, and the window under the pointer and the
  // focus are known: from the cursor read just before, or a round trip.
  void prepare();
  // How a key sent now waits, the steps after it being `rest`: an Enter
  // into an open menu for what its item starts; at a Java window, an Enter
  // with no menu seen and another Enter after it, for a menu the keys wake.
  [[nodiscard]] std::optional<WaitKind> waitAfter(const Step& key,
                                                  std::deque<Step>::const_iterator rest) const;
  // Whether a key still queued for this gesture may wait for its delivery.
  [[nodiscard]] bool waitMayCome() const;
  // How long the window an item opens may take at the clicked application.
  [[nodiscard]] PacerClock::duration itemWindowBound() const;
  void beginWait(WaitKind kind);
  void endWait();
  void learnFromLastGesture();

  // Handles the events already read (during a round trip, say), reading no more.
  void handleQueued();
  void handle(const xcb_generic_event_t& event);
  void javaItemWait();
  void onFocus(const xcb_focus_in_event_t& focus, bool in);
  void onCreated(const xcb_create_notify_event_t& created);
  void onDestroyed(std::uint32_t window);
  void onReparented(const xcb_reparent_notify_event_t& reparented);
  void onClientMessage(const xcb_client_message_event_t& message);
  void onRawInput(const xcb_ge_generic_event_t& generic);
  void onMapped(std::uint32_t window, bool overrideRedirect);
  void onDelivered();
  void menuOpened(Menu kind, std::uint32_t popup = 0);
  void menuClosed();
  void checkItemWindowFocus();

  void watch(std::uint32_t window, std::uint32_t events);
  void watchInner(std::uint32_t window);
  void selectRawReleases(bool on);
  void sync();
  const Client& clientOf(std::uint32_t topLevel);
  [[nodiscard]] std::uint32_t topLevelOf(std::uint32_t window);
  void sendPing(std::uint32_t window);

  GestureOutput& output_;
  PacerTimings timings_;
  XErrorLog errors_{"the gesture pacer's connection"};
  ApplicationTimings learned_;
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  std::uint32_t root_ = 0;
  std::uint8_t xinputOpcode_ = 0;
  std::uint32_t atomWmState_ = 0, atomWmProtocols_ = 0, atomPing_ = 0;

  // What a cursor read found, for the click that follows it.
  struct Pointer {
    std::uint32_t focus, topLevel;
  };
  std::optional<Pointer> pointerRead_;
  std::optional<unsigned> prefetchedPointer_;  // the sequence of a read sent ahead

  std::deque<Step> steps_;
  bool outputPending_ = false;  // sent since the last flush
  bool rawSelected_ = false;
  std::optional<WaitFacts> wait_;
  std::uint8_t awaitedButton_ = 0, awaitedKey_ = 0;
  std::uint32_t pingToken_ = 0;     // the ping awaiting its answer, or 0
  std::uint32_t lastPingTime_ = 0;  // the time the latest ping carried

  Menu menu_ = Menu::Closed;
  bool menuSeen_ = false;         // a menu opened since this gesture's click
  std::uint32_t popup_ = 0;       // the override-redirect window of a menu that takes no grab
  std::uint32_t itemWindow_ = 0;  // the top-level an item opened, until it has the focus
  std::uint32_t topLevel_ = 0;    // the top-level under the click
  PacerClock::time_point gestureDeadline_;
  Observation observed_;
  bool clickedJava_ = false;  // the gesture's click went to a Java window

  std::unordered_map<std::uint32_t, std::uint32_t> frameClients_;  // frame -> client, as reparented
  std::unordered_map<std::uint32_t, Client> clients_;              // top-level -> its client
  std::unordered_set<std::uint32_t> innerWindows_;                 // watched below the top-levels
};

}  // namespace desktop
