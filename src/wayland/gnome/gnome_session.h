// Whether this Wayland session is a GNOME one whose desktop this program can
// serve: a GNOME session whose keyboard shortcut settings can be written.
// Mutter's remote desktop input is not required: without it the hotkeys
// work and the gesture does nothing, said in `inputRefused`.
#pragma once

#include <memory>
#include <string>

#include "gnome_desktop_services.h"

namespace desktop {

// Needs Qt's application made: the session bus is Qt's. The services; or
// nothing, and why in `why`, when the session cannot have them. exitWatch:
// told of the shortcuts the services add; it outlives them.
[[nodiscard]] std::unique_ptr<GnomeDesktopServices> connectGnomeSession(std::string& why,
                                                                        std::string& inputRefused,
                                                                        const ExitWatch& exitWatch);

}  // namespace desktop
