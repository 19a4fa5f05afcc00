// Paces the gesture on X11: each of its events goes out once what the event
// before it started has happened.
//
// X11 has no per-thread input queue: a client maps its popup menu and takes
// the keyboard some milliseconds after it read the click, a menu's item
// opens its dialog some milliseconds after the Enter that ran it, and a
// window manager's click-to-focus may hold the press back (a synchronous
// button grab) and replay it later. Keys sent at once would overtake them.
// The pacer watches, on a connection of its own, what the server reports:
//   - XInput2 raw button releases on the root, and raw key releases from
//     a key whose delivery is awaited to the gesture's end: the server has
//     processed the event, after any replay;
//   - focus events in grab and ungrab mode on the top-level windows and on
//     the window with the keyboard focus: a popup took or gave back the
//     keyboard (a grab on a client's own focused frame, as Java's, shows
//     only on the focus window);
//   - windows mapped and unmapped on the root: a menu that takes no grab,
//     the dialog an item opened;
//   - the clicked client's answer to _NET_WM_PING: it has read what came
//     before;
//   - its _NET_ACTIVE_WINDOW requests for the clicked window, sent to the
//     root: after an item, one a while after the menu closed says it builds
//     what the item opened inside that window, and that window's paints
//     (DAMAGE, watched only while that wait lasts) say when it is done.
// Which event waits and what its wait starts with, Java's rules among them,
// is wait_start's rule; when each wait ends, gesture_wait's; what the
// applications took at earlier gestures is kept in ApplicationTimings; the
// windows and their clients are looked up in a WindowDirectory.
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
#include <utility>

#include "application_timings.h"
#include "gesture_observation.h"
#include "gesture_timing.h"
#include "gesture_wait.h"
#include "menu_state.h"
#include "wait_start.h"
#include "x11_errors.h"
#include "x11_window_damage.h"
#include "x11_window_directory.h"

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

class X11GesturePacer final : public GestureTiming {
 public:
  // Connects to `displayName`. Without the connection or XInput 2.1 it waits
  // for nothing, and the gesture goes out back to back.
  X11GesturePacer(const std::string& displayName, GestureOutput& output, PacerTimings timings = {});
  ~X11GesturePacer() override;
  X11GesturePacer(const X11GesturePacer&) = delete;
  X11GesturePacer& operator=(const X11GesturePacer&) = delete;

  // The pointer's position, read on this connection together with the
  // window under it and the focus, so that a click queued right after needs
  // no round trip of its own. A second read right after the first is
  // answered by a query sent with it. In the handler of a hotkey's press,
  // the press's pointer, with no round trip. Empty without a connection.
  std::optional<std::pair<std::int32_t, std::int32_t>> cursorPosition();
  // The pointer as a hotkey's press reported it (its position and the
  // top-level under it): cursorPosition() in the handler of that press
  // answers with it, and the click that follows needs no round trip first.
  void pointerAtPress(std::int32_t x, std::int32_t y, std::uint32_t topLevel);
  // A read sent ahead, or a press's pointer, is not kept past the handler
  // that made it.
  void forgetCursorRead();

  // Queue the gesture's events, in order; advance() sends them. A key's
  // code is an X keycode.
  void addRightClick(std::int32_t x, std::int32_t y) override;
  void addKey(std::uint32_t keycode, bool mayRunItem) override;

  // Nothing queued and nothing awaited.
  [[nodiscard]] bool idle() const override { return steps_.empty() && !wait_; }

