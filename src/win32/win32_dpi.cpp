/*
 * Gives the best resolution Windows can supply: the window's own where user32 exports the call for
 * it, else the screen's vertical dots per inch, else kBaseDpi.
 */
#include "win32_dpi.h"

#include "main_window.h"

namespace macro {
namespace {

// GetDpiForWindow (Windows 10 1607): looked up, as the program also runs
// where user32 lacks it.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

GetDpiForWindowFunction getDpiForWindow() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr ? nullptr
                           : reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
                                 GetProcAddress(user32, "GetDpiForWindow")));
}

}  // namespace

int systemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : main_window::kBaseDpi;
}

int windowDpi(HWND window) {
  // Looked up on the first call and kept, null included, so later calls skip the search.
  static const GetDpiForWindowFunction perWindow = getDpiForWindow();
  if (perWindow != nullptr && window != nullptr) {
    // GetDpiForWindow gives 0 for an invalid window, which then falls through to the system's
    // value.
    if (const UINT dpi = perWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  return systemDpi();
}

}  // namespace macro
