// minimal_hotkey_client: the least a hotkey macro can be on X11, to measure
// the program's cost per gesture against. F5 is grabbed on the root; one
// poll loop reads the connection; at each press the keyboard grab the press
// began is let go and the gesture's ten events go out through XTest, back to
// back, with no wait and no look at the pointer.
//
// Prints "ready" once F5 is grabbed. Runs until killed. Uses the display
// named by DISPLAY.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <array>
#include <cstdio>

int main() {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "minimal_hotkey_client: cannot open display \"%s\"\n",
                 XDisplayName(nullptr));
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const KeyCode f5 = XKeysymToKeycode(display, XK_F5);
  XGrabKey(display, f5, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
  const std::array<KeyCode, 4> keys{
      XKeysymToKeycode(display, XK_Right), XKeysymToKeycode(display, XK_Up),
      XKeysymToKeycode(display, XK_Return), XKeysymToKeycode(display, XK_Return)};
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  pollfd readable{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress || event.xkey.keycode != f5) continue;
      // While the press's grab lasts, synthetic keys would come back here.
      XUngrabKeyboard(display, CurrentTime);
      XTestFakeButtonEvent(display, Button3, True, CurrentTime);
      XTestFakeButtonEvent(display, Button3, False, CurrentTime);
      for (const KeyCode key : keys) {
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
      }
      XFlush(display);
    }
    if (poll(&readable, 1, -1) < 0) return 1;
  }
}
