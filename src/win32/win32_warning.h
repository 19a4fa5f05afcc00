// The Windows program's one way to say that something does not work as it
// should while the program goes on: a GUI program has no console, so the line
// goes to the debugger's output (DebugView, or WINEDEBUG=+debugstr under Wine).
#pragma once

#include <string_view>

namespace desktop {

// Sends "banmacro: " and the message (UTF-8) as one line to the debugger.
void warn(std::string_view message);

}  // namespace desktop
