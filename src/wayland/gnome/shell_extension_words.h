// What banmacro's GNOME Shell extension and GNOME Shell itself say of it on
// the session bus, in this program's terms: the kind of each sighting the
// extension sends, and the state GNOME Shell gives an extension. No D-Bus
// here: the unit tests hold the words to the meanings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window_sighting.h"

namespace desktop::gnome {

// The extension's UUID, and where it serves in the shell.
inline constexpr std::string_view kExtensionUuid = "banmacro@banmacro.github.io";
inline constexpr std::string_view kSightingsPath = "/org/banmacro/WindowSightings";
inline constexpr std::string_view kSightingsInterface = "org.banmacro.WindowSightings";
// From this version of its on, the extension takes the hotkeys too: a method
// that grabs a key for the caller, and the signal that says it was pressed.
inline constexpr unsigned kKeysVersion = 2;
inline constexpr std::string_view kGrabKeyMethod = "GrabKey";
inline constexpr std::string_view kKeyPressedSignal = "KeyPressed";

// The kind a Sighted signal names: "menu-shown", "menu-gone",
// "window-shown", "window-focused"; nothing for a word it does not know.
[[nodiscard]] std::optional<WindowSighting::Kind> sightingKind(std::string_view word);
// The word for a kind.
[[nodiscard]] std::string_view sightingWord(WindowSighting::Kind kind);

// Why the extension does not watch, from GNOME Shell's GetExtensionInfo:
// its "state" (nothing when the shell knows no such extension), and the
// shell's "error" for a failed one or the call's for one enabled that did
// not answer; `installed`: its files are where GNOME Shell looks (a shell
// finds an extension installed since it started at the next login). For
// a line that goes on ": menus and dialogs ...".
[[nodiscard]] std::string extensionAbsence(std::optional<double> state, const std::string& error,
                                           bool installed);

}  // namespace desktop::gnome
