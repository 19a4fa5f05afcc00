// The running program's window brought to the front, as a second start asks
// it to: restored, shown and given the keyboard focus by its own process.
#pragma once

#include <windows.h>

namespace macro {

// What a second start sends the running program's main window.
inline constexpr UINT kBringToFrontMessage = WM_APP + 1;

// Whether this process runs under Wine, whose windows a window manager on the
// X server manages.
[[nodiscard]] bool runsUnderWine();

// Restores `window` if it is minimised and brings it to the front. Under Wine
// the window manager may have iconified the window, or stacked another X
// window over it, while Wine still takes it for open and in front (it does
// not follow the manager's iconify for a window without a minimise box, and
// cannot raise a window the manager keeps behind): the window is hidden and
// shown again, which has the manager map it anew, in front and focused. (On
// an X server with no window manager Wine waits 2 s for the hide to be seen.)
void bringToFront(HWND window);

}  // namespace macro
