// The benchmark's hands on the X display: reads one command a line on stdin,
// sends it through XTest and answers one flushed line on stdout. Times are
// CLOCK_MONOTONIC nanoseconds, taken just before the first request of a
// command is written, so they mark the moment input enters the X server.
//
//   tap KEYSYM               press and release a key        -> t NS
//   chord MODIFIER KEYSYM    the key with a modifier held   -> t NS
//   type TEXT                one tap per character          -> t NS
//   move X Y                 pointer to root (X, Y)         -> t NS
//   click BUTTON             press and release a button     -> t NS
//   gesture [PAUSE_US]       the macro's ten events; with a pause, it
//                            is slept after the click and before the
//                            last Enter (what a menu needs)  -> t NS
//   repeat PERIOD_MS COUNT   the gesture COUNT times, each on an absolute
//                            deadline PERIOD_MS apart         -> t NS (first)
//   focus WINDOW             the keyboard focus to that window (1: to
//                            whichever window the pointer is in) -> t NS
//   window PID               a mapped window of that process
//                            -> w ID X Y WIDTH HEIGHT, or w 0 0 0 0 0
//   clocks                   MONOTONIC and MONOTONIC_RAW read back to back
//                            -> c MONO_NS RAW_NS
// A command that cannot be carried out answers "e" and a reason.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

