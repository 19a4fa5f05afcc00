// The desktop on X11: hotkeys are passive key grabs on the root window, on
// each keyboard device (XInput2) with the core grab behind them, seen also
// through raw key events while another client holds the keyboard; synthetic
// input goes through XTest. The X connection's events and the
// repeat clocks are served on a thread of the desktop's own, apart from the
// widgets, and every handler the desktop raises runs there, one at a time.
//
// Threads: the object is made and destroyed on the main thread (Qt's).
// Until serve() everything may be called on it from there; from serve()
// until stopServing() the DesktopServices members are called on the
// desktop's thread only (the controller runs there), call() may come from
// any thread, and serve()/stopServing() belong to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "desktop_services.h"
#include "press_pairing.h"
#include "service_loop.h"
#include "x11_display.h"
#include "x11_errors.h"
#include "x11_hotkey_grabs.h"
#include "x11_keycode_loans.h"

union _XEvent;

namespace desktop {

class GestureOutput;
class TimerFdClock;
class X11GesturePacer;

class X11DesktopServices final : public DesktopServices {
 public:
  // Takes the connection over.
  explicit X11DesktopServices(DisplayConnection display);
  ~X11DesktopServices() override;

  // The desktop's thread runs from serve() until stopServing(): from then on
  // the connection, the clocks and every handler the desktop raises belong
  // to it.
  void serve();
  void stopServing();
  // Runs work on the desktop's thread and returns when it is done.
  void call(const std::function<void()>& work);

  void startClock(TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(TimerControl& timer) override;
  [[nodiscard]] ScreenPoint cursorPosition() override;
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  // Handles every event the connection holds, then settles raw presses and
  // follows keyboard map and device changes, until nothing is left.
  void drainEvents();
  void handleQueuedEvents();
  void handleEvent(_XEvent& event);
  // A press a device grab delivered: a hotkey's, or a key pressed on that
  // device before the grab was let go.
  void onDevicePress(int device, unsigned keycode, unsigned state, unsigned long time);
  // Ends the device grab that delivered a hotkey's press.
  void endDeviceGrab(int device);
  // Before a click: keys sent since the last round trip that a device grab
  // took go on first.
  void settleKeysBeforeClick();
  // A press one of the grabs took, the grab already let go.
  void onGrabbedPress(unsigned keycode, unsigned state, unsigned long time);
  void onRawPress(unsigned keycode, unsigned long time);
  // Raw presses with no grabbed press from the same key press behind them: the
  // passive grab did not fire (another client holds the keyboard, or other
  // modifiers are down). After a round trip every grabbed press of theirs is
  // in; those still alone are hotkeys when the modifiers match.
  void settleRawPresses();
  void deliver(HotkeyId id);

  // After each handler: nothing of it waits in Xlib's buffer, and a cursor
  // read sent ahead is not kept past it.
  void afterHandler();

  DisplayConnection display_;
  XErrorLog errors_{"the desktop's connection"};
  XlibErrorsTo errorRoute_;  // Xlib's errors of display_ to errors_
  unsigned long root_ = 0;
  int xinputOpcode_ = -1;  // -1: no raw key events from this server
  X11HotkeyGrabs grabs_;
  bool keymapChanged_ = false;
  bool devicesChanged_ = false;
  bool keysUnsettled_ = false;  // gesture keys sent since the last round trip
  struct HeldPress {
    int device;
    unsigned keycode, state;
    unsigned long time;
  };
  std::vector<HeldPress> heldPresses_;  // hotkey presses read before a click, delivered after it
  PressPairing presses_;
  KeycodeLoans loans_;
  std::map<TimerControl*, std::unique_ptr<TimerFdClock>> clocks_;
  std::unique_ptr<GestureOutput> output_;   // XTest on this connection
  std::unique_ptr<X11GesturePacer> pacer_;  // when each of the gesture's events goes out
  ServiceLoop loop_;                        // last: its thread ends before the rest goes
};

// The desktop's thread for one scope: started on entry, ended on exit.
template <class Services>
class ServingScope {
 public:
  explicit ServingScope(Services& services) : services_(services) { services_.serve(); }
  ~ServingScope() { services_.stopServing(); }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  Services& services_;
};

}  // namespace desktop
