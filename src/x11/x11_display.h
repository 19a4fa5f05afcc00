// The program's Xlib connection to the X server: how it is opened and what
// is asked of the server before the desktop is made.
#pragma once

#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display, kept out of this header with its macros

namespace desktop {

struct DisplayCloser {
  void operator()(_XDisplay* display) const;
};
using DisplayConnection = std::unique_ptr<_XDisplay, DisplayCloser>;

// The display named by DISPLAY, or null when it cannot be opened. The first
// call into Xlib: it makes Xlib safe for several threads.
[[nodiscard]] DisplayConnection openDefaultDisplay();
// The name XOpenDisplay tries: DISPLAY's value, empty when it is not set.
[[nodiscard]] std::string defaultDisplayName();
// Whether the server takes synthetic input (the XTEST extension).
[[nodiscard]] bool hasSyntheticInput(_XDisplay* display);

}  // namespace desktop
