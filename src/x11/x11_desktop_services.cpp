#include "x11_desktop_services.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>

#include "timer_fd_clock.h"
#include "warning.h"
#include "x11_gesture_pacer.h"
#include "x11_keysyms.h"

namespace desktop {
namespace {

constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// How long a keycode lent to a gesture key stays lent after the gesture.
constexpr std::chrono::seconds kKeycodeLoan{1};

// How many presses handled from one report alone (raw or grabbed) are
// remembered, so that the other report of the same key press, coming late,
// is not handled twice.
constexpr std::size_t kPressMemory = 16;

template <class Press>
void remember(std::deque<Press>& presses, const Press& press) {
  presses.push_back(press);
  if (presses.size() > kPressMemory) presses.pop_front();
}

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

std::string keyName(unsigned long keysym) {
  const char* const name = XKeysymToString(keysym);
  return name != nullptr ? name : "a hotkey";
}

// The opcode of XInput 2.1 or later, whose raw events reach every client that
// asks for them whatever grab is active; -1 without it.
int rawKeyEventsOpcode(Display* display) {
  int opcode = 0, eventBase = 0, errorBase = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) return -1;
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success) return -1;
  if (major < 2 || (major == 2 && minor < 1)) return -1;
  return opcode;
}

// Raw key presses on the root: how a hotkey is seen while another client
// holds the keyboard.
void selectRawKeyPresses(Display* display, Window root, bool on) {
  unsigned char bits[XIMaskLen(XI_RawKeyPress)] = {};
  if (on) XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, root, &mask, 1);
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

// The gesture's events through XTest, behind whatever this connection sent
// before (the hotkey's ungrab): warp, then the button; the keys.
class XTestOutput final : public GestureOutput {
 public:
  // beforeClick runs ahead of each click, keysSent after each key.
  XTestOutput(Display* display, Window root, bool hasXTest, bool rawKeyPresses,
              std::function<void()> beforeClick, std::function<void()> keySent)
      : display_(display),
        root_(root),
        hasXTest_(hasXTest),
        rawKeyPresses_(rawKeyPresses),
        beforeClick_(std::move(beforeClick)),
        keySent_(std::move(keySent)) {}

  void rightClick(std::int32_t x, std::int32_t y) override {
    beforeClick_();
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
    if (!hasXTest_) return;
    XTestFakeButtonEvent(display_, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display_, Button3, False, CurrentTime);
  }
  void key(std::uint8_t keycode) override {
    if (!hasXTest_) return;
    // The gesture's own keys are no hotkeys: their raw presses, unselected
    // around them (the server takes the run of requests in one go), do not
    // wake this thread.
    if (rawKeyPresses_ && !keysUnwatched_) selectRawKeyPresses(display_, root_, false);
    keysUnwatched_ = rawKeyPresses_;
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    keySent_();
  }
  void flush() override {
    if (keysUnwatched_) selectRawKeyPresses(display_, root_, true);
    keysUnwatched_ = false;
    XFlush(display_);
  }

 private:
  Display* display_;
  Window root_;
  bool hasXTest_;
  bool rawKeyPresses_;
  bool keysUnwatched_ = false;
  std::function<void()> beforeClick_;
  std::function<void()> keySent_;
};

// A key press that a device grab of this program delivered.
Bool isDevicePress(Display* /*display*/, XEvent* event, XPointer opcode) {
  return static_cast<Bool>(event->type == GenericEvent &&
                           event->xcookie.extension == *reinterpret_cast<int*>(opcode) &&
                           event->xcookie.evtype == XI_KeyPress);
}

}  // namespace

void DisplayCloser::operator()(_XDisplay* display) const { XCloseDisplay(display); }

DisplayConnection openDefaultDisplay() {
  // Two threads use Xlib, Qt's and the desktop's, each on its own connection;
  // this must come before any other call into Xlib.
  XInitThreads();
  return DisplayConnection(XOpenDisplay(nullptr));
}

std::string defaultDisplayName() { return XDisplayName(nullptr); }

bool hasSyntheticInput(_XDisplay* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != False;
}

