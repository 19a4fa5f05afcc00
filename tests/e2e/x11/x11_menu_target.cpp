// x11_menu_target: a test target window that behaves like an application
// with a context menu.
//
// A document window: a right click on it opens an override-redirect popup
// menu at the pointer after --delay-ms milliseconds. Meanwhile the client is
// busy (--wait busy, the default: an application laying out its menu reads
// no events; keys read after the menu opened go to the menu, as toolkits
// hand them to an open popup) or waits for what the menu needs and goes on
// reading events (--wait async: GTK asks the clipboard what it holds before
// its menu shows Paste), so that keys coming before the menu reach the
// document. The menu takes the keyboard and the pointer as toolkits do: with
// XInput2 device grabs (--grab xi2, as GTK 3 does) or with core grabs
// (--grab core). In the menu, Down and Up move the highlight (from none:
// the first or the last item), Right opens nothing (no item has a submenu),
// Return runs the highlighted item and closes the menu, Escape closes it.
// The window answers _NET_WM_PING.
//
// Options: --name NAME (the window's title, default "document"),
//          --geometry WxH+X+Y (default 400x300+100+100), --focus (take the
//          focus once mapped), --delay-ms N, --wait busy|async, --grab xi2|core.
//
// Output, one line each, flushed at once:
//   ready <window> <root_x> <root_y> <width> <height>
//   clicked                    the right click came; the menu is being made
//   key <where> <keysym>       a key press; where: document or menu
//   open <root_x> <root_y>     the menu is mapped and holds the keyboard
//   open-ungrabbed <x> <y>     the same, but another client held the keyboard
//   ran <item>                 Return ran the highlighted item
//   closed                     the menu is gone
//
// Runs until killed. Uses the display named by DISPLAY.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr std::array<const char*, 5> kItems{"Undo", "Cut", "Copy", "Paste", "Select-All"};
constexpr int kItemHeight = 20;
constexpr int kMenuWidth = 120;

struct Options {
  std::string name = "document";
  unsigned width = 400, height = 300;
  int x = 100, y = 100;
  bool focus = false;
  int delayMs = 0;
  bool xi2Grab = true;
  bool asyncWait = false;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* const value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--name") {
      options.name = value, ++i;
    } else if (arg == "--geometry") {
      std::sscanf(value, "%ux%u+%d+%d", &options.width, &options.height, &options.x, &options.y);
      ++i;
    } else if (arg == "--focus") {
      options.focus = true;
    } else if (arg == "--delay-ms") {
      options.delayMs = std::atoi(value), ++i;
    } else if (arg == "--wait") {
      options.asyncWait = std::strcmp(value, "async") == 0, ++i;
    } else if (arg == "--grab") {
      options.xi2Grab = std::strcmp(value, "core") != 0, ++i;
    }
  }
  return options;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string keyName(Display* display, unsigned keycode) {
  const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
  const char* const name = XKeysymToString(keysym);
  return name != nullptr ? name : "0x" + std::to_string(keysym);
}

