// The one interface through which the macro touches the desktop: global
// hotkeys, the repeat timer's clock, the cursor and synthetic input.
//
// Threads: a platform serves its desktop on one thread, the one its events
// arrive on (Windows: the UI thread; Linux: the desktop's own thread). Every
// call here comes from that thread, and the events the desktop raises (a
// label's feedback, a timer's periodic event) run on it, one at a time.
#pragma once

#include <cstdint>

namespace desktop {

using HotkeyId = std::int32_t;        // 33001, 33002, ... ; 0 means registration failed
using VirtualKey = std::int32_t;      // Win32 virtual-key code
using ModifierCode = std::int32_t;    // 0 none, 1 Ctrl, 2 Shift, 4 Alt and their sums
using NativeHandle = std::uintptr_t;  // a platform window handle, opaque to the macro

inline constexpr VirtualKey kVkReturn = 0x0D;
inline constexpr VirtualKey kVkUp = 0x26;
inline constexpr VirtualKey kVkRight = 0x27;
inline constexpr VirtualKey kVkF1 = 0x70;
inline constexpr VirtualKey kVkF2 = 0x71;
inline constexpr VirtualKey kVkF5 = 0x74;

// Modifier flags as RegisterHotKey takes them; every platform maps these.
using ModifierFlags = std::uint32_t;
inline constexpr ModifierFlags kModAlt = 0x1;
inline constexpr ModifierFlags kModControl = 0x2;
inline constexpr ModifierFlags kModShift = 0x4;
inline constexpr ModifierFlags kModWin = 0x8;

inline constexpr HotkeyId kFirstHotkeyId = 33001;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A label whose feedback event a hotkey raises, on the desktop's thread.
class FeedbackTarget {
 public:
  virtual void raiseFeedback(HotkeyId id, std::int32_t extra) = 0;

 protected:
  ~FeedbackTarget() = default;
};

// A timer control: the window its clock runs on, and its periodic event,
// raised on the desktop's thread.
class TimerControl {
 public:
  [[nodiscard]] virtual NativeHandle timerWindow() const = 0;
  virtual void raisePeriodic() = 0;

 protected:
  ~TimerControl() = default;
};

// Code 1, 2, 4 and the sums 3, 5, 6 become Ctrl, Shift, Alt flags; any other
// code is taken as flags already.
[[nodiscard]] ModifierFlags translateModifierCode(ModifierCode code);

class DesktopServices {
 public:
  DesktopServices() = default;
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;
  virtual ~DesktopServices() = default;

  // Issues the next id (also when the registration fails), makes receiverLabel
  // the receiver of every hotkey, and registers the key. Returns the id, or 0.
  HotkeyId registerHotkey(NativeHandle ownerWindow, FeedbackTarget& receiverLabel,
                          ModifierCode modifierCode, VirtualKey virtualKey);

  // Starts the timer's clock: its periodic event is raised every periodMs (> 0).
  virtual void startClock(TimerControl& timer, std::int32_t periodMs) = 0;
  virtual void stopClock(TimerControl& timer) = 0;

  [[nodiscard]] virtual ScreenPoint cursorPosition() = 0;
  // Places the cursor at (x, y), then presses and releases the right button there.
  virtual void rightClickAt(std::int32_t x, std::int32_t y) = 0;
  // Presses and releases one key, nothing in between.
  virtual void pressKey(VirtualKey virtualKey) = 0;

 protected:
  // The platform's registration of one global hotkey; false when it failed.
  virtual bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                          VirtualKey virtualKey) = 0;

  // Called by the platform for every hotkey event: raises the receiver's
  // feedback event with (id, 0) when id is one that was issued.
  void deliverHotkey(HotkeyId id);

 private:
  HotkeyId nextId_ = kFirstHotkeyId;
  FeedbackTarget* receiver_ = nullptr;
};

}  // namespace desktop