X11DesktopServices::X11DesktopServices(DisplayConnection display)
    : display_(std::move(display)), errorRoute_(display_.get(), errors_) {
  Display* const d = display_.get();
  root_ = DefaultRootWindow(d);
  hasXTest_ = hasSyntheticInput(d);
  readLockModifiers();

  xinputOpcode_ = rawKeyEventsOpcode(d);
  if (xinputOpcode_ >= 0) {
    selectRawKeyPresses(d, root_, true);
    selectHierarchyChanges(d, root_);
    keyboardDevices_ = keyboardDevices(d).attached;
  } else {
    warn(
        "the X server has no XInput 2.1: F1, F2 and F5 do nothing while another program "
        "holds the keyboard");
  }
  output_ = std::make_unique<XTestOutput>(
      d, root_, hasXTest_, xinputOpcode_ >= 0, [this] { settleKeysBeforeClick(); },
      [this] { keysUnsettled_ = true; });
  pacer_ = std::make_unique<X11GesturePacer>(DisplayString(d), *output_);

  loop_.watch(ConnectionNumber(d), [this] { drainEvents(); });
  // The pacer's connection is read whenever it holds something, gesture or
  // not, so that nothing it selects piles up in the server.
  if (const int pacerFd = pacer_->fd(); pacerFd >= 0) {
    loop_.watch(pacerFd, [this, pacerFd] {
      if (!pacer_->onReadable()) loop_.unwatch(pacerFd);
    });
  }
  // Round trips in the handlers leave events in Xlib's queue, where a wait on
  // the socket cannot see them; and what the handlers asked for may still sit
  // in Xlib's buffer. drainEvents flushes, reads and handles until nothing is
  // left, so the thread only waits with nothing pending. Then the gesture's
  // events go out as far as the pacer lets them, and the wait lasts until
  // its next one is due.
  loop_.setBeforeWait([this]() -> std::optional<ServiceLoop::Clock::time_point> {
    drainEvents();
    auto until = pacer_->advance();
    // Between gestures, so that the next click seldom needs the round trip.
    if (pacer_->idle()) settleKeysBeforeClick();
    if (const auto giveBack = giveBackLentKeycodesWhenDue()) {
      until = until ? std::min(*until, *giveBack) : *giveBack;
    }
    // Read while sending; and a hotkey held back by a click is delivered now.
    if (XQLength(display_.get()) > 0 || !heldPresses_.empty()) return ServiceLoop::Clock::now();
    return until;
  });
}

X11DesktopServices::~X11DesktopServices() { loop_.stop(); }

void X11DesktopServices::serve() { loop_.start(); }

void X11DesktopServices::stopServing() { loop_.stop(); }

void X11DesktopServices::call(const std::function<void()>& work) {
  loop_.call([this, &work] {
    work();
    afterHandler();
  });
}

void X11DesktopServices::startClock(TimerControl& timer, std::int32_t periodMs) {
  auto& clock = clocks_[&timer];
  if (!clock) {
    clock = std::make_unique<TimerFdClock>([this, &timer] {
      timer.raisePeriodic();
      afterHandler();
    });
    // A tick waits for the gesture under way: ticks that fall due meanwhile
    // add up to one, as the timerfd counts them.
    if (clock->fd() >= 0) {
      loop_.watch(
          clock->fd(), [clock = clock.get()] { clock->onReadable(); },
          [this] { return pacer_->idle(); });
    }
  }
  clock->start(periodMs);
}

void X11DesktopServices::stopClock(TimerControl& timer) {
  if (const auto found = clocks_.find(&timer); found != clocks_.end()) found->second->stop();
}

ScreenPoint X11DesktopServices::cursorPosition() {
  if (const auto point = pacer_->cursorPosition()) return {point->first, point->second};
  // A server without XInput 2.1: no pacer connection.
  Window rootReturn = None, child = None;
  int x = 0, y = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  XQueryPointer(display_.get(), root_, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask);
  return {x, y};
}

void X11DesktopServices::rightClickAt(std::int32_t x, std::int32_t y) { pacer_->rightClick(x, y); }

void X11DesktopServices::pressKey(VirtualKey virtualKey) {
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  const unsigned keycode = keysym == NoSymbol ? 0 : keycodeToSend(keysym);
  if (keycode == 0) return;
  pacer_->key(static_cast<std::uint8_t>(keycode), keysym == XK_Return);
}

