/*
 * Tests the search for a GNOME shortcut that already holds a key. Accelerators are first compared
 * in pairs, then a list of named shortcuts, each with its own accelerators, is searched for a key.
 */
#include "gnome_shortcut_holders.h"

#include <gtest/gtest.h>

namespace {

using desktop::gnome::holderOf;
using desktop::gnome::sameAccelerator;
using desktop::gnome::Shortcut;

TEST(GnomeShortcutHolders, AcceleratorsCompareAsKeysNotAsText) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"F1", "F1", true},
      {"f1", "F1", true},
      {"<Primary>F1", "<Control>F1", true},
      {"<Ctrl><Shift>F5", "<Shift><Control>F5", true},
      {"<Mod4>F2", "<Super>F2", true},
      {"<Super>F1", "F1", false},  // GNOME's help by default: not the bare key
      {"F1", "F10", false},
      {"", "F1", false},          // a disabled shortcut holds nothing
      {"<Control", "F1", false},  // broken: holds nothing
      {"<Bogus>F1", "F1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameAccelerator(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(GnomeShortcutHolders, TheFirstShortcutThatTakesTheKeyIsNamed) {
  const std::vector<Shortcut> shortcuts = {
      {"Help", {"", "<Super>F1"}},
      {"Switch to workspace 2", {"<Super>2", "F2"}},
      {"Another custom F2", {"F2"}},
  };
  // Help has F1 only together with Super, and its empty accelerator matches nothing.
  EXPECT_EQ(holderOf("F1", shortcuts), std::nullopt);
  // Two shortcuts hold F2. The earlier one in the list is named, although F2 is only its second
  // accelerator.
  EXPECT_EQ(holderOf("F2", shortcuts), "Switch to workspace 2");
  EXPECT_EQ(holderOf("F5", shortcuts), std::nullopt);
  EXPECT_EQ(holderOf("F2", {}), std::nullopt);
}

}  // namespace
