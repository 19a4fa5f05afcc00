/*
 * Subclasses an edit box so that Ctrl+A selects its text; the key press and the character made
 * from it arrive as separate messages, and both are swallowed here.
 */
#include "win32_edit_select_all.h"

#include <commctrl.h>

namespace macro {
namespace {

constexpr UINT_PTR kSubclassId = 1;

bool held(int key) { return GetKeyState(key) < 0; }

LRESULT CALLBACK selectAllProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  switch (message) {
    case WM_KEYDOWN:
      // Alt is ruled out because AltGr counts as Ctrl+Alt and may be typing a character.
      if (wParam == 'A' && held(VK_CONTROL) && !held(VK_MENU) && !held(VK_SHIFT)) {
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_CHAR:
      // The character Ctrl+A makes (SOH) is no text; the edit box would beep.
      if (wParam == 0x01) return 0;
      break;
    // The subclass comes off before the window is gone; the message still goes on down the chain.
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, selectAllProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

bool addSelectAllKey(HWND edit) {
  return SetWindowSubclass(edit, selectAllProc, kSubclassId, 0) != FALSE;
}

}  // namespace macro
