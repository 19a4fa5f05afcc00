// The hotkeys as key grabs on the root window, one for every mix of the lock
// keys (Caps, Num and Scroll Lock), so that a hotkey fires whichever locks
// are on: a core passive grab, which holds the key for this program, and
// with XInput2 the same grab on each keyboard device attached to the core
// keyboard, which takes the presses first. The grabs follow the keyboard map
// (a key that moves to another keycode, or comes onto the map, is grabbed
// again) and the device hierarchy.
#pragma once

#include <optional>
#include <vector>

#include "desktop_services.h"

struct _XDisplay;

namespace desktop {

class X11HotkeyGrabs {
 public:
  // Reads the lock keys' modifier bits; onDevices: the server has XInput
  // 2.1, and the device hierarchy is followed from now on.
  X11HotkeyGrabs(_XDisplay* display, unsigned long root, bool onDevices);

  // Grabs the key of `keysym` with `modifiers` down; false when another
  // client holds it. A key missing from the keyboard map is still taken: it
  // is grabbed when a map change brings it.
  bool add(HotkeyId id, ModifierFlags modifiers, unsigned long keysym);

  // After the keyboard map changed: the lock masks from the modifier map,
  // then the grabs of every hotkey whose keycode or lock masks moved. True
  // when one moved.
  bool followKeymap();
  // The keyboard devices attached to the core keyboard, after a change of
  // the device hierarchy: the grabs follow them.
  void followDevices();

  // The hotkey a press of `keycode` with the modifier `state` is.
  [[nodiscard]] std::optional<HotkeyId> hotkeyAt(unsigned keycode, unsigned state) const;
  [[nodiscard]] bool isHotkeyPress(unsigned keycode, unsigned state) const {
    return hotkeyAt(keycode, state).has_value();
  }
  // Whether `keycode` is a hotkey's, whatever modifiers are down.
  [[nodiscard]] bool isHotkeyKey(unsigned keycode) const;

 private:
  enum class GrabResult { Taken, HeldElsewhere, NotOnKeyboard };

  struct Hotkey {
    HotkeyId id;
    unsigned modifiers;              // the X modifier mask that must be down, locks aside
    unsigned long keysym;            // what the key is; its keycode follows the keyboard map
    unsigned keycode = 0;            // 0 while the key is not grabbed
    std::optional<GrabResult> last;  // what the latest attempt gave, to say a change once
  };

  void readLockModifiers();
  GrabResult takeGrab(Hotkey& hotkey);
  void report(Hotkey& hotkey, GrabResult result);
  // The hotkey's grabs on keyboard devices, every lock variant: taken on
  // `devices`, or given back for the keycode and the lock masks it had.
  void grabOnDevices(const Hotkey& hotkey, const std::vector<int>& devices);
  void ungrabOnDevices(const Hotkey& hotkey, const std::vector<unsigned>& locks,
                       const std::vector<int>& devices);

  _XDisplay* display_;
  unsigned long root_;
  bool onDevices_;
  std::vector<unsigned> lockCombinations_;  // every mix of Caps, Num and Scroll Lock
  unsigned hotkeyModifierMask_ = 0;         // the modifiers a hotkey must match exactly
  std::vector<Hotkey> hotkeys_;
  std::vector<int> keyboardDevices_;  // the slave keyboards the hotkeys are grabbed on
};

}  // namespace desktop
