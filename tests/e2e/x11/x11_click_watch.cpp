// x11_click_watch: how long an application takes to open its context menu.
//
// Right-clicks where the pointer rests, through XTest, and watches from its
// own connection what the gesture's pacing watches: the raw button release
// (the click was delivered, after any window manager's replay), the clicked
// client's answers to a _NET_WM_PING sent then and to a second one sent on
// the first answer, override-redirect windows mapped, and the focus leaving a top-level window in
// grab mode (a popup took the keyboard). Then presses Escape and waits for the keyboard to come
// back.
//
// Usage: x11_click_watch ROUNDS
// Output, one line a round, microseconds after the click was sent (-1: not
// seen before the grab, or within a second):
//   delivered <us> pong <us> pong2 <us> mapped <us> grabbed <us>
// (pong2: the answer to a second ping, sent when the first was answered)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long microsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// The client window under the pointer: the first with WM_STATE, else the top-level.
Window clientUnderPointer(Display* display, Window root) {
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  Window topLevel = None;
  for (Window window = root;;) {
    Window rootReturn = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, window, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    if (child == None) return topLevel;
    if (topLevel == None) topLevel = child;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, child, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                       &items, &after, &data);
    if (data != nullptr) XFree(data);
    if (type != None) return child;
    window = child;
  }
}

// Windows selected on may be gone already: their errors are no failure.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// What one round saw, in microseconds after its click (-1: not seen).
struct Round {
  int number = 0;
  Clock::time_point sent;
  long long delivered = -1, pong = -1, pong2 = -1, mapped = -1, grabbed = -1;
  bool ungrabbed = false;
};

class Watcher {
 public:
  explicit Watcher(Display* display)
      : display_(display),
        root_(DefaultRootWindow(display)),
        protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
        ping_(XInternAtom(display, "_NET_WM_PING", False)) {}

  // Selects what the rounds watch; false without XInput 2.
  bool start() {
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
      return false;
    }
    XSelectInput(display_, root_, SubstructureNotifyMask | FocusChangeMask);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask raw{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, root_, &raw, 1);
    Window* children = nullptr;
    Window parent = None, rootReturn = None;
    unsigned count = 0;
    XQueryTree(display_, root_, &rootReturn, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) XSelectInput(display_, children[i], FocusChangeMask);
    if (children != nullptr) XFree(children);
    client_ = clientUnderPointer(display_, root_);
    XSync(display_, False);
    return true;
  }

  Round run(int number) {
    Round round{number, Clock::now()};
    XTestFakeButtonEvent(display_, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display_, Button3, False, CurrentTime);
    XFlush(display_);
    while (microsSince(round.sent) < 1000000 && !round.ungrabbed) {
      pollfd readable{ConnectionNumber(display_), POLLIN, 0};
      if (XPending(display_) == 0) poll(&readable, 1, 10);
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        onEvent(e, round);
      }
    }
    return round;
  }

 private:
  void onEvent(XEvent& e, Round& round) {
    const long long at = microsSince(round.sent);
    if (e.type == GenericEvent && e.xcookie.extension == opcode_ && round.delivered < 0) {
      round.delivered = at;
      sendPing(4711 + round.number);
    } else if (e.type == ClientMessage && e.xclient.data.l[1] == 4711 + round.number) {
      if (round.pong < 0 && round.grabbed < 0) round.pong = at;
      // A second ping, answered once the client has gone round its loop again.
      sendPing(9711 + round.number);
    } else if (e.type == ClientMessage && e.xclient.data.l[1] == 9711 + round.number) {
      if (round.pong2 < 0 && round.grabbed < 0) round.pong2 = at;
    } else if (e.type == MapNotify && e.xmap.override_redirect && round.mapped < 0) {
      round.mapped = at;
    } else if (e.type == CreateNotify && e.xcreatewindow.parent == root_) {
      XSelectInput(display_, e.xcreatewindow.window, FocusChangeMask);
    } else if (e.type == FocusOut && e.xfocus.mode == NotifyGrab && round.grabbed < 0 &&
               (e.xfocus.detail == NotifyNonlinear || e.xfocus.detail == NotifyNonlinearVirtual)) {
      round.grabbed = at;
      const KeyCode escape = XKeysymToKeycode(display_, XK_Escape);
      XTestFakeKeyEvent(display_, escape, True, CurrentTime);
      XTestFakeKeyEvent(display_, escape, False, CurrentTime);
      XFlush(display_);
    } else if (e.type == FocusIn && e.xfocus.mode == NotifyUngrab && round.grabbed >= 0) {
      round.ungrabbed = true;
    }
  }

  void sendPing(long token) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = client_;
    message.xclient.message_type = protocols_;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(ping_);
    message.xclient.data.l[1] = token;
    message.xclient.data.l[2] = static_cast<long>(client_);
    XSendEvent(display_, client_, False, NoEventMask, &message);
    XFlush(display_);
  }

  Display* display_;
  Window root_;
  Atom protocols_, ping_;
  int opcode_ = 0;
  Window client_ = None;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSetErrorHandler(ignoreError);
  Watcher watcher(display);
  if (!watcher.start()) return 1;
  for (int number = 0; number < rounds; ++number) {
    const Round round = watcher.run(number);
    std::printf("delivered %lld pong %lld pong2 %lld mapped %lld grabbed %lld\n", round.delivered,
                round.pong, round.pong2, round.mapped, round.grabbed);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
}
