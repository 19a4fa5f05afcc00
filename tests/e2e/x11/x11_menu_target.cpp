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
// With --grab none the menu takes no grab, as a browser's: keys reach it
// through the document, which holds the focus. The window answers
// _NET_WM_PING.
//
// With --dialog-ms N, the last item opens a confirmation dialog N ms after
// it ran: a managed top-level window, made while the client is busy (reads
// nothing meanwhile) or, with --dialog-wait async, while it reads on. With
// no window manager it takes the focus itself once mapped, as some toolkits
// do. In it, Return confirms and Escape dismisses; either closes it. With
// --dialog-fresh the dialog window is made anew as the item runs, before the
// client reads on, and only mapped N ms later (as a busy office suite does).
//
// With --panel-ms N, the last item builds a panel inside the document window
// instead, as a browser's docked developer panel: the client reads on (it
// answers pings), N ms after the item ran asks for its own window's
// activation (_NET_ACTIVE_WINDOW to the root, source 1; --panel-source S and
// --panel-names other for another source or its other, unmapped window), then
// paints the window in steps up to 140 ms apart for 840 ms. Until its last step the
// document's keys are lost to it (logged "early"); after it they reach the
// panel.
//
// Options: --name NAME (the window's title, default "document"),
//          --geometry WxH+X+Y (default 400x300+100+100), --focus (take the
//          focus once mapped), --delay-ms N, --wait busy|async,
//          --grab xi2|core|none, --dialog-ms N, --dialog-wait busy|async,
//          --dialog-fresh, --panel-ms N, --panel-source S,
//          --panel-names own|other.
//
// Output, one line each, flushed at once:
//   ready <window> <root_x> <root_y> <width> <height>
//   clicked                    the right click came; the menu is being made
//   key <where> <keysym>       a key press; where: document, menu or dialog,
//                              early or panel (after an item that builds the
//                              panel: before its last paint or after)
//   open <root_x> <root_y>     the menu is mapped and holds the keyboard
//   open-ungrabbed <x> <y>     the same, but it holds no grab (--grab none,
//                              or another client held the keyboard)
//   ran <item>                 Return ran the highlighted item
//   closed                     the menu is gone
//   dialog                     the dialog is mapped and has the focus
//   confirmed, dismissed       the dialog took Return or Escape and is gone
//
// Runs until killed. Uses the display named by DISPLAY.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr std::array<const char*, 5> kItems{"Undo", "Cut", "Copy", "Paste", "Select-All"};
constexpr int kItemHeight = 20;
constexpr int kMenuWidth = 120;

enum class Grab { Xi2, Core, Off };

