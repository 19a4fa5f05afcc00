// Whether this Wayland session is a KWin one whose desktop this program can
// serve: a KDE session (or KWin on the session bus) whose kglobalaccel
// answers. KWin's fake input is not required: without it the hotkeys work
// and the gesture does nothing, said in `inputRefused`.
#pragma once

#include <memory>
#include <string>

#include "kwin_desktop_services.h"

namespace desktop {

// Needs Qt's application made: the session bus is Qt's. The services; or
// nothing, and why in `why`, when the session cannot have them. exitWatch:
// told what the services hold of KWin; it outlives them.
[[nodiscard]] std::unique_ptr<KwinDesktopServices> connectKwinSession(std::string& why,
                                                                      std::string& inputRefused,
                                                                      const ExitWatch& exitWatch);

}  // namespace desktop
