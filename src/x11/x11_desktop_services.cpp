#include "x11_desktop_services.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "warning.h"
#include "x11_gesture_pacer.h"
#include "x11_keysyms.h"
#include "x11_raw_key_events.h"
#include "x11_xtest_output.h"

namespace desktop {
namespace {

// A key press that a device grab of this program delivered.
Bool isDevicePress(Display* /*display*/, XEvent* event, XPointer opcode) {
  return static_cast<Bool>(event->type == GenericEvent &&
                           event->xcookie.extension == *reinterpret_cast<int*>(opcode) &&
                           event->xcookie.evtype == XI_KeyPress);
}

}  // namespace

X11DesktopServices::X11DesktopServices(DisplayConnection display)
    : display_(std::move(display)),
      errorRoute_(display_.get(), errors_),
      root_(DefaultRootWindow(display_.get())),
      xinputOpcode_(rawKeyEventsOpcode(display_.get())),
      grabs_(display_.get(), root_, xinputOpcode_ >= 0),
      loans_(display_.get()) {
  Display* const d = display_.get();
  if (xinputOpcode_ >= 0) {
    selectRawKeyPresses(d, root_, true);
  } else {
    warn(
        "the X server has no XInput 2.1: F1, F2 and F5 do nothing while another program "
        "holds the keyboard");
  }
  output_ = std::make_unique<XTestOutput>(
      d, root_, hasSyntheticInput(d), xinputOpcode_ >= 0, [this] { settleKeysBeforeClick(); },
      [this] { lastKeySerial_ = NextRequest(display_.get()) - 1; });
  pacer_ = std::make_unique<X11GesturePacer>(DisplayString(d), *output_);

  loop().watch(ConnectionNumber(d), [this] { drainEvents(); });
  // The pacer's connection is read whenever it holds something, gesture or
  // not, so that nothing it selects piles up in the server.
  if (const int pacerFd = pacer_->fd(); pacerFd >= 0) {
    loop().watch(pacerFd, [this, pacerFd] {
      if (!pacer_->onReadable()) loop().unwatch(pacerFd);
    });
  }
  // Round trips in the handlers leave events in Xlib's queue, where a wait on
  // the socket cannot see them; and what the handlers asked for may still sit
  // in Xlib's buffer. drainEvents reads and handles until nothing is left.
  // Then the gesture's events go out as far as the pacer lets them, and
  // whatever else is buffered with them, so the thread only waits with
  // nothing pending; the wait lasts until the gesture's next event is due.
  loop().setBeforeWait([this]() -> std::optional<ServiceLoop::Clock::time_point> {
    drainEvents();
    auto until = pacer_->advance();
    // Between gestures in automatic mode, so that a tick's click seldom
    // needs the round trip. A hotkey's press, read after the keys, settles
    // them without one.
    if (pacer_->idle() && clockRunning()) settleKeysBeforeClick();
    if (const auto giveBack = loans_.giveBackWhenDue(pacer_->idle())) {
      until = until ? std::min(*until, *giveBack) : *giveBack;
    }
    XFlush(display_.get());
    // Read while sending; and a hotkey held back by a click is delivered now.
    if (XQLength(display_.get()) > 0 || !heldPresses_.empty()) return ServiceLoop::Clock::now();
    return until;
  });
}

// The desktop's thread uses the connection, the pacer and the hooks: it ends
// before they go.
X11DesktopServices::~X11DesktopServices() { stopServing(); }

bool X11DesktopServices::gestureIdle() { return pacer_->idle(); }

ScreenPoint X11DesktopServices::cursorPosition() {
  if (const auto point = pacer_->cursorPosition()) {
    pointerRead_ = ScreenPoint{point->first, point->second};
  } else {
    // A server without XInput 2.1: no pacer connection.
    Window rootReturn = None, child = None;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display_.get(), root_, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask);
    pointerRead_ = ScreenPoint{x, y};
  }
  return *pointerRead_;
}

void X11DesktopServices::rightClickAt(std::int32_t x, std::int32_t y) {
  // Where the pointer was just read, with nothing under way: the click goes
  // at once, at the pointer, with no move of it.
  if (pointerRead_ && pointerRead_->x == x && pointerRead_->y == y && pacer_->idle()) {
    output_->clickAtPointer(x, y);
  }
  pacer_->addRightClick(x, y);
}

void X11DesktopServices::pressKey(VirtualKey virtualKey) {
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  const unsigned keycode = keysym == NoSymbol ? 0 : loans_.keycodeFor(keysym);
  if (keycode == 0) return;
  pacer_->addKey(keycode, keysym == XK_Return);
}

void X11DesktopServices::afterHandler() {
  pointerRead_.reset();
  pacer_->forgetCursorRead();
  // What the handler sent goes out now, not at the next round trip; with a
  // gesture queued, together with its click, which goes before the wait.
  if (pacer_->idle()) XFlush(display_.get());
}

bool X11DesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                    ModifierFlags modifiers, VirtualKey virtualKey) {
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  if (keysym == NoSymbol) return false;
  return grabs_.add(id, modifiers, keysym);
}

void X11DesktopServices::drainEvents() {
  for (;;) {
    handleQueuedEvents();
    if (keymapChanged_) {
      keymapChanged_ = false;
      // Presses seen before the change carry keycodes of the old map.
      if (grabs_.followKeymap()) presses_.forgetUnpaired();
      continue;
    }
    if (devicesChanged_) {
      devicesChanged_ = false;
      grabs_.followDevices();
      continue;
    }
    if (!presses_.anyUnpaired()) return;
    settleRawPresses();
  }
}

