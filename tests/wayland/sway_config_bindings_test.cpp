/*
 * Tests the search of a sway config for the user's binding of a key, and the commands that take
 * the key over and give it back. A KeyBinding holds the flags, the combination and the command,
 * and restoreCommand joins these three again. What the search finds is therefore enough to restore
 * the binding.
 */
#include "sway_config_bindings.h"

#include <gtest/gtest.h>

namespace {

using desktop::sway::findKeyBinding;
using desktop::sway::KeyBinding;

// The result keeps the config's own spelling: a search for "Ctrl+Shift+F1" returns
// "Shift+Control+F1". An empty result covers a key that was never bound, was unbound later or is
// bound only in another mode.
TEST(SwayConfigBindings, FindsTheUsersBindingOfAKeyInTheDefaultMode) {
  // In the row with $m and $mkey, replacing $m first would turn $mkey into "Mod4key", and the F2
  // binding would be missed. A # starts a comment only at the start of a line, so elsewhere it
  // stays part of the command.
  const struct {
    const char* what;
    const char* config;
    const char* combo;
    std::optional<KeyBinding> found;
  } cases[] = {
      {"none", "set $mod Mod4\nbindsym $mod+Return exec foot\n", "F5", std::nullopt},
      {"plain", "bindsym F5 exec grim\n", "F5", KeyBinding{"", "F5", "exec grim"}},
      {"name case aside", "bindsym f5 exec grim\n", "F5", KeyBinding{"", "f5", "exec grim"}},
      {"flags kept, --no-warn not", "bindsym --release --no-warn --to-code F5 exec grim\n", "F5",
       KeyBinding{"--release --to-code", "F5", "exec grim"}},
      {"with a modifier it is another key", "bindsym Mod4+F5 exec grim\n", "F5", std::nullopt},
      {"modifiers in any order, either name", "bindsym Shift+Control+F1 kill\n", "Ctrl+Shift+F1",
       KeyBinding{"", "Shift+Control+F1", "kill"}},
      {"the last one stands", "bindsym F5 exec a\nbindsym F5 exec b\n", "F5",
       KeyBinding{"", "F5", "exec b"}},
      {"unbound again", "bindsym F5 exec a\nunbindsym F5\n", "F5", std::nullopt},
      {"a variable for the key", "set $shot F5\nbindsym $shot exec grim\n", "F5",
       KeyBinding{"", "F5", "exec grim"}},
      {"longer variable names first", "set $m Mod4\nset $mkey F2\nbindsym $mkey exec a\n", "F2",
       KeyBinding{"", "F2", "exec a"}},
      {"comments and indented lines",
       "# bindsym F5 exec no\n   bindsym F5 exec yes # not a comment\n", "F5",
       KeyBinding{"", "F5", "exec yes # not a comment"}},
      {"a continued line", "bindsym F1 \\\n  exec foot\n", "F1", KeyBinding{"", "F1", "exec foot"}},
      {"a bindsym block", "bindsym --locked {\n  F2 exec a\n  F5 exec b\n}\n", "F5",
       KeyBinding{"--locked", "F5", "exec b"}},
      {"another mode's binding", "mode \"resize\" {\n  bindsym F5 mode default\n}\n", "F5",
       std::nullopt},
      {"after another mode's block",
       "mode \"resize\" {\n bindsym F5 mode default\n}\nbindsym F5 "
       "exec c\n",
       "F5", KeyBinding{"", "F5", "exec c"}},
      {"a one-line mode binding", "mode resize bindsym F5 mode default\n", "F5", std::nullopt},
      {"another key that starts alike", "bindsym F10 exec a\nbindsym F1x exec b\n", "F1",
       std::nullopt},
      {"no trailing newline", "bindsym F5 exec grim", "F5", KeyBinding{"", "F5", "exec grim"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findKeyBinding(c.config, c.combo), c.found) << c.what;
  }
}

TEST(SwayConfigBindings, CommandsThatTakeAndGiveBackAKey) {
  using namespace desktop::sway;
  // What follows the combination is the same text as hotkeyCommand's below, so the command of a
  // binding that ran can be compared with it.
  EXPECT_EQ(bindCommand("F5"), "bindsym --no-warn F5 nop banmacro F5");
  EXPECT_EQ(hotkeyCommand("F5"), "nop banmacro F5");
  EXPECT_EQ(unbindCommand("F2"), "unbindsym F2");
  // Empty flags leave no extra space. The search drops --no-warn from the flags, so adding it here
  // does not double it.
  EXPECT_EQ(restoreCommand({"", "F5", "exec grim"}), "bindsym --no-warn F5 exec grim");
  EXPECT_EQ(restoreCommand({"--release --to-code", "f5", "exec grim -g x"}),
            "bindsym --no-warn --release --to-code f5 exec grim -g x");
}

}  // namespace