unsigned X11DesktopServices::keycodeToSend(unsigned long keysym) {
  Display* const d = display_.get();
  if (const KeyCode mapped = XKeysymToKeycode(d, keysym); mapped != 0) return mapped;
  for (const LentKeycode& lent : lentKeycodes_) {
    if (lent.keysym == keysym) return lent.keycode;  // lent for this gesture already
  }
  // Not on the keyboard map: a keycode with nothing on it is lent to the
  // keysym until the gesture is out, as xdotool does. The change reaches the
  // target before the key, on this connection.
  const unsigned spare = spareKeycode();
  if (spare == 0) {
    if (saidUnmapped_.insert(keysym).second) {
      warn(keyName(keysym) +
           " is not on the keyboard map and no keycode is free to lend it: the gesture goes "
           "without it");
    }
    return 0;
  }
  KeySym lent = keysym;
  XChangeKeyboardMapping(d, static_cast<int>(spare), 1, &lent, 1);
  lentKeycodes_.push_back({spare, keysym});
  return spare;
}

unsigned X11DesktopServices::spareKeycode() {
  Display* const d = display_.get();
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(d, &low, &high);
  KeySym* const map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
  if (map == nullptr) return 0;
  unsigned spare = 0;
  for (int code = high; code >= low && spare == 0; --code) {
    const KeySym* const syms = map + static_cast<std::ptrdiff_t>(code - low) * perCode;
    const bool empty = std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; });
    const bool lent = std::ranges::any_of(
        lentKeycodes_, [code](const LentKeycode& l) { return l.keycode == unsigned(code); });
    if (empty && !lent) spare = static_cast<unsigned>(code);
  }
  XFree(map);
  return spare;
}

std::optional<ServiceLoop::Clock::time_point> X11DesktopServices::giveBackLentKeycodesWhenDue() {
  if (lentKeycodes_.empty()) return std::nullopt;
  if (!pacer_->idle()) {
    lentUntil_.reset();
    return std::nullopt;
  }
  // A client reads a changed map when it next needs it, which may be after
  // the key: the keycodes stay lent for a while after the gesture.
  const auto now = ServiceLoop::Clock::now();
  if (!lentUntil_) lentUntil_ = now + kKeycodeLoan;
  if (now < *lentUntil_) return lentUntil_;
  for (const LentKeycode& lent : lentKeycodes_) {
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(display_.get(), static_cast<int>(lent.keycode), 1, &nothing, 1);
  }
  XFlush(display_.get());
  lentKeycodes_.clear();
  lentUntil_.reset();
  return std::nullopt;
}

void X11DesktopServices::afterHandler() {
  pacer_->forgetCursorRead();
  XFlush(display_.get());  // what the handler sent goes out now, not at the next round trip
}

bool X11DesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                    ModifierFlags modifiers, VirtualKey virtualKey) {
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  if (keysym == NoSymbol) return false;
  Hotkey hotkey{id, xModifiersOf(modifiers), keysym, 0, std::nullopt};
  const GrabResult result = takeGrab(hotkey);
  report(hotkey, result);
  // A key missing from the keyboard map is still this program's hotkey: it
  // is grabbed when a map change brings the key.
  if (result == GrabResult::HeldElsewhere) return false;
  hotkeys_.push_back(hotkey);
  return true;
}

void X11DesktopServices::readLockModifiers() {
  Display* const d = display_.get();
  unsigned locks = LockMask;
  if (XModifierKeymap* const map = XGetModifierMapping(d)) {
    locks |= modifierMaskOf(d, *map, XK_Num_Lock) | modifierMaskOf(d, *map, XK_Scroll_Lock);
    XFreeModifiermap(map);
  }
  lockCombinations_ = combinationsOf(locks);
  hotkeyModifierMask_ = kAllModifiers & ~locks;
}

