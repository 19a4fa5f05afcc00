// x11_input_recorder: a test target window that records the input it gets.
//
// Maps one window over the whole screen, takes the input focus, and writes
// one line to standard output, flushed at once, for every ButtonPress,
// ButtonRelease, KeyPress and KeyRelease the window receives.
//
// Output format, one record a line, fields separated by single spaces:
//
//   ready <window>
//       once, first: the window (decimal XID) is mapped and has the focus.
//   <type> <detail> <root_x> <root_y> <window_x> <window_y> <state> <server_ms> <monotonic_ns>
//       type          ButtonPress, ButtonRelease, KeyPress or KeyRelease
//       detail        button events: the button number (3 is the right button);
//                     key events: the keysym name of the key's unshifted keysym
//                     (XKeysymToString, e.g. Right, Return, F5), or 0x<hex> when
//                     the keysym has no name
//       root_x root_y      pointer position in root window coordinates
//       window_x window_y  pointer position relative to this window
//       state         the event's modifier and button mask, 0x<hex>
//       server_ms     the event's X server timestamp, in milliseconds
//       monotonic_ns  CLOCK_MONOTONIC when the event was read, in nanoseconds
//   mark <number> 0 0 0 0 0x0 0 <monotonic_ns>
//       a ClientMessage that a test sent to the window (data.l[0] is the
//       number): the X server handled the test's requests before it up to
//       there, so the events before the mark came before them or with them.
//
// Runs until killed. Uses the display named by DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string keyName(XKeyEvent& event) {
  const KeySym keysym = XLookupKeysym(&event, 0);
  if (const char* name = XKeysymToString(keysym)) return name;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", keysym);
  return hex;
}

template <typename Event>
void print(const char* type, const std::string& detail, const Event& e, long long receivedNs) {
  std::printf("%s %s %d %d %d %d 0x%x %lu %lld\n", type, detail.c_str(), e.x_root, e.y_root, e.x,
              e.y, e.state, e.time, receivedNs);
  std::fflush(stdout);
}

}  // namespace

int main() {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_input_recorder: cannot open display \"%s\"\n", XDisplayName(nullptr));
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.event_mask =
      ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0,
                    static_cast<unsigned>(DisplayWidth(display, screen)),
                    static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "x11_input_recorder");
  XMapWindow(display, window);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    const long long receivedNs = monotonicNs();
    switch (event.type) {
      case MapNotify:
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        std::printf("ready %lu\n", window);
        std::fflush(stdout);
        break;
      case ButtonPress:
      case ButtonRelease:
        print(event.type == ButtonPress ? "ButtonPress" : "ButtonRelease",
              std::to_string(event.xbutton.button), event.xbutton, receivedNs);
        break;
      case KeyPress:
      case KeyRelease:
        print(event.type == KeyPress ? "KeyPress" : "KeyRelease", keyName(event.xkey), event.xkey,
              receivedNs);
        break;
      case ClientMessage:
        std::printf("mark %ld 0 0 0 0 0x0 0 %lld\n", event.xclient.data.l[0], receivedNs);
        std::fflush(stdout);
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);  // as toolkits follow the map
        break;
      default:
        break;
    }
  }
}