  // The connection to wait on, -1 without one.
  [[nodiscard]] int fd() const;
  // Reads what the connection holds; false once the connection is broken.
  bool onReadable();
  // Sends what may go now; returns when to be called again at the latest.
  std::optional<PacerClock::time_point> advance() override;

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const;
  };
  using Handle = std::unique_ptr<xcb_connection_t, Disconnect>;
  static constexpr std::uint32_t kPointerRoot = 1;  // what GetInputFocus says for PointerRoot
  // What a cursor read found, for the click that follows it. The focus may
  // still be on its way (focusAsked): a press's pointer came without it.
  struct Pointer {
    std::uint32_t focus, topLevel;
    std::optional<unsigned> focusAsked;  // the sequence of its GetInputFocus
  };
  struct PressPointer {
    std::int32_t x, y;
    std::uint32_t topLevel;
    bool prepared;  // the click's preparation was made from it
  };

  // For the connection's life: made once it works, gone with it
  // (disconnected()).
  struct Connection {
    Connection(Handle handle, std::uint32_t root, std::uint8_t xinputOpcode, WindowAtoms atoms);
    Handle handle;
    std::uint32_t root;
    std::uint32_t resourceIdMask;  // the bits of an id that its client chooses
    std::uint8_t xinputOpcode;
    WindowAtoms atoms;
    WindowDirectory windows;
    bool rawSelected = false;                  // raw key releases are selected on the root
    std::uint32_t lastPingTime = 0;            // the time the latest ping carried
    std::optional<Pointer> pointerRead;        // taken by the next click, dropped by a key
    std::optional<unsigned> pointerSentAhead;  // the sequence of a cursor read sent ahead
    std::optional<PressPointer> pressPointer;  // for the handler of a hotkey's press
    std::optional<unsigned> focusAfterClick;   // asked before the click, watched once it comes
  };

  // From one gesture's click to the next one's: made anew in prepare() alone.
  struct Gesture {
    std::uint32_t topLevel = 0;  // the top-level under the click
    GestureTarget target;        // its application, found once the click is out
    MenuState menu;
    PacerClock::time_point deadline;  // the whole gesture's bound
    GestureObservation observed;      // learned from when the next gesture begins
  };

  // From an event that waits going out to the wait's end: made in
  // beginWait(), gone in endWait().
  struct Wait {
    WaitFacts facts;
    std::uint8_t awaitedButton = 0, awaitedKey = 0;  // the release that is its delivery
    std::uint32_t pingToken = 0;                     // the ping awaiting its answer, or 0
    std::uint32_t itemWindow = 0;  // the top-level an item opened, until it has the focus
    std::optional<WindowDamage> panelPaints{};  // the clicked window's, while a panel is built
  };

  // The step queue (x11_gesture_pacer.cpp).
  void sendAll();
  void startClick(const GestureStep& step);
  void startKey(const GestureStep& step);
  // What came before is handled, and the window under the pointer and the
  // focus are known: from the cursor read just before, or a round trip.
  void prepare();
  // Drops the cursor read the next click would take, and its focus asked.
  void dropPointerRead();
  // The focus asked for before the click: once its answer is in (or at
  // once, with `wait`), a focus window not watched yet is watched.
  void takeFocusAfterClick(bool wait);
  [[nodiscard]] KeySituation keySituation() const;
  void beginWait(const WaitFacts& facts, std::uint8_t button, std::uint8_t keycode);
  void endWait();
  // Raw button releases are selected for the connection's life, so that
  // the click's is never missed; raw key releases while `keys`.
  void selectRawReleases(bool keys);
  void disconnected();

  // The menu and dialog watch: what the events say of the wait
  // (x11_gesture_watch.cpp).
  // Handles the events already read (during a round trip, say), reading no more.
  void handleQueued();
  void handle(const xcb_generic_event_t& event);
  void onFocus(const xcb_focus_in_event_t& focus, bool in);
  void onCreated(const xcb_create_notify_event_t& created);
  void onDestroyed(std::uint32_t window);
  void onClientMessage(const xcb_client_message_event_t& message);
  void onActivationRequest(const xcb_client_message_event_t& request);
  void onRawInput(const xcb_ge_generic_event_t& generic);
  void onMapped(std::uint32_t window, bool overrideRedirect);
  void onDelivered();
  void menuOpened(bool grabbed);
  void menuClosed();
  void checkItemWindowFocus();
  void sendPing(std::uint32_t window);

  GestureOutput& output_;
  PacerTimings timings_;
  XErrorLog errors_{"the gesture pacer's connection"};
  ApplicationTimings learned_;  // for the program's run

  std::optional<Connection> connection_;
  std::deque<GestureStep> steps_;
  bool outputPending_ = false;  // sent since the last flush
  Gesture gesture_;
  std::optional<Wait> wait_;
};

}  // namespace desktop
