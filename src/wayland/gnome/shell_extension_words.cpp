/*
 * Turns words from the bus into the program's own terms and makes no bus call itself. One table
 * serves both directions of the sighting words, so a kind and its word cannot drift apart. The
 * rest puts what the shell reported of the extension into a sentence, choosing first by whether a
 * state came at all and then by its value.
 */
#include "shell_extension_words.h"

#include <array>
#include <utility>

namespace desktop::gnome {
namespace {

// GNOME Shell's ExtensionState (misc/extensionUtils.js).
enum ShellExtensionState {
  kEnabled = 1,
  kDisabled = 2,
  kError = 3,
  kOutOfDate = 4,
  kDownloading = 5,
  kInitialized = 6,
};

using Kind = WindowSighting::Kind;
constexpr std::array<std::pair<std::string_view, Kind>, 4> kWords = {{
    {"menu-shown", Kind::MenuShown},
    {"menu-gone", Kind::MenuGone},
    {"window-shown", Kind::WindowShown},
    {"window-focused", Kind::WindowFocused},
}};

}  // namespace

// A word outside the table gives nothing, which lets the caller drop it.
std::optional<WindowSighting::Kind> sightingKind(std::string_view word) {
  for (const auto& [name, kind] : kWords) {
    if (name == word) return kind;
  }
  return std::nullopt;
}

// The view points at a string literal, so it stays valid after the call; a kind outside the table
// gives an empty one.
std::string_view sightingWord(WindowSighting::Kind kind) {
  for (const auto& [name, known] : kWords) {
    if (known == kind) return name;
  }
  return {};
}

std::string extensionAbsence(std::optional<double> state, const std::string& error,
                             bool installed) {
  const std::string uuid(kExtensionUuid);
  const std::string extension = "GNOME Shell's extension " + uuid;
  const std::string enable = "gnome-extensions enable " + uuid;
  if (!state && !installed) return extension + " is not installed (banmacro's package installs it)";
  if (!state) {
    return extension + " was installed after this login (GNOME Shell loads it at the next one, " +
           "once enabled with " + enable + ")";
  }
  // A missing state has returned above, so the dereference holds. The cast cuts the bus's double
  // to the enum's number: 2.0 is kDisabled, and 0 or 99 falls to the default.
  switch (static_cast<int>(*state)) {
    case kEnabled:
      return extension + " is enabled but does not answer" +
             (error.empty() ? std::string() : " (" + error + ")");
    case kDisabled:
    case kInitialized:
      return extension + " is disabled (" + enable + " enables it)";
    case kError:
      return extension + " failed" + (error.empty() ? std::string() : " (" + error + ")");
    case kOutOfDate:
      return extension + " is not made for this version of GNOME Shell";
    case kDownloading:
      return extension + " is still being installed";
    default:
      return extension + " is in an unknown state";
  }
}

}  // namespace desktop::gnome
