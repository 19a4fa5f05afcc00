#include "x11_xtest_output.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <utility>

#include "x11_raw_key_events.h"

namespace desktop {

void XTestOutput::rightClick(std::int32_t x, std::int32_t y) {
  beforeClick_();
  if (std::exchange(pointerAt_, std::nullopt) != std::pair{x, y}) {
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
  }
  if (!hasXTest_) return;
  XTestFakeButtonEvent(display_, Button3, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button3, False, CurrentTime);
}

void XTestOutput::key(std::uint8_t keycode) {
  if (!hasXTest_) return;
  // The gesture's own keys are no hotkeys: their raw presses, unselected
  // around them (the server takes the run of requests in one go), do not
  // wake the desktop's thread.
  if (rawKeyPresses_ && !keysUnwatched_) selectRawKeyPresses(display_, root_, false);
  keysUnwatched_ = rawKeyPresses_;
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  keySent_();
}

void XTestOutput::flush() {
  if (keysUnwatched_) selectRawKeyPresses(display_, root_, true);
  keysUnwatched_ = false;
  XFlush(display_);
}

}  // namespace desktop
