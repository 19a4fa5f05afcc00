// What a desktop shows of the target's windows as they come and go: a popup
// menu shown or gone, a new top-level window (the dialog a menu's item
// opens) shown or given the keyboard focus. Where a desktop reports a kind,
// the gesture waits for it; where it reports none, fixed bounds hold.
// No Wayland here: each desktop's watcher makes these from what its
// compositor, its shell or the accessibility bus says.
#pragma once

#include <chrono>
#include <string>

namespace desktop {

struct WindowSighting {
  enum class Kind {
    MenuShown,      // a popup menu appeared
    MenuGone,       // a popup menu went
    WindowShown,    // a new top-level window (not a menu) appeared
    WindowFocused,  // a window got the keyboard focus
  };
  Kind kind = Kind::WindowFocused;
  std::chrono::steady_clock::time_point at;  // when this program learned of it
  std::string application;                   // its app id where the desktop says it, or empty
};

// The kinds a desktop reports at all, said once before the services serve.
struct DesktopSight {
  bool menus = false;    // MenuShown and MenuGone
  bool windows = false;  // WindowShown and WindowFocused
};

}  // namespace desktop
