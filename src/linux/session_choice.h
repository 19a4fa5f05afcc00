// Which desktop services a session gets: in a Wayland session, sway's,
// KWin's or GNOME's where the compositor can give them, each said in one
// line; otherwise none, and the program serves the desktop through X.
#pragma once

#include <memory>

#include "exit_watch.h"
#include "wayland_desktop_services.h"

namespace desktop {

// The window is an X one in every session; a Wayland session runs it
// through XWayland.
[[nodiscard]] bool isWaylandSession();

// In a Wayland session the sway, the KWin or the GNOME services when the
// compositor can give them, the choice said in one line; nothing otherwise.
// Needs Qt's application made. exitWatch is told what they bind.
[[nodiscard]] std::unique_ptr<WaylandDesktopServices> chooseWaylandServices(
    const ExitWatch& exitWatch);

}  // namespace desktop
