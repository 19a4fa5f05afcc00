// What the program holds of KWin, as the exit watch keeps it: a
// kglobalaccel action registered (its component, action and their names)
// and the KWin script loaded (its plugin name). The watcher gives them back
// over the session bus should the program end without doing so.
#pragma once

#include <QString>
#include <QStringList>

#include "exit_watch.h"

namespace desktop::kwin {

[[nodiscard]] ExitWatch::Record shortcutLeftBehind(const QStringList& action);
[[nodiscard]] ExitWatch::Record scriptLeftBehind(const QString& plugin);
[[nodiscard]] bool isLeftBehind(const ExitWatch::Record& record);
// In the watcher: unregisters the action or unloads the script, if the bus
// and KWin are still there. GLib's bus: the watcher has no Qt application.
void giveBackLeftBehind(const ExitWatch::Record& record);

}  // namespace desktop::kwin
