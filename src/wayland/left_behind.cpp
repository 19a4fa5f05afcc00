/*
 * Hands a record to the first desktop that recognises it, asking sway, then KWin, then GNOME; one
 * that none recognises is dropped silently.
 */
#include "left_behind.h"

#include "gnome_left_behind.h"
#include "kwin_left_behind.h"
#include "sway_left_behind.h"

namespace desktop {

void giveBackLeftBehind(const ExitWatch::Record& record) {
  if (sway::isLeftBehind(record)) {
    sway::giveBackLeftBehind(record);
  } else if (kwin::isLeftBehind(record)) {
    kwin::giveBackLeftBehind(record);
  } else if (gnome::isLeftBehind(record)) {
    gnome::giveBackLeftBehind(record);
  }
}

}  // namespace desktop