struct Options {
  std::string name = "document";
  unsigned width = 400, height = 300;
  int x = 100, y = 100;
  bool focus = false;
  int delayMs = 0;
  Grab grab = Grab::Xi2;
  bool asyncWait = false;
  int dialogMs = -1;  // no dialog
  bool asyncDialog = false;
  bool freshDialog = false;
  int panelMs = -1;  // no panel
  long panelSource = 1;
  bool panelNamesOther = false;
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
      options.grab = std::strcmp(value, "core") == 0   ? Grab::Core
                     : std::strcmp(value, "none") == 0 ? Grab::Off
                                                       : Grab::Xi2;
      ++i;
    } else if (arg == "--dialog-ms") {
      options.dialogMs = std::atoi(value), ++i;
    } else if (arg == "--dialog-wait") {
      options.asyncDialog = std::strcmp(value, "async") == 0, ++i;
    } else if (arg == "--dialog-fresh") {
      options.freshDialog = true;
    } else if (arg == "--panel-ms") {
      options.panelMs = std::atoi(value), ++i;
    } else if (arg == "--panel-source") {
      options.panelSource = std::atol(value), ++i;
    } else if (arg == "--panel-names") {
      options.panelNamesOther = std::strcmp(value, "other") == 0, ++i;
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

using Clock = std::chrono::steady_clock;

// When the panel paints, after its activation request: a browser paints its
// whole window a few ms after it, then the panel's parts at gaps of up to
// some 100 ms on an idle machine, 250 on a busy one, for up to a second.
// Longer than twice the activation's delay, as a busy browser's can be.
constexpr std::array<int, 7> kPanelPaintsMs{5, 140, 280, 420, 560, 700, 840};

class Target {
 public:
  Target(Display* display, const Options& options) : display_(display), options_(options) {
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    wmProtocols_ = XInternAtom(display, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display, "_NET_WM_PING", False);
    activeWindow_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    document_ = topLevel(options.name, options.x, options.y, options.width, options.height);
    dialog_ = makeDialog();

    XSetWindowAttributes attributes{};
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
    gc_ = XCreateGC(display, document_, 0, nullptr);
    XMapWindow(display, document_);
  }

  void run() {
    for (;;) {
      if ((menuAt_ || dialogAt_ || panelAt_) && XPending(display_) == 0) {
        // Waiting for what the menu, the dialog or the panel needs: events
        // are read meanwhile.
        const Clock::time_point due = std::min({menuAt_.value_or(Clock::time_point::max()),
                                                dialogAt_.value_or(Clock::time_point::max()),
                                                panelAt_.value_or(Clock::time_point::max())});
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        pollfd readable{ConnectionNumber(display_), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
          runDue();
          continue;
        }
      }
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
  }

 private:
  // A managed top-level window that answers pings and keeps where it is put.
  Window topLevel(const std::string& name, int x, int y, unsigned width, unsigned height) {
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display_, screen);
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask | FocusChangeMask;
    const Window window =
        XCreateWindow(display_, root_, x, y, width, height, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(display_, window, name.c_str());
    XClassHint classHint{const_cast<char*>("x11_menu_target"), const_cast<char*>("MenuTarget")};
    XSetClassHint(display_, window, &classHint);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;  // a window manager keeps it where the test put it
    hints.x = x, hints.y = y;
    hints.width = static_cast<int>(width), hints.height = static_cast<int>(height);
    XSetWMNormalHints(display_, window, &hints);
    Atom protocols[] = {XInternAtom(display_, "WM_DELETE_WINDOW", False), ping_};
    XSetWMProtocols(display_, window, protocols, 2);
    return window;
  }

  Window makeDialog() {
    const Window dialog = topLevel("confirm", options_.x + 40, options_.y + 40, 240, 120);
    XSetTransientForHint(display_, dialog, document_);
    const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialogType = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display_, dialog, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialogType), 1);
    return dialog;
  }

  void handle(XEvent& event) {
    switch (event.type) {
      case MapNotify:
        onMapped(event.xmap.window);
        break;
      case FocusIn:
        if (event.xfocus.window == dialog_ && dialogOpen_ && !dialogFocused_) {
          dialogFocused_ = true;
          say("dialog");
        }
        break;
      case ButtonPress:
        onButton(event.xbutton);
        break;
      case KeyPress:
        if (event.xkey.window == dialog_) {
          onDialogKey(event.xkey.keycode);
        } else {
          onKey(event.xkey.window == menu_ || open_ ? "menu" : documentPart(), event.xkey.keycode);
        }
        break;
      case ClientMessage:
        onClientMessage(event);
        break;
      case GenericEvent:
        onGeneric(event.xcookie);
        break;
      default:
        break;
    }
  }

  void onMapped(Window window) {
    if (window == document_ && !ready_) announce();
    if (window == dialog_ && !windowManagerRuns()) {
      XSetInputFocus(display_, dialog_, RevertToParent, CurrentTime);
    }
  }

  void onButton(const XButtonEvent& button) {
    if (button.window == document_ && button.button == Button3 && !open_ && !menuAt_) {
      openMenu(button.x_root, button.y_root);
    } else if (button.window == menu_ && open_) {
      closeMenu();  // a click while the menu is open dismisses it
    }
  }

  // Answers a ping as a window manager's client does: back to the root.
  void onClientMessage(XEvent& event) {
    if (event.xclient.message_type != wmProtocols_ ||
        static_cast<Atom>(event.xclient.data.l[0]) != ping_) {
      return;
    }
    event.xclient.window = root_;
    XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    XFlush(display_);
  }

  void onGeneric(XGenericEventCookie& cookie) {
    if (cookie.extension != xiOpcode_ || !XGetEventData(display_, &cookie)) return;
    const auto* const device = static_cast<XIDeviceEvent*>(cookie.data);
    if (device->evtype == XI_KeyPress) onKey("menu", static_cast<unsigned>(device->detail));
    if (device->evtype == XI_ButtonPress && open_) closeMenu();
    XFreeEventData(display_, &cookie);
  }

  void runDue() {
    const Clock::time_point now = Clock::now();
    if (menuAt_ && *menuAt_ <= now) {
      menuAt_.reset();
      showMenu(openX_, openY_);
    }
    if (dialogAt_ && *dialogAt_ <= now) {
      dialogAt_.reset();
      showDialog();
    }
    if (panelAt_ && *panelAt_ <= now) {
      panelAt_.reset();
      buildPanel();
    }
  }

  // Where a key to the document goes while an item's panel is built.
  [[nodiscard]] const char* documentPart() const {
    if (!panelStep_) return "document";
    return *panelStep_ < kPanelPaintsMs.size() ? "early" : "panel";
  }

  void startPanel() {
    panelStep_ = 0;
    panelActivated_.reset();
    panelAt_ = Clock::now() + std::chrono::milliseconds(options_.panelMs);
  }

  // The activation request, then each paint step in turn.
  void buildPanel() {
    if (!panelActivated_) {
      panelActivated_ = Clock::now();
      XEvent request{};
      request.xclient.type = ClientMessage;
      request.xclient.window = options_.panelNamesOther ? dialog_ : document_;
      request.xclient.message_type = activeWindow_;
      request.xclient.format = 32;
      request.xclient.data.l[0] = options_.panelSource;
      request.xclient.data.l[1] = CurrentTime;
      XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                 &request);
    } else {
      const std::size_t step = (*panelStep_)++;
      const int screen = DefaultScreen(display_);
      XSetForeground(display_, gc_,
                     step % 2 != 0 ? WhitePixel(display_, screen) : BlackPixel(display_, screen));
      XFillRectangle(display_, document_, gc_, 0, 0, options_.width, options_.height);
    }
    XFlush(display_);
    if (*panelStep_ < kPanelPaintsMs.size()) {
      panelAt_ = *panelActivated_ + std::chrono::milliseconds(kPanelPaintsMs[*panelStep_]);
    }
  }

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

  [[nodiscard]] bool windowManagerRuns() const {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, root_, check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                       &after, &data);
    if (data != nullptr) XFree(data);
    return items == 1;
  }

  void openMenu(int x, int y) {
    say("clicked");
    panelStep_.reset();
    panelAt_.reset();
    if (options_.asyncWait) {
      menuAt_ = Clock::now() + std::chrono::milliseconds(options_.delayMs);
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
    grabbed_ = grab();
    open_ = true;
    say((grabbed_ ? "open " : "open-ungrabbed ") + std::to_string(x) + " " + std::to_string(y));
  }

  bool grab() {
    if (options_.grab == Grab::Off) return false;
    if (options_.grab == Grab::Xi2 && keyboardId_ != 0) {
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
    if (grabbed_ && options_.grab == Grab::Xi2 && keyboardId_ != 0) {
      XIUngrabDevice(display_, keyboardId_, CurrentTime);
      XIUngrabDevice(display_, pointerId_, CurrentTime);
    } else if (grabbed_) {
      XUngrabKeyboard(display_, CurrentTime);
      XUngrabPointer(display_, CurrentTime);
    }
    XUnmapWindow(display_, menu_);
    XSync(display_, False);
    open_ = grabbed_ = false;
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
      const int ran = highlighted_;
      if (ran >= 0) say(std::string("ran ") + kItems[ran]);
      closeMenu();
      if (ran == last && options_.panelMs >= 0) {
        startPanel();
      } else if (ran == last && options_.dialogMs >= 0) {
        openDialog();
      }
    } else if (key == "Escape") {
      closeMenu();
    }
  }

  void openDialog() {
    if (options_.freshDialog) {
      XDestroyWindow(display_, dialog_);
      dialog_ = makeDialog();
      XFlush(display_);
    }
    if (options_.asyncDialog) {
      dialogAt_ = Clock::now() + std::chrono::milliseconds(options_.dialogMs);
      return;
    }
    // Busy building the dialog: no event is read meanwhile.
    XFlush(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.dialogMs));
    showDialog();
  }

  void showDialog() {
    dialogOpen_ = true;
    dialogFocused_ = false;
    XMapRaised(display_, dialog_);
    XFlush(display_);
  }

  void onDialogKey(unsigned keycode) {
    const std::string key = keyName(display_, keycode);
    say("key dialog " + key);
    if (key != "Return" && key != "Escape") return;
    XUnmapWindow(display_, dialog_);
    XSync(display_, False);
    dialogOpen_ = false;
    say(key == "Return" ? "confirmed" : "dismissed");
  }

  Display* display_;
  Options options_;
  Window root_ = 0, document_ = 0, menu_ = 0, dialog_ = 0;
  Atom wmProtocols_ = 0, ping_ = 0, activeWindow_ = 0;
  GC gc_{};
  int xiOpcode_ = -1, pointerId_ = 0, keyboardId_ = 0;
  bool ready_ = false, open_ = false, grabbed_ = false;
  bool dialogOpen_ = false, dialogFocused_ = false;
  std::optional<Clock::time_point> menuAt_;    // with --wait async: when the menu opens
  std::optional<Clock::time_point> dialogAt_;  // with --dialog-wait async: when the dialog opens
  std::optional<std::size_t> panelStep_;       // paints done, while an item's panel is built
  std::optional<Clock::time_point> panelAt_;   // its next step
  std::optional<Clock::time_point> panelActivated_;  // when it asked for the activation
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
