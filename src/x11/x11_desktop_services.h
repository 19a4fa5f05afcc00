// The desktop on X11: hotkeys are passive key grabs on the root window,
// synthetic input goes through XTest, and the X connection's events and the
// repeat clock run on Qt's event loop, on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop_services.h"

struct _XDisplay;  // Xlib's Display, kept out of this header with its macros
class QSocketNotifier;

namespace desktop {

class TimerFdClock;
class X11GesturePacer;

struct DisplayCloser {
  void operator()(_XDisplay* display) const;
};
using DisplayConnection = std::unique_ptr<_XDisplay, DisplayCloser>;

// The display named by DISPLAY, or null when it cannot be opened.
[[nodiscard]] DisplayConnection openDefaultDisplay();
// The name XOpenDisplay tries: DISPLAY's value, empty when it is not set.
[[nodiscard]] std::string defaultDisplayName();

class X11DesktopServices final : public DesktopServices {
 public:
  // Takes the connection over. Needs a QCoreApplication for the rest of its life.
  explicit X11DesktopServices(DisplayConnection display);
  ~X11DesktopServices() override;

  void startClock(TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(TimerControl& timer) override;
  [[nodiscard]] ScreenPoint cursorPosition() override;
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  struct HotkeyGrab {
    unsigned keycode;
    unsigned modifiers;
    HotkeyId id;
  };

  // Handles every event the connection holds, in Xlib's queue or the socket.
  void drainEvents();
  void onKeyPress(unsigned keycode, unsigned state);
  // After a clock tick: sends what Xlib has buffered, then handles the events
  // that the gesture's round trips pulled into Xlib's queue.
  void afterTick();

  DisplayConnection display_;
  unsigned long root_ = 0;
  bool hasXTest_ = false;
  std::vector<unsigned> lockCombinations_;  // every mix of Caps, Num and Scroll Lock
  unsigned hotkeyModifierMask_ = 0;         // the modifiers a hotkey must match exactly
  std::vector<HotkeyGrab> grabs_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<TimerControl*, std::unique_ptr<TimerFdClock>> clocks_;
  std::unique_ptr<X11GesturePacer> pacer_;  // when each of the gesture's events goes out
};

}  // namespace desktop
