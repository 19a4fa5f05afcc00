// A sway binding the program made, as the exit watch keeps it: the command
// that gives the key back (the user's binding put back, or the key unbound),
// run on sway's IPC by the watcher should the program end without running it.
#pragma once

#include <string>

#include "exit_watch.h"

namespace desktop::sway {

[[nodiscard]] ExitWatch::Record leftBehind(std::string giveBackCommand);
[[nodiscard]] bool isLeftBehind(const ExitWatch::Record& record);
// In the watcher: runs the command on $SWAYSOCK, if sway is still there.
void giveBackLeftBehind(const ExitWatch::Record& record);

}  // namespace desktop::sway
