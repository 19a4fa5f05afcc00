// Which of GNOME's keyboard shortcuts already takes a key: GNOME grabs the
// first it finds and leaves a custom shortcut of the same key dead, so a
// key held elsewhere is reported rather than bound.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::gnome {

struct Shortcut {
  std::string name;                       // how a person finds it in the settings
  std::vector<std::string> accelerators;  // "F1", "<Super>F1", "<Primary><Alt>Delete"
};

// Whether two accelerators name the same keys: the modifiers as a set,
// with GTK's aliases (<Primary>, <Ctrl>, <Control>; <Mod1>, <Alt>;
// <Mod4>, <Super>), and the key's name in any case.
[[nodiscard]] bool sameAccelerator(std::string_view a, std::string_view b);

// The name of the first shortcut that takes `accelerator`; nothing when none
// does.
[[nodiscard]] std::optional<std::string> holderOf(std::string_view accelerator,
                                                  const std::vector<Shortcut>& shortcuts);

}  // namespace desktop::gnome
