// Whether this Wayland session is a sway one whose desktop this program can
// serve: sway's IPC answers on $SWAYSOCK and the compositor offers virtual
// keyboards and pointers.
#pragma once

#include <memory>
#include <string>

#include "sway_desktop_services.h"

namespace desktop {

// The sway services, connected and subscribed; nothing, and why in `why`,
// when the session cannot have them.
// exitWatch: told what the services bind; it outlives them.
[[nodiscard]] std::unique_ptr<SwayDesktopServices> connectSwaySession(std::string& why,
                                                                      const ExitWatch& exitWatch);

}  // namespace desktop
