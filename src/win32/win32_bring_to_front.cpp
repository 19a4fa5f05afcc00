/*
 * Restores a minimised window, has it mapped afresh under Wine, then requests the foreground.
 */
#include "win32_bring_to_front.h"

namespace macro {

bool runsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; the one in Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void bringToFront(HWND window) {
  if (IsIconic(window) != FALSE) ShowWindow(window, SW_RESTORE);
  if (runsUnderWine()) {
    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_SHOW);
  }
  SetForegroundWindow(window);
}

}  // namespace macro
