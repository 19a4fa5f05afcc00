// A custom shortcut the program put in GNOME's settings, as the exit watch
// keeps it: its entry's path. The watcher takes it out should the program
// end without doing so.
#pragma once

#include <string>

#include "exit_watch.h"

namespace desktop::gnome {

[[nodiscard]] ExitWatch::Record leftBehind(const std::string& entryPath);
[[nodiscard]] bool isLeftBehind(const ExitWatch::Record& record);
// In the watcher: takes the entry out of the list and resets it.
void giveBackLeftBehind(const ExitWatch::Record& record);

}  // namespace desktop::gnome
