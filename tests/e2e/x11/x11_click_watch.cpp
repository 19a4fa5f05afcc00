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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XSetErrorHandler(ignoreError);
  const Window root = DefaultRootWindow(display);
  int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    return 1;
  }
  XSelectInput(display, root, SubstructureNotifyMask | FocusChangeMask);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonRelease);
  XIEventMask raw{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, root, &raw, 1);
  Window* children = nullptr;
  Window parent = None, rootReturn = None;
  unsigned count = 0;
  XQueryTree(display, root, &rootReturn, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) XSelectInput(display, children[i], FocusChangeMask);
  if (children != nullptr) XFree(children);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  const Window client = clientUnderPointer(display, root);
  XSync(display, False);

  for (int round = 0; round < rounds; ++round) {
    long long delivered = -1, pong = -1, pong2 = -1, mapped = -1, grabbed = -1;
    const auto sent = Clock::now();
    XTestFakeButtonEvent(display, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display, Button3, False, CurrentTime);
    XFlush(display);
    bool ungrabbed = false;
    while (microsSince(sent) < 1000000 && !ungrabbed) {
      pollfd readable{ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0) poll(&readable, 1, 10);
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        const long long at = microsSince(sent);
        if (e.type == GenericEvent && e.xcookie.extension == opcode && delivered < 0) {
          delivered = at;
          XEvent message{};
          message.xclient.type = ClientMessage;
          message.xclient.window = client;
          message.xclient.message_type = protocols;
          message.xclient.format = 32;
          message.xclient.data.l[0] = static_cast<long>(ping);
          message.xclient.data.l[1] = 4711 + round;
          message.xclient.data.l[2] = static_cast<long>(client);
          XSendEvent(display, client, False, NoEventMask, &message);
          XFlush(display);
        } else if (e.type == ClientMessage && e.xclient.data.l[1] == 4711 + round) {
          if (pong < 0 && grabbed < 0) pong = at;
          // A second ping, answered once the client has gone round its loop again.
          e.xclient.window = client;
          e.xclient.data.l[1] = 9711 + round;
          XSendEvent(display, client, False, NoEventMask, &e);
          XFlush(display);
        } else if (e.type == ClientMessage && e.xclient.data.l[1] == 9711 + round) {
          if (pong2 < 0 && grabbed < 0) pong2 = at;
        } else if (e.type == MapNotify && e.xmap.override_redirect && mapped < 0) {
          mapped = at;
        } else if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
          XSelectInput(display, e.xcreatewindow.window, FocusChangeMask);
        } else if (e.type == FocusOut && e.xfocus.mode == NotifyGrab &&
                   (e.xfocus.detail == NotifyNonlinear ||
                    e.xfocus.detail == NotifyNonlinearVirtual) &&
                   grabbed < 0) {
          grabbed = at;
          const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
          XTestFakeKeyEvent(display, escape, True, CurrentTime);
          XTestFakeKeyEvent(display, escape, False, CurrentTime);
          XFlush(display);
        } else if (e.type == FocusIn && e.xfocus.mode == NotifyUngrab && grabbed >= 0) {
          ungrabbed = true;
        }
      }
    }
    std::printf("delivered %lld pong %lld pong2 %lld mapped %lld grabbed %lld\n", delivered, pong,
                pong2, mapped, grabbed);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
}