std::int64_t nanosOf(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t now() { return nanosOf(CLOCK_MONOTONIC); }

void sleepUntil(std::int64_t deadline) {
  const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

void answer(const std::string& line) { std::cout << line << '\n' << std::flush; }
void answerTime(std::int64_t ns) { answer("t " + std::to_string(ns)); }

class Driver {
 public:
  explicit Driver(DisplayPtr display) : display_(std::move(display)) {}

  void run() {
    std::string line;
    while (std::getline(std::cin, line)) handle(line);
  }

 private:
  Display* d() const { return display_.get(); }

  std::optional<KeyCode> keycodeOf(const std::string& name) {
    const KeySym keysym = XStringToKeysym(name.c_str());
    if (keysym == NoSymbol) return std::nullopt;
    const KeyCode keycode = XKeysymToKeycode(d(), keysym);
    if (keycode == 0) return std::nullopt;
    return keycode;
  }

  void key(KeyCode code) {
    XTestFakeKeyEvent(d(), code, True, CurrentTime);
    XTestFakeKeyEvent(d(), code, False, CurrentTime);
  }

  // Right click where the pointer is, then Right, Up, Enter, Enter; a pause
  // after the click gives a menu the time to open, one before the last
  // Enter the time to close.
  void sendGesture(std::int64_t pauseNs = 0) {
    XTestFakeButtonEvent(d(), Button3, True, CurrentTime);
    XTestFakeButtonEvent(d(), Button3, False, CurrentTime);
    pause(pauseNs);
    for (const KeySym keysym : {XK_Right, XK_Up, XK_Return}) key(XKeysymToKeycode(d(), keysym));
    pause(pauseNs);
    key(XKeysymToKeycode(d(), XK_Return));
    XFlush(d());
  }

  void pause(std::int64_t ns) {
    if (ns <= 0) return;
    XFlush(d());
    sleepUntil(now() + ns);
  }

  void finish(std::int64_t sent) {
    XSync(d(), False);
    answerTime(sent);
  }

  // Sends through `send` and answers with the time just before it began.
  template <typename Send>
  void timed(Send send) {
    const std::int64_t sent = now();
    send();
    finish(sent);
  }

  void handle(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "tap") {
      std::string name;
      in >> name;
      const auto code = keycodeOf(name);
      if (!code) return answer("e no key " + name);
      timed([&] {
        key(*code);
        XFlush(d());
      });
    } else if (command == "chord") {
      std::string modifier, name;
      in >> modifier >> name;
      const auto mod = keycodeOf(modifier);
      const auto code = keycodeOf(name);
      if (!mod || !code) return answer("e no key " + modifier + " " + name);
      timed([&] {
        XTestFakeKeyEvent(d(), *mod, True, CurrentTime);
        key(*code);
        XTestFakeKeyEvent(d(), *mod, False, CurrentTime);
      });
    } else if (command == "type") {
      std::string text;
      in >> text;
      std::vector<KeyCode> codes;
      for (const char c : text) {
        const auto code = keycodeOf(std::string(1, c));
        if (!code) return answer(std::string("e no key ") + c);
        codes.push_back(*code);
      }
      timed([&] {
        for (const KeyCode code : codes) key(code);
      });
    } else if (command == "move") {
      int x = 0, y = 0;
      in >> x >> y;
      timed([&] { XTestFakeMotionEvent(d(), DefaultScreen(d()), x, y, CurrentTime); });
    } else if (command == "click") {
      unsigned button = 1;
      in >> button;
      timed([&] {
        XTestFakeButtonEvent(d(), button, True, CurrentTime);
        XTestFakeButtonEvent(d(), button, False, CurrentTime);
      });
    } else if (command == "gesture") {
      std::int64_t pauseUs = 0;
      in >> pauseUs;
      timed([&] { sendGesture(pauseUs * 1000); });
    } else if (command == "repeat") {
      std::int64_t periodMs = 0;
      int count = 0;
      in >> periodMs >> count;
      if (periodMs <= 0 || count <= 0) return answer("e bad repeat");
      const std::int64_t first = now() + periodMs * 1'000'000;
      for (int i = 0; i < count; ++i) {
        sleepUntil(first + i * periodMs * 1'000'000);
        sendGesture();
      }
      finish(first);
    } else if (command == "focus") {
      Window window = 0;
      in >> window;
      timed([&] { XSetInputFocus(d(), window, RevertToPointerRoot, CurrentTime); });
    } else if (command == "window") {
      unsigned long pid = 0;
      in >> pid;
      answer(describeWindowOf(pid));
    } else if (command == "clocks") {
      const std::int64_t mono = nanosOf(CLOCK_MONOTONIC);
      const std::int64_t raw = nanosOf(CLOCK_MONOTONIC_RAW);
      answer("c " + std::to_string(mono) + " " + std::to_string(raw));
    } else {
      answer("e unknown command " + command);
    }
  }

  std::optional<unsigned long> pidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d(), window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success) {
      return std::nullopt;
    }
    const std::unique_ptr<unsigned char, XFreer> owned(data);
    if (type != XA_CARDINAL || format != 32 || count != 1) return std::nullopt;
    return *reinterpret_cast<unsigned long*>(data);
  }

  // The largest viewable window, at any depth, that carries the process's id.
  std::string describeWindowOf(unsigned long pid) {
    pidAtom_ = XInternAtom(d(), "_NET_WM_PID", False);
    Window best = 0;
    int bestX = 0, bestY = 0;
    unsigned bestW = 0, bestH = 0;
    std::vector<Window> pending{DefaultRootWindow(d())};
    while (!pending.empty()) {
      const Window window = pending.back();
      pending.pop_back();
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(d(), window, &attributes) && attributes.map_state == IsViewable &&
          pidOf(window) == pid &&
          static_cast<unsigned>(attributes.width * attributes.height) > bestW * bestH) {
        Window child = 0;
        XTranslateCoordinates(d(), window, DefaultRootWindow(d()), 0, 0, &bestX, &bestY, &child);
        best = window;
        bestW = static_cast<unsigned>(attributes.width);
        bestH = static_cast<unsigned>(attributes.height);
      }
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(d(), window, &root, &parent, &children, &count)) {
        const std::unique_ptr<Window, XFreer> owned(children);
        for (unsigned i = 0; i < count; ++i) pending.push_back(children[i]);
      }
    }
    std::ostringstream out;
    out << "w " << best << ' ' << bestX << ' ' << bestY << ' ' << bestW << ' ' << bestH;
    return out.str();
  }

  DisplayPtr display_;
  Atom pidAtom_ = None;
};

// Windows vanish while the tree is walked; such errors are expected and harmless.
int ignoreErrors(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

}  // namespace

int main() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "xtest_driver: cannot open display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor)) {
    std::fprintf(stderr, "xtest_driver: the display has no XTest\n");
    return 1;
  }
  Driver(std::move(display)).run();
  return 0;
}
