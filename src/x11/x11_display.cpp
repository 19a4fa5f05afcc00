#include "x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace desktop {

void DisplayCloser::operator()(_XDisplay* display) const { XCloseDisplay(display); }

DisplayConnection openDefaultDisplay() {
  // Two threads use Xlib, Qt's and the desktop's, each on its own connection;
  // this must come before any other call into Xlib.
  XInitThreads();
  return DisplayConnection(XOpenDisplay(nullptr));
}

std::string defaultDisplayName() { return XDisplayName(nullptr); }

bool hasSyntheticInput(_XDisplay* display) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != False;
}

}  // namespace desktop
