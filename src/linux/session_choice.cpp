/*
 * Tries the compositors in a fixed order, sway, KWin, then GNOME, and returns the first session
 * that connects. Each attempt has a string of its own for why it failed, and the three are joined
 * in the one warning written when none connects. A session that connects but is refused input is
 * still returned, and its warning then carries the refusal.
 */
#include "session_choice.h"

#include <QtGlobal>

#include <string>

#include "gnome_session.h"
#include "kwin_session.h"
#include "sway_session.h"
#include "warning.h"

namespace desktop {

// Qt's environment calls lock, unlike getenv.
bool isWaylandSession() {
  // Either sign is enough here, while chooseWaylandServices needs WAYLAND_DISPLAY: with
  // XDG_SESSION_TYPE=wayland alone this is true and no services are chosen.
  return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

std::unique_ptr<WaylandDesktopServices> chooseWaylandServices(const ExitWatch& exitWatch) {
  if (!qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) return nullptr;
  std::string notSway;
  if (auto sway = connectSwaySession(notSway, exitWatch)) {
    warn(
        "Wayland session (sway): hotkeys through sway's IPC, input through virtual keyboard and "
        "pointer");
    return sway;
  }
  std::string notKwin;
  std::string inputRefused;
  if (auto kwin = connectKwinSession(notKwin, inputRefused, exitWatch)) {
    if (inputRefused.empty()) {
      warn("Wayland session (KWin): hotkeys through kglobalaccel, input through KWin's fake input");
    } else {
      warn("Wayland session (KWin): hotkeys through kglobalaccel, but " + inputRefused +
           ": the gesture does nothing (see the README)");
    }
    return kwin;
  }
  std::string notGnome;
  if (auto gnome = connectGnomeSession(notGnome, inputRefused, exitWatch)) {
    // shellTakesKeys is asked before watchesWindows, so a session with both gets the first
    // message. The second and third differ in how menus are handled, seen through the extension or
    // given fixed times. The last branch is left for refused input and asks about the keys again.
    if (inputRefused.empty() && gnome->shellTakesKeys()) {
      warn(
          "Wayland session (GNOME): hotkeys, menus and windows through banmacro's GNOME Shell "
          "extension, input through Mutter's remote desktop; GNOME does not tell where the "
          "pointer is, so the click goes where it rests");
    } else if (inputRefused.empty() && gnome->watchesWindows()) {
      warn(
          "Wayland session (GNOME): hotkeys through GNOME's custom shortcuts, input through "
          "Mutter's remote desktop, menus and windows seen through banmacro's GNOME Shell "
          "extension; GNOME does not tell where the pointer is, so the click goes where it "
          "rests");
    } else if (inputRefused.empty()) {
      warn(
          "Wayland session (GNOME): hotkeys through GNOME's custom shortcuts, input through "
          "Mutter's remote desktop; GNOME does not tell where the pointer is, so the click goes "
          "where it rests, and a menu is given fixed times (see the README)");
    } else {
      warn(std::string("Wayland session (GNOME): hotkeys through ") +
           (gnome->shellTakesKeys() ? "banmacro's GNOME Shell extension"
                                    : "GNOME's custom shortcuts") +
           ", but " + inputRefused + ": the gesture does nothing (see the README)");
    }
    return gnome;
  }
  warn("Wayland session, not served as sway's (" + notSway + "), KWin's (" + notKwin +
       ") nor GNOME's (" + notGnome + "): hotkeys and input through XWayland reach X windows only");
  return nullptr;
}

}  // namespace desktop