class Target {
 public:
  Target(Display* display, const Options& options) : display_(display), options_(options) {
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
    document_ = XCreateWindow(display, root_, options.x, options.y, options.width, options.height,
                              0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, document_, options.name.c_str());
    XSizeHints hints{};
    hints.flags = USPosition | USSize;  // a window manager keeps it where the test put it
    hints.x = options.x, hints.y = options.y;
    hints.width = static_cast<int>(options.width), hints.height = static_cast<int>(options.height);
    XSetWMNormalHints(display, document_, &hints);
    Atom protocols[] = {XInternAtom(display, "WM_DELETE_WINDOW", False),
                        XInternAtom(display, "_NET_WM_PING", False)};
    XSetWMProtocols(display, document_, protocols, 2);
    wmProtocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
    ping_ = protocols[1];

    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    menu_ = XCreateWindow(display, root_, 0, 0, kMenuWidth, kItemHeight * kItems.size(), 1,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    int event = 0, error = 0, major = 2, minor = 2;
    if (XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success) {
      // The first master pointer and the keyboard paired with it.
      int ndevices = 0;
      XIDeviceInfo* const info = XIQueryDevice(display, XIAllMasterDevices, &ndevices);
      for (int i = 0; i < ndevices && pointerId_ == 0; ++i) {
        if (info[i].use == XIMasterPointer) {
          pointerId_ = info[i].deviceid;
          keyboardId_ = info[i].attachment;
        }
      }
      XIFreeDeviceInfo(info);
    }
    XMapWindow(display, document_);
  }

  void run() {
    for (;;) {
      if (pendingOpen_ && XPending(display_) == 0) {
        // Waiting for what the menu needs: events are read meanwhile.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            openAt_ - std::chrono::steady_clock::now());
        pollfd readable{ConnectionNumber(display_), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count()) + 1) == 0) {
          pendingOpen_ = false;
          showMenu(openX_, openY_);
          continue;
        }
      }
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case MapNotify:
          if (event.xmap.window == document_ && !ready_) announce();
          break;
        case ButtonPress:
          if (event.xbutton.window == document_ && event.xbutton.button == Button3 && !open_ &&
              !pendingOpen_) {
            openMenu(event.xbutton.x_root, event.xbutton.y_root);
          } else if (event.xbutton.window == menu_ && open_) {
            closeMenu();  // a click while the menu is open dismisses it
          }
          break;
        case KeyPress:
          onKey(event.xkey.window == menu_ || open_ ? "menu" : "document", event.xkey.keycode);
          break;
        case ClientMessage:
          if (event.xclient.message_type == wmProtocols_ &&
              static_cast<Atom>(event.xclient.data.l[0]) == ping_) {
            event.xclient.window = root_;
            XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &event);
            XFlush(display_);
          }
          break;
        case GenericEvent:
          if (event.xcookie.extension == xiOpcode_ && XGetEventData(display_, &event.xcookie)) {
            const auto* const device = static_cast<XIDeviceEvent*>(event.xcookie.data);
            if (device->evtype == XI_KeyPress) onKey("menu", static_cast<unsigned>(device->detail));
            if (device->evtype == XI_ButtonPress && open_) closeMenu();
            XFreeEventData(display_, &event.xcookie);
          }
          break;
        default:
          break;
      }
    }
  }

 private:
  void announce() {
    ready_ = true;
    if (options_.focus) XSetInputFocus(display_, document_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, document_, root_, 0, 0, &x, &y, &child);
    say("ready " + std::to_string(document_) + " " + std::to_string(x) + " " + std::to_string(y) +
        " " + std::to_string(options_.width) + " " + std::to_string(options_.height));
  }

  void openMenu(int x, int y) {
    say("clicked");
    if (options_.asyncWait) {
      pendingOpen_ = true;
      openAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delayMs);
      openX_ = x, openY_ = y;
      return;
    }
    // Busy building the menu: no event is read meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    showMenu(x, y);
  }

  void showMenu(int x, int y) {
    XMoveWindow(display_, menu_, x, y);
    XMapRaised(display_, menu_);
    highlighted_ = -1;
    // The map goes first on this connection, so the menu is viewable when
    // the grab comes. One try, as GTK makes: while another client holds the
    // keyboard, the menu stays without it.
    const bool grabbed = grab();
    open_ = true;
    say((grabbed ? "open " : "open-ungrabbed ") + std::to_string(x) + " " + std::to_string(y));
  }

  bool grab() {
    if (options_.xi2Grab && keyboardId_ != 0) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_KeyPress);
      XISetMask(bits, XI_KeyRelease);
      XIEventMask keys{keyboardId_, sizeof bits, bits};
      if (XIGrabDevice(display_, keyboardId_, menu_, CurrentTime, None, XIGrabModeAsync,
                       XIGrabModeAsync, False, &keys) != GrabSuccess) {
        return false;
      }
      unsigned char pointerBits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(pointerBits, XI_ButtonPress);
      XIEventMask buttons{pointerId_, sizeof pointerBits, pointerBits};
      XIGrabDevice(display_, pointerId_, menu_, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync,
                   False, &buttons);
      return true;
    }
    if (XGrabKeyboard(display_, menu_, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
        GrabSuccess) {
      return false;
    }
    XGrabPointer(display_, menu_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                 CurrentTime);
    return true;
  }

  void closeMenu() {
    if (options_.xi2Grab && keyboardId_ != 0) {
      XIUngrabDevice(display_, keyboardId_, CurrentTime);
      XIUngrabDevice(display_, pointerId_, CurrentTime);
    } else {
      XUngrabKeyboard(display_, CurrentTime);
      XUngrabPointer(display_, CurrentTime);
    }
    XUnmapWindow(display_, menu_);
    XSync(display_, False);
    open_ = false;
    say("closed");
  }

  void onKey(const char* where, unsigned keycode) {
    const std::string key = keyName(display_, keycode);
    say(std::string("key ") + where + " " + key);
    if (!open_) return;
    const int last = static_cast<int>(kItems.size()) - 1;
    if (key == "Down") {
      highlighted_ = highlighted_ < 0 || highlighted_ == last ? 0 : highlighted_ + 1;
    } else if (key == "Up") {
      highlighted_ = highlighted_ <= 0 ? last : highlighted_ - 1;
    } else if (key == "Return") {
      if (highlighted_ >= 0) say(std::string("ran ") + kItems[highlighted_]);
      closeMenu();
    } else if (key == "Escape") {
      closeMenu();
    }
  }

  Display* display_;
  Options options_;
  Window root_ = 0, document_ = 0, menu_ = 0;
  Atom wmProtocols_ = 0, ping_ = 0;
  int xiOpcode_ = -1, pointerId_ = 0, keyboardId_ = 0;
  bool ready_ = false, open_ = false;
  bool pendingOpen_ = false;  // with --wait async: the menu opens at openAt_
  std::chrono::steady_clock::time_point openAt_;
  int openX_ = 0, openY_ = 0;
  int highlighted_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_menu_target: cannot open display \"%s\"\n", XDisplayName(nullptr));
    return 1;
  }
  Target(display, parse(argc, argv)).run();
}
