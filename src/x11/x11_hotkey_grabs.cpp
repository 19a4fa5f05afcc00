#include "x11_hotkey_grabs.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "warning.h"
#include "x11_keysyms.h"

namespace desktop {
namespace {

constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The modifier bit a key is mapped to, found from the modifier mapping, as
// NumLock and ScrollLock sit on different bits on different servers.
unsigned modifierMaskOf(Display* display, const XModifierKeymap& map, KeySym keysym) {
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map.max_keypermod; ++k) {
      if (map.modifiermap[modifier * map.max_keypermod + k] == keycode) mask |= 1u << modifier;
    }
  }
  return mask;
}

// All subsets of the lock masks, the empty one first, without repeats.
std::vector<unsigned> combinationsOf(unsigned locks) {
  std::vector<unsigned> bits;
  for (unsigned bit = 1; bit <= locks; bit <<= 1) {
    if (locks & bit) bits.push_back(bit);
  }
  std::vector<unsigned> combinations;
  for (unsigned subset = 0; subset < (1u << bits.size()); ++subset) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if (subset & (1u << i)) mask |= bits[i];
    }
    combinations.push_back(mask);
  }
  return combinations;
}

unsigned xModifiersOf(ModifierFlags flags) {
  unsigned mask = 0;
  if (flags & kModControl) mask |= ControlMask;
  if (flags & kModShift) mask |= ShiftMask;
  if (flags & kModAlt) mask |= Mod1Mask;
  if (flags & kModWin) mask |= Mod4Mask;
  return mask;
}

// Which keyboard devices report presses through the core keyboard (the
// slaves attached to it), and which devices there are at all, in order.
struct KeyboardDevices {
  std::vector<int> attached;
  std::vector<int> existing;
};

KeyboardDevices keyboardDevices(Display* display) {
  KeyboardDevices found;
  int count = 0;
  XIDeviceInfo* const devices = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    found.existing.push_back(devices[i].deviceid);
    if (devices[i].use == XISlaveKeyboard && devices[i].enabled) {
      found.attached.push_back(devices[i].deviceid);
    }
  }
  if (devices != nullptr) XIFreeDeviceInfo(devices);
  std::ranges::sort(found.attached);
  std::ranges::sort(found.existing);
  return found;
}

// A key grab's modifier variants for XInput2: the modifiers with each mix of locks.
std::vector<XIGrabModifiers> grabVariants(unsigned modifiers, const std::vector<unsigned>& locks) {
  std::vector<XIGrabModifiers> variants;
  variants.reserve(locks.size());
  for (const unsigned lock : locks) variants.push_back({static_cast<int>(modifiers | lock), 0});
  return variants;
}

// Devices added, removed, attached or detached: the device grabs follow.
void selectHierarchyChanges(Display* display, Window root) {
  unsigned char bits[XIMaskLen(XI_HierarchyChanged)] = {};
  XISetMask(bits, XI_HierarchyChanged);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, root, &mask, 1);
}

}  // namespace

X11HotkeyGrabs::X11HotkeyGrabs(_XDisplay* display, unsigned long root, bool onDevices)
    : display_(display), root_(root), onDevices_(onDevices) {
  readLockModifiers();
  if (!onDevices_) return;
  selectHierarchyChanges(display_, root_);
  keyboardDevices_ = keyboardDevices(display_).attached;
}

bool X11HotkeyGrabs::add(HotkeyId id, ModifierFlags modifiers, unsigned long keysym) {
  Hotkey hotkey{id, xModifiersOf(modifiers), keysym, 0, std::nullopt};
  const GrabResult result = takeGrab(hotkey);
  report(hotkey, result);
  if (result == GrabResult::HeldElsewhere) return false;
  hotkeys_.push_back(hotkey);
  return true;
}

std::optional<HotkeyId> X11HotkeyGrabs::hotkeyAt(unsigned keycode, unsigned state) const {
  for (const Hotkey& hotkey : hotkeys_) {
    if (hotkey.keycode == keycode && (state & hotkeyModifierMask_) == hotkey.modifiers) {
      return hotkey.id;
    }
  }
  return std::nullopt;
}

bool X11HotkeyGrabs::isHotkeyKey(unsigned keycode) const {
  return std::ranges::any_of(hotkeys_, [keycode](const Hotkey& h) { return h.keycode == keycode; });
}

void X11HotkeyGrabs::readLockModifiers() {
  Display* const d = display_;
  unsigned locks = LockMask;
  if (XModifierKeymap* const map = XGetModifierMapping(d)) {
    locks |= modifierMaskOf(d, *map, XK_Num_Lock) | modifierMaskOf(d, *map, XK_Scroll_Lock);
    XFreeModifiermap(map);
  }
  lockCombinations_ = combinationsOf(locks);
  hotkeyModifierMask_ = kAllModifiers & ~locks;
}

