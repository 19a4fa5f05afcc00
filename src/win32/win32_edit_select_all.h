// Ctrl+A in a single-line edit box: the Win32 edit control selects nothing on
// it, so a user who selects the interval to type a new one would add to it.
#pragma once

#include <windows.h>

namespace macro {

// Makes Ctrl+A select all of the edit box's text; everything else it does is
// left as it is. The handler goes with the window. False if it could not be
// added.
bool addSelectAllKey(HWND edit);

}  // namespace macro
