// What a Wayland desktop's services leave with the desktop while they hold
// it, told to the exit watch, and given back by the watcher when the program
// ends without giving it back itself (killed, crashed). Each desktop's
// records are its own (sway_left_behind, kwin_left_behind,
// gnome_left_behind); the record's first word says whose.
#pragma once

#include "exit_watch.h"

namespace desktop {

// In the watcher: gives back one record of any desktop's, when the desktop
// is still there to take it; nothing is said (the watcher has no terminal).
void giveBackLeftBehind(const ExitWatch::Record& record);

}  // namespace desktop
