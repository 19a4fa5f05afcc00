#include "x11_desktop_services.h"

// Qt first: Xlib's headers define macros (None, Bool, KeyPress...) that clash
// with names in Qt's.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

#include "timer_fd_clock.h"
#include "x11_gesture_pacer.h"
#include "x11_keysyms.h"

namespace desktop {
namespace {

constexpr unsigned kAllModifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The modifier bit a key is mapped to, found from the modifier mapping, as
// NumLock and ScrollLock sit on different bits on different servers.
unsigned modifierMaskOf(Display* display, KeySym keysym) {
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) return 0;
  XModifierKeymap* const map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) mask |= 1u << modifier;
    }
  }
  XFreeModifiermap(map);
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

}  // namespace

void DisplayCloser::operator()(_XDisplay* display) const { XCloseDisplay(display); }

DisplayConnection openDefaultDisplay() { return DisplayConnection(XOpenDisplay(nullptr)); }

std::string defaultDisplayName() { return XDisplayName(nullptr); }

X11DesktopServices::X11DesktopServices(DisplayConnection display) : display_(std::move(display)) {
  Display* const d = display_.get();
  root_ = DefaultRootWindow(d);

  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  hasXTest_ = XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor) != False;
  pacer_ = std::make_unique<X11GesturePacer>(DisplayString(d), [this] {
    XUngrabKeyboard(display_.get(), CurrentTime);
    XFlush(display_.get());
  });

  const unsigned locks =
      LockMask | modifierMaskOf(d, XK_Num_Lock) | modifierMaskOf(d, XK_Scroll_Lock);
  lockCombinations_ = combinationsOf(locks);
  hotkeyModifierMask_ = kAllModifiers & ~locks;

  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { drainEvents(); });
  // Round trips made outside the handlers below may leave events in Xlib's
  // queue, where the socket notifier cannot see them. Flushing alone would not
  // do: Xlib's flush also reads what has come, and a hotkey read then would
  // wait in the queue until some later event woke the loop. drainEvents
  // flushes, reads and handles until nothing is left.
  if (auto* const dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier_.get(),
                     [this] { drainEvents(); });
  }
}

X11DesktopServices::~X11DesktopServices() = default;

void X11DesktopServices::startClock(TimerControl& timer, std::int32_t periodMs) {
  auto& clock = clocks_[&timer];
  if (!clock) {
    clock = std::make_unique<TimerFdClock>([this, &timer] {
      timer.raisePeriodic();
      afterTick();
    });
  }
  clock->start(periodMs);
}

void X11DesktopServices::stopClock(TimerControl& timer) {
  if (const auto found = clocks_.find(&timer); found != clocks_.end()) found->second->stop();
}

ScreenPoint X11DesktopServices::cursorPosition() {
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned buttons = 0;
  XQueryPointer(display_.get(), root_, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
  return {rootX, rootY};
}

void X11DesktopServices::rightClickAt(std::int32_t x, std::int32_t y) {
  Display* const d = display_.get();
  XWarpPointer(d, None, root_, 0, 0, 0, 0, x, y);
  if (!hasXTest_) return;
  pacer_->beforeClick();
  XTestFakeButtonEvent(d, Button3, True, CurrentTime);
  XTestFakeButtonEvent(d, Button3, False, CurrentTime);
  XFlush(d);
  pacer_->afterClick(Button3);
}

void X11DesktopServices::pressKey(VirtualKey virtualKey) {
  Display* const d = display_.get();
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(d, keysym);
  if (keycode == 0 || !hasXTest_) return;
  XTestFakeKeyEvent(d, keycode, True, CurrentTime);
  XTestFakeKeyEvent(d, keycode, False, CurrentTime);
  XFlush(d);
  pacer_->afterKey(keycode, keysym == XK_Return);
}

bool X11DesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                    ModifierFlags modifiers, VirtualKey virtualKey) {
  Display* const d = display_.get();
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(d, keysym);
  if (keycode == 0) return false;
  const unsigned base = xModifiersOf(modifiers);

  // Checked requests: a key another client holds answers BadAccess, and
  // which of the lock variants failed is known for each one.
  xcb_connection_t* const connection = XGetXCBConnection(d);
  std::vector<std::pair<unsigned, xcb_void_cookie_t>> requests;
  for (const unsigned locks : lockCombinations_) {
    const unsigned mask = base | locks;
    requests.emplace_back(
        mask, xcb_grab_key_checked(connection, 0, static_cast<xcb_window_t>(root_),
                                   static_cast<std::uint16_t>(mask), keycode, XCB_GRAB_MODE_ASYNC,
                                   XCB_GRAB_MODE_ASYNC));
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
    return false;
  }
  grabs_.push_back({keycode, base, id});
  return true;
}

void X11DesktopServices::drainEvents() {
  Display* const d = display_.get();
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == KeyPress) {
      onKeyPress(event.xkey.keycode, event.xkey.state);
    } else if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    }
  }
}

void X11DesktopServices::onKeyPress(unsigned keycode, unsigned state) {
  // The press turned the passive grab into an active keyboard grab; while it
  // lasts, the gesture's keys would come back to this client.
  // No flush of its own: the gesture's first round trip, or the flush below,
  // sends it ahead of everything the handler asks for.
  XUngrabKeyboard(display_.get(), CurrentTime);
  for (const HotkeyGrab& grab : grabs_) {
    if (grab.keycode == keycode && (state & hotkeyModifierMask_) == grab.modifiers) {
      const HotkeyId id = grab.id;  // the handler may register more hotkeys
      deliverHotkey(id);
      XFlush(display_.get());  // the gesture goes out now, not at the next round trip
      return;
    }
  }
}

void X11DesktopServices::afterTick() {
  XFlush(display_.get());
  drainEvents();
}

}  // namespace desktop