X11DesktopServices::GrabResult X11DesktopServices::takeGrab(Hotkey& hotkey) {
  Display* const d = display_.get();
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

void X11DesktopServices::grabOnDevices(const Hotkey& hotkey, const std::vector<int>& devices) {
  // A press on a keyboard device that one of these grabs takes floats that
  // device off the core keyboard until the grab ends: the core keyboard and
  // the pointer stay free, so another client that grabs them at that moment
  // (Tk posting its popup menu) still gets them. The grab ends as soon as
  // the press is read; the release then goes to the core keyboard, which
  // drops it, as it never saw the press. A variant another client holds on
  // a device is left to the core grab.
  if (hotkey.keycode == 0 || xinputOpcode_ < 0) return;
  unsigned char bits[XIMaskLen(XI_KeyPress)] = {};
  XISetMask(bits, XI_KeyPress);
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  for (const int device : devices) {
    // The server writes each variant's outcome into it.
    std::vector<XIGrabModifiers> variants = grabVariants(hotkey.modifiers, lockCombinations_);
    XIGrabKeycode(display_.get(), device, static_cast<int>(hotkey.keycode), root_, XIGrabModeAsync,
                  XIGrabModeAsync, False, &mask, static_cast<int>(variants.size()),
                  variants.data());
  }
}

void X11DesktopServices::ungrabOnDevices(const Hotkey& hotkey, const std::vector<unsigned>& locks,
                                         const std::vector<int>& devices) {
  if (hotkey.keycode == 0 || xinputOpcode_ < 0) return;
  std::vector<XIGrabModifiers> variants = grabVariants(hotkey.modifiers, locks);
  for (const int device : devices) {
    XIUngrabKeycode(display_.get(), device, static_cast<int>(hotkey.keycode), root_,
                    static_cast<int>(variants.size()), variants.data());
  }
}

void X11DesktopServices::followKeyboardDevices() {
  const KeyboardDevices now = keyboardDevices(display_.get());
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

void X11DesktopServices::report(Hotkey& hotkey, GrabResult result) {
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

void X11DesktopServices::takeGrabsAgain() {
  Display* const d = display_.get();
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
  // Presses seen before the change carry keycodes of the old map.
  if (moved) unpairedRawPresses_.clear();
}

void X11DesktopServices::drainEvents() {
  for (;;) {
    handleQueuedEvents();
    if (keymapChanged_) {
      keymapChanged_ = false;
      takeGrabsAgain();
      continue;
    }
    if (devicesChanged_) {
      devicesChanged_ = false;
      followKeyboardDevices();
      continue;
    }
    if (unpairedRawPresses_.empty()) return;
    settleRawPresses();
  }
}

void X11DesktopServices::handleQueuedEvents() {
  for (const HeldPress& held : std::exchange(heldPresses_, {})) {
    onGrabbedPress(held.keycode, held.state, held.time);
  }
  Display* const d = display_.get();
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    handleEvent(event);
  }
}

void X11DesktopServices::handleEvent(XEvent& event) {
  Display* const d = display_.get();
  switch (event.type) {
    case KeyPress:
      // The core grab fired and froze the keyboard; what comes next goes
      // on to the focused window once the grab is gone, which is now.
      XUngrabKeyboard(d, CurrentTime);
      XFlush(d);
      onGrabbedPress(event.xkey.keycode, event.xkey.state, event.xkey.time);
      return;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      // Several of these come in a burst; the grabs follow once it is read.
      if (event.xmapping.request != MappingPointer) {
        keymapChanged_ = true;
        saidUnmapped_.clear();  // a key missing from the new map is said again
      }
      return;
    case GenericEvent:
      if (event.xcookie.extension == xinputOpcode_ && XGetEventData(d, &event.xcookie)) {
        if (event.xcookie.evtype == XI_RawKeyPress) {
          const auto* const raw = static_cast<const XIRawEvent*>(event.xcookie.data);
          onRawPress(static_cast<unsigned>(raw->detail), raw->time);
        } else if (event.xcookie.evtype == XI_KeyPress) {
          const auto* const press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
          onDevicePress(press->deviceid, static_cast<unsigned>(press->detail),
                        static_cast<unsigned>(press->mods.effective), press->time);
        } else if (event.xcookie.evtype == XI_HierarchyChanged) {
          devicesChanged_ = true;  // a burst comes at once; the grabs follow once it is read
        }
        XFreeEventData(d, &event.xcookie);
      }
      return;
    default:
      return;
  }
}

void X11DesktopServices::onDevicePress(int device, unsigned keycode, unsigned state,
                                       unsigned long time) {
  if (!isHotkeyPress(keycode, state)) {
    // Pressed on a device while a hotkey's press held it: the key was meant
    // for the focused window, and goes there now. The gesture's own keys
    // are among these when the hotkey came through XTest as they do.
    output_->key(static_cast<std::uint8_t>(keycode));
    output_->flush();
    return;
  }
  endDeviceGrab(device);
  onGrabbedPress(keycode, state, time);
}

void X11DesktopServices::endDeviceGrab(int device) {
  // Only a device grab delivers these: it ends now, and the device goes
  // back to the core keyboard. After the round trip, whatever keys this
  // program sent before the ungrab and the grab took are in the queue, to go
  // on to the focused window ahead of anything sent later.
  XIUngrabDevice(display_.get(), device, CurrentTime);
  if (std::exchange(keysUnsettled_, false)) {
    XSync(display_.get(), False);
  } else {
    XFlush(display_.get());
  }
}

void X11DesktopServices::settleKeysBeforeClick() {
  // The pointer is not held by a device grab: a click sent after keys that a
  // hotkey's grab took (the hotkey and the keys came through one device, as
  // XTest's) would reach the window before them. Once the server has
  // handled those keys, the grab's presses are read and the keys go on
  // first; the hotkey itself waits for the next pass.
  if (!std::exchange(keysUnsettled_, false)) return;
  Display* const d = display_.get();
  XSync(d, False);
  XEvent event;
  while (XCheckIfEvent(d, &event, isDevicePress, reinterpret_cast<XPointer>(&xinputOpcode_))) {
    if (!XGetEventData(d, &event.xcookie)) continue;
    const auto* const press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
    const HeldPress held{press->deviceid, static_cast<unsigned>(press->detail),
                         static_cast<unsigned>(press->mods.effective), press->time};
    XFreeEventData(d, &event.xcookie);
    if (isHotkeyPress(held.keycode, held.state)) {
      endDeviceGrab(held.device);
      XSync(d, False);  // keys sent before the ungrab: in the queue for this loop
      heldPresses_.push_back(held);
    } else {
      onDevicePress(held.device, held.keycode, held.state, held.time);
    }
  }
}

bool X11DesktopServices::isHotkeyPress(unsigned keycode, unsigned state) const {
  return std::ranges::any_of(hotkeys_, [this, keycode, state](const Hotkey& hotkey) {
    return hotkey.keycode == keycode && (state & hotkeyModifierMask_) == hotkey.modifiers;
  });
}

void X11DesktopServices::onGrabbedPress(unsigned keycode, unsigned state, unsigned long time) {
  const auto samePress = [keycode, time](const RawPress& raw) {
    return raw.keycode == keycode && raw.time == time;
  };
  // Its raw event came first and waits for it; or, when this press was held
  // back, the raw event alone has been handled already; or this press was
  // read ahead of a click, before its raw event.
  if (const auto raw = std::ranges::find_if(unpairedRawPresses_, samePress);
      raw != unpairedRawPresses_.end()) {
    unpairedRawPresses_.erase(raw);
  } else if (std::ranges::any_of(deliveredRawPresses_, samePress)) {
    return;
  } else {
    remember(grabbedAheadOfRaw_, RawPress{keycode, time});
  }
  for (const Hotkey& hotkey : hotkeys_) {
    if (hotkey.keycode == keycode && (state & hotkeyModifierMask_) == hotkey.modifiers) {
      deliver(hotkey.id);
      return;
    }
  }
}

void X11DesktopServices::onRawPress(unsigned keycode, unsigned long time) {
  const auto grabbed = std::ranges::find_if(grabbedAheadOfRaw_, [keycode, time](const RawPress& p) {
    return p.keycode == keycode && p.time == time;
  });
  if (grabbed != grabbedAheadOfRaw_.end()) {
    grabbedAheadOfRaw_.erase(grabbed);
    return;
  }
  if (std::ranges::any_of(hotkeys_, [keycode](const Hotkey& h) { return h.keycode == keycode; })) {
    unpairedRawPresses_.push_back({keycode, time});
  }
}

void X11DesktopServices::settleRawPresses() {
  // A grabbed press is delivered with its raw event, in the same pass of the
  // server over the key press; the reply to this request comes after both.
  XkbStateRec state{};
  const unsigned modifiers =
      XkbGetState(display_.get(), XkbUseCoreKbd, &state) == Success ? state.mods : 0;
  handleQueuedEvents();
  const std::vector<RawPress> alone = std::exchange(unpairedRawPresses_, {});
  for (const RawPress& raw : alone) {
    for (const Hotkey& hotkey : hotkeys_) {
      if (hotkey.keycode == raw.keycode && (modifiers & hotkeyModifierMask_) == hotkey.modifiers) {
        remember(deliveredRawPresses_, raw);
        deliver(hotkey.id);
        break;
      }
    }
  }
}

void X11DesktopServices::deliver(HotkeyId id) {
  deliverHotkey(id);
  afterHandler();
}

}  // namespace desktop
