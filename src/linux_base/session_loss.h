// The program's end when the desktop session it runs in goes away (its X
// server or its Wayland compositor killed, crashed or shut down): one line
// on standard error, and status 1, whichever connection notices first.
#pragma once

#include <string_view>

namespace desktop {

// Says "banmacro: " and `what` in one line and ends the process with status
// 1: no destructors and no atexit handlers, which would talk to the server
// that is gone. From any thread; when several threads notice, the first one
// says it and the others wait for the end.
[[noreturn]] void exitForLostSession(std::string_view what);

// What the end says in a Wayland session, whichever of the compositor's
// connections notices first (XWayland's included).
inline constexpr std::string_view kLostCompositor = "lost the connection to the Wayland compositor";

}  // namespace desktop