void X11DesktopServices::handleQueuedEvents() {
  for (const HeldPress& held : std::exchange(heldPresses_, {})) {
    onGrabbedPress(held.keycode, held.state, held.time);
  }
  Display* const d = display_.get();
  while (XEventsQueued(d, QueuedAfterReading) > 0) {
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
      onGrabbedPress(event.xkey.keycode, event.xkey.state, event.xkey.time,
                     event.xkey.same_screen != 0 && event.xkey.root == root_
                         ? std::optional(PressPointer{event.xkey.x_root, event.xkey.y_root,
                                                      event.xkey.subwindow})
                         : std::nullopt);
      return;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      // Several of these come in a burst; the grabs follow once it is read.
      if (event.xmapping.request != MappingPointer) {
        keymapChanged_ = true;
        loans_.keymapChanged();  // a key missing from the new map is said again
      }
      return;
    case GenericEvent:
      if (event.xcookie.extension == xinputOpcode_ && XGetEventData(d, &event.xcookie)) {
        if (event.xcookie.evtype == XI_RawKeyPress) {
          const auto* const raw = static_cast<const XIRawEvent*>(event.xcookie.data);
          onRawPress(static_cast<unsigned>(raw->detail), raw->time);
        } else if (event.xcookie.evtype == XI_KeyPress) {
          const auto* const press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
          onDevicePress(
              press->deviceid, static_cast<unsigned>(press->detail),
              static_cast<unsigned>(press->mods.effective), press->time,
              press->root == root_
                  ? std::optional(PressPointer{
                        static_cast<std::int32_t>(std::lround(press->root_x)),
                        static_cast<std::int32_t>(std::lround(press->root_y)), press->child})
                  : std::nullopt);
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
                                       unsigned long time, std::optional<PressPointer> pointer) {
  if (!grabs_.isHotkeyPress(keycode, state)) {
    // Pressed on a device while a hotkey's press held it: the key was meant
    // for the focused window, and goes there now. The gesture's own keys
    // are among these when the hotkey came through XTest as they do.
    output_->key(static_cast<std::uint8_t>(keycode));
    output_->flush();
    return;
  }
  endDeviceGrab(device);
  onGrabbedPress(keycode, state, time, pointer);
}

void X11DesktopServices::endDeviceGrab(int device) {
  // Only a device grab delivers these: it ends now, and the device goes
  // back to the core keyboard. After the round trip, whatever keys this
  // program sent before the ungrab and the grab took are in the queue, to go
  // on to the focused window ahead of anything sent later.
  // Else the ungrab goes out with what the handler sends: a device grab
  // freezes nothing meanwhile.
  XIUngrabDevice(display_.get(), device, CurrentTime);
  if (!keysSettled()) XSync(display_.get(), False);
}

bool X11DesktopServices::keysSettled() const {
  // Events come in the order the server made them, so those a device grab
  // made of the keys were read before it.
  return LastKnownRequestProcessed(display_.get()) >= lastKeySerial_;
}

void X11DesktopServices::settleKeysBeforeClick() {
  // The pointer is not held by a device grab: a click sent after keys that a
  // hotkey's grab took (the hotkey and the keys came through one device, as
  // XTest's) would reach the window before them. Once the server has
  // handled those keys, the grab's presses are read and the keys go on
  // first; the hotkey itself waits for the next pass.
  if (keysSettled()) return;
  Display* const d = display_.get();
  XSync(d, False);
  XEvent event;
  while (XCheckIfEvent(d, &event, isDevicePress, reinterpret_cast<XPointer>(&xinputOpcode_))) {
    if (!XGetEventData(d, &event.xcookie)) continue;
    const auto* const press = static_cast<const XIDeviceEvent*>(event.xcookie.data);
    const HeldPress held{press->deviceid, static_cast<unsigned>(press->detail),
                         static_cast<unsigned>(press->mods.effective), press->time};
    XFreeEventData(d, &event.xcookie);
    if (grabs_.isHotkeyPress(held.keycode, held.state)) {
      endDeviceGrab(held.device);
      XSync(d, False);  // keys sent before the ungrab: in the queue for this loop
      heldPresses_.push_back(held);
    } else {
      onDevicePress(held.device, held.keycode, held.state, held.time, std::nullopt);
    }
  }
}

void X11DesktopServices::onGrabbedPress(unsigned keycode, unsigned state, unsigned long time,
                                        std::optional<PressPointer> pointer) {
  if (!presses_.grabbed({keycode, time})) return;  // handled from its raw event already
  const auto id = grabs_.hotkeyAt(keycode, state);
  if (!id) return;
  if (pointer) {
    pacer_->pointerAtPress(pointer->x, pointer->y, static_cast<std::uint32_t>(pointer->topLevel));
  }
  deliver(*id);
}

void X11DesktopServices::onRawPress(unsigned keycode, unsigned long time) {
  if (presses_.takeGrabbedAhead({keycode, time})) return;  // handled from its grab already
  if (grabs_.isHotkeyKey(keycode)) presses_.raw({keycode, time});
}

void X11DesktopServices::settleRawPresses() {
  // A grabbed press is delivered with its raw event, in the same pass of the
  // server over the key press; the reply to this request comes after both.
  XkbStateRec state{};
  const unsigned modifiers =
      XkbGetState(display_.get(), XkbUseCoreKbd, &state) == Success ? state.mods : 0;
  handleQueuedEvents();
  for (const PressPairing::Press& raw : presses_.takeUnpaired()) {
    if (const auto id = grabs_.hotkeyAt(raw.keycode, modifiers)) {
      presses_.handledAlone(raw);
      deliver(*id);
    }
  }
}

void X11DesktopServices::deliver(HotkeyId id) {
  deliverHotkey(id);
  afterHandler();
}

}  // namespace desktop
