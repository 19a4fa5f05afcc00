// The user's own key bindings, as far as sway's config text shows them, and
// the commands that take a key for this program and give it back. Sway
// replaces a binding of the same key without a word: what the user had is
// read first, to be said and put back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop::sway {

struct KeyBinding {
  std::string flags;    // the options as written ("--release --to-code"), or empty
  std::string combo;    // as written, variables expanded ("Mod4+F5", "F5")
  std::string command;  // the rest of the line
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// The last binding of `combo` in the default mode that the config leaves
// standing: blocks, continued lines, comments and variables are followed;
// modes other than the default, bindcode lines and included files are not.
[[nodiscard]] std::optional<KeyBinding> findKeyBinding(std::string_view config,
                                                       std::string_view combo);

// Whether two key combos name the same keys: modifiers in any order and
// under either name, all case aside.
[[nodiscard]] bool sameCombo(std::string_view a, std::string_view b);

// What this program binds a key to; the binding events carry it back.
[[nodiscard]] std::string hotkeyCommand(std::string_view combo);
[[nodiscard]] std::string bindCommand(std::string_view combo);
// Puts the user's binding back, or frees the key when there was none.
[[nodiscard]] std::string restoreCommand(const KeyBinding& binding);
[[nodiscard]] std::string unbindCommand(std::string_view combo);

}  // namespace desktop::sway
