// The resolution a window is shown at. The manifest makes the program aware
// of each monitor's resolution where Windows knows them (10 1607 and later);
// earlier ones give the system's to every window.
#pragma once

#include <windows.h>

namespace macro {

// The window's resolution in dots per inch; the system's where Windows has no
// per-window one, 96 where it gives none.
[[nodiscard]] int windowDpi(HWND window);

// The system's resolution, which a window takes before it knows its monitor.
[[nodiscard]] int systemDpi();

}  // namespace macro
