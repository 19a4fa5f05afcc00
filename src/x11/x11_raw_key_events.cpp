/*
 * Checks the server for XInput 2.1 or later and switches one client's raw key presses on the root
 * on or off.
 */
#include "x11_raw_key_events.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace desktop {

int rawKeyEventsOpcode(Display* display) {
  int opcode = 0, eventBase = 0, errorBase = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) return -1;
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success) return -1;
  if (major < 2 || (major == 2 && minor < 1)) return -1;
  return opcode;
}

void selectRawKeyPresses(Display* display, unsigned long root, bool on) {
  unsigned char bits[XIMaskLen(XI_RawKeyPress)] = {};
  if (on) XISetMask(bits, XI_RawKeyPress);
  // With `on` false the mask is empty, which cancels what this client selected before for the
  // master devices.
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, root, &mask, 1);
}

}  // namespace desktop
