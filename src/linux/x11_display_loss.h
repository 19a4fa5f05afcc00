// The program's end when its X server goes away (killed, crashed or shut
// down): one line on standard error naming the display, and status 1. In a
// Wayland session the X server is the compositor's XWayland: the line is the
// one the Wayland services say when they lose the compositor.
#pragma once

namespace desktop {

// While it lives, a broken connection to the X server ends the process at
// once, whichever connection notices first: Xlib's (the desktop's own or
// Qt's) or Qt's xcb connection. Without it, Xlib and Qt each print their own
// lines and call exit(), which runs destructors that talk to the dead server.
// A write to a server that is gone raises SIGPIPE, which would end the
// process before a read notices the loss: while it lives SIGPIPE is ignored,
// so the write fails and the loss is said as above.
// Create it after the QGuiApplication, whose platform plugin installs Xlib
// handlers of its own, and destroy it before, on the main thread; the exit
// it makes may come from whichever thread notices the loss.
// waylandSession: the X server is the compositor's XWayland.
class DisplayLossExit {
 public:
  explicit DisplayLossExit(bool waylandSession = false);
  DisplayLossExit(const DisplayLossExit&) = delete;
  DisplayLossExit& operator=(const DisplayLossExit&) = delete;
  ~DisplayLossExit();

 private:
  void (*previousPipeHandler_)(int);
};

// The same during the start, from the program's first connection until the
// QGuiApplication is made: Xlib's loss ends the process as above, and so
// does Qt's failing to connect (it would abort with lines of its own) when
// the display is gone. What Qt says meanwhile is held back, to be written
// when this ends, unless the display is lost. Made and destroyed on the
// main thread, before any other thread starts; one at a time.
class DisplayLossAtStart {
 public:
  explicit DisplayLossAtStart(bool waylandSession = false);
  DisplayLossAtStart(const DisplayLossAtStart&) = delete;
  DisplayLossAtStart& operator=(const DisplayLossAtStart&) = delete;
  ~DisplayLossAtStart();
};

}  // namespace desktop