X11HotkeyGrabs::GrabResult X11HotkeyGrabs::takeGrab(Hotkey& hotkey) {
  Display* const d = display_;
  hotkey.keycode = 0;
  const KeyCode keycode = XKeysymToKeycode(d, hotkey.keysym);
  if (keycode == 0) return GrabResult::NotOnKeyboard;

  // Checked requests: a key another client holds answers BadAccess, and
  // which of the lock variants failed is known for each one. This core grab
  // holds the key for this program; the grabs on the keyboard devices
  // (grabOnDevices) take its presses first. Should this one fire, the
  // keyboard and the pointer freeze while it is active: what comes before
  // this program releases it waits in the server and then goes on as it
  // came, keys to the focused window. With the pointer left running, a
  // tick's click could overtake the keys of the gesture before it.
  xcb_connection_t* const connection = XGetXCBConnection(d);
  std::vector<std::pair<unsigned, xcb_void_cookie_t>> requests;
  for (const unsigned locks : lockCombinations_) {
    const unsigned mask = hotkey.modifiers | locks;
    requests.emplace_back(
        mask, xcb_grab_key_checked(connection, 0, static_cast<xcb_window_t>(root_),
                                   static_cast<std::uint16_t>(mask), keycode, XCB_GRAB_MODE_SYNC,
                                   XCB_GRAB_MODE_SYNC));
  }
  std::vector<unsigned> taken;
  for (const auto& [mask, cookie] : requests) {
    if (xcb_generic_error_t* const error = xcb_request_check(connection, cookie)) {
      std::free(error);
    } else {
      taken.push_back(mask);
    }
  }
  if (taken.size() != requests.size()) {
    // Half a hotkey would fire only with some lock keys on: give it all back.
    for (const unsigned mask : taken) {
      xcb_ungrab_key(connection, keycode, static_cast<xcb_window_t>(root_),
                     static_cast<std::uint16_t>(mask));
    }
    xcb_flush(connection);
    return GrabResult::HeldElsewhere;
  }
  hotkey.keycode = keycode;
  grabOnDevices(hotkey, keyboardDevices_);
  return GrabResult::Taken;
}

void X11HotkeyGrabs::grabOnDevices(const Hotkey& hotkey, const std::vector<int>& devices) {
  // A press on a keyboard device that one of these grabs takes floats that
  // device off the core keyboard until the grab ends: the core keyboard and
  // the pointer stay free, so another client that grabs them at that moment
  // (Tk posting its popup menu) still gets them. The grab ends as soon as
  // the press is read; the release then goes to the core keyboard, which
  // drops it, as it never saw the press. A variant another client holds on
  // a device is left to the core grab.
  if (hotkey.keycode == 0 || !onDevices_) return;
  unsigned char bits[XIMaskLen(XI_KeyPress)] = {};
  XISetMask(bits, XI_KeyPress);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  for (const int device : devices) {
    // The server writes each variant's outcome into it.
    std::vector<XIGrabModifiers> variants = grabVariants(hotkey.modifiers, lockCombinations_);
    XIGrabKeycode(display_, device, static_cast<int>(hotkey.keycode), root_, XIGrabModeAsync,
                  XIGrabModeAsync, False, &mask, static_cast<int>(variants.size()),
                  variants.data());
  }
}

void X11HotkeyGrabs::ungrabOnDevices(const Hotkey& hotkey, const std::vector<unsigned>& locks,
                                     const std::vector<int>& devices) {
  if (hotkey.keycode == 0 || !onDevices_) return;
  std::vector<XIGrabModifiers> variants = grabVariants(hotkey.modifiers, locks);
  for (const int device : devices) {
    XIUngrabKeycode(display_, device, static_cast<int>(hotkey.keycode), root_,
                    static_cast<int>(variants.size()), variants.data());
  }
}

void X11HotkeyGrabs::followDevices() {
  const KeyboardDevices now = keyboardDevices(display_);
  std::vector<int> added, left;
  std::ranges::set_difference(now.attached, keyboardDevices_, std::back_inserter(added));
  std::ranges::set_difference(keyboardDevices_, now.attached, std::back_inserter(left));
  // A device detached from the core keyboard keeps its grabs until they are
  // given back; a removed one took them with it.
  std::erase_if(left,
                [&now](int device) { return !std::ranges::binary_search(now.existing, device); });
  for (const Hotkey& hotkey : hotkeys_) {
    ungrabOnDevices(hotkey, lockCombinations_, left);
    grabOnDevices(hotkey, added);
  }
  keyboardDevices_ = now.attached;
}

void X11HotkeyGrabs::report(Hotkey& hotkey, GrabResult result) {
  if (hotkey.last == result) return;  // said already, or nothing to say
  const bool first = !hotkey.last.has_value();
  hotkey.last = result;
  switch (result) {
    case GrabResult::Taken:
      return;
    case GrabResult::HeldElsewhere:
      warn(keyName(hotkey.keysym) + " cannot be taken: another program holds it");
      return;
    case GrabResult::NotOnKeyboard:
      warn(keyName(hotkey.keysym) + " is not on the keyboard map" +
           (first ? ": it works once the map has it" : " any more"));
      return;
  }
}

bool X11HotkeyGrabs::followKeymap() {
  Display* const d = display_;
  const std::vector<unsigned> grabbedLocks = lockCombinations_;
  readLockModifiers();
  const bool locksMoved = lockCombinations_ != grabbedLocks;
  xcb_connection_t* const connection = XGetXCBConnection(d);
  bool moved = false;
  for (Hotkey& hotkey : hotkeys_) {
    // A change notice often changes nothing of these keys (a client's first
    // key from another device is one): a grab that stands stays, with no gap
    // in which the key would reach the focused window.
    const KeyCode now = XKeysymToKeycode(d, hotkey.keysym);
    if (!locksMoved && hotkey.keycode != 0 && now == hotkey.keycode) continue;
    if (hotkey.keycode != 0) {
      for (const unsigned locks : grabbedLocks) {
        xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(hotkey.keycode),
                       static_cast<xcb_window_t>(root_),
                       static_cast<std::uint16_t>(hotkey.modifiers | locks));
      }
      ungrabOnDevices(hotkey, grabbedLocks, keyboardDevices_);
    }
    report(hotkey, takeGrab(hotkey));
    moved = true;
  }
  return moved;
}

}  // namespace desktop
