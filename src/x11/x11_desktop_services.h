// The desktop on X11: hotkeys are passive key grabs on the root window, on
// each keyboard device (XInput2) with the core grab behind them, seen also
// through raw key events while another client holds the keyboard; synthetic
// input goes through XTest. The X connection's events are served on the
// desktop's thread with the repeat clocks.
//
// Threads: as LinuxDesktopServices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "linux_desktop_services.h"
#include "press_pairing.h"
#include "x11_display.h"
#include "x11_errors.h"
#include "x11_hotkey_grabs.h"
#include "x11_keycode_loans.h"

union _XEvent;

namespace desktop {

class X11GesturePacer;
class XTestOutput;

class X11DesktopServices final : public LinuxDesktopServices {
 public:
  // Takes the connection over.
  explicit X11DesktopServices(DisplayConnection display);
  ~X11DesktopServices() override;
  X11DesktopServices(const X11DesktopServices&) = delete;
  X11DesktopServices& operator=(const X11DesktopServices&) = delete;

  [[nodiscard]] ScreenPoint cursorPosition() override;
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;
  [[nodiscard]] bool gestureIdle() override;
  // After each handler: nothing of it waits in Xlib's buffer, and a cursor
  // read sent ahead is not kept past it.
  void afterHandler() override;

 private:
  // Handles every event the connection holds, then settles raw presses and
  // follows keyboard map and device changes, until nothing is left.
  void drainEvents();
  void handleQueuedEvents();
  void handleEvent(_XEvent& event);
  // Where a hotkey's press found the pointer, on this program's screen: the
  // gesture's click needs no read of its own.
  struct PressPointer {
    std::int32_t x, y;
    unsigned long topLevel;
  };
  // A press a device grab delivered: a hotkey's, or a key pressed on that
  // device before the grab was let go.
  void onDevicePress(int device, unsigned keycode, unsigned state, unsigned long time,
                     std::optional<PressPointer> pointer);
  // Ends the device grab that delivered a hotkey's press.
  void endDeviceGrab(int device);
  // Whether every gesture key sent has been handled by the server, with
  // whatever a device grab took of them read: a reply or an event that the
  // server sent after them has been read.
  [[nodiscard]] bool keysSettled() const;
  // Before a click: keys sent since the last round trip that a device grab
  // took go on first.
  void settleKeysBeforeClick();
  // A press one of the grabs took, the grab already let go.
  void onGrabbedPress(unsigned keycode, unsigned state, unsigned long time,
                      std::optional<PressPointer> pointer = std::nullopt);
  void onRawPress(unsigned keycode, unsigned long time);
  // Raw presses with no grabbed press from the same key press behind them: the
  // passive grab did not fire (another client holds the keyboard, or other
  // modifiers are down). After a round trip every grabbed press of theirs is
  // in; those still alone are hotkeys when the modifiers match.
  void settleRawPresses();
  void deliver(HotkeyId id);

  DisplayConnection display_;
  XErrorLog errors_{"the desktop's connection"};
  XlibErrorsTo errorRoute_;  // Xlib's errors of display_ to errors_
  unsigned long root_ = 0;
  int xinputOpcode_ = -1;  // -1: no raw key events from this server
  X11HotkeyGrabs grabs_;
  bool keymapChanged_ = false;
  bool devicesChanged_ = false;
  unsigned long lastKeySerial_ = 0;  // the request of the last gesture key sent
  struct HeldPress {
    int device;
    unsigned keycode, state;
    unsigned long time;
  };
  std::vector<HeldPress> heldPresses_;  // hotkey presses read before a click, delivered after it
  PressPairing presses_;
  KeycodeLoans loans_;
  std::optional<ScreenPoint> pointerRead_;  // what cursorPosition() said in this handler
  std::unique_ptr<XTestOutput> output_;     // XTest on this connection
  std::unique_ptr<X11GesturePacer> pacer_;  // when each of the gesture's events goes out
};

}  // namespace desktop
