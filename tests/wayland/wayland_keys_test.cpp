/*
 * Checks the translation of virtual keys and modifier flags into the forms other systems expect:
 * sway's key names, Qt's key codes, GNOME's accelerator strings and the kernel's evdev codes. Each
 * test is a table with one loop. A key that a form does not cover must give nullopt rather than a
 * wrong name, so the tables for hotkeys include keys just outside F1 to F24.
 */
#include "wayland_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using namespace desktop;

// F1 to F24 are the virtual keys 0x70 to 0x87, so the rows with 0x6F and 0x88 test both edges.
// Modifiers come before the key in a fixed order; Alt is written Mod1 and the Windows key Mod4.
TEST(WaylandKeys, HotkeyNamesForSwaysBindsym) {
  const struct {
    ModifierFlags modifiers;
    VirtualKey key;
    std::optional<std::string> combo;
  } cases[] = {
      {0, kVkF1, "F1"},
      {0, kVkF2, "F2"},
      {0, kVkF5, "F5"},
      {0, 0x87, "F24"},
      {kModControl | kModShift, kVkF1, "Ctrl+Shift+F1"},
      {kModAlt | kModWin, kVkF5, "Mod1+Mod4+F5"},
      {0, 0x6F, std::nullopt},  // below F1
      {0, 0x88, std::nullopt},  // past F24
      {0, kVkReturn, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swayKeyCombo(c.modifiers, c.key), c.combo) << "virtual key " << c.key;
  }
}

// Qt puts the modifiers in the high bits of the key's own code. Ctrl (0x04000000) and Shift
// (0x02000000) added to F1 (0x01000030) give 0x07000030. The function keys are consecutive, so F24
// is 0x30 + 23 = 0x47 in the low byte.
TEST(WaylandKeys, QtKeyCodesForKdesGlobalShortcuts) {
  const struct {
    ModifierFlags modifiers;
    VirtualKey key;
    std::optional<std::int32_t> code;
  } cases[] = {
      {0, kVkF1, 0x01000030},
      {0, kVkF2, 0x01000031},
      {0, kVkF5, 0x01000034},
      {0, 0x87, 0x01000047},  // F24
      {kModControl | kModShift, kVkF1, 0x07000030},
      {kModAlt | kModWin, kVkF5, 0x19000034},
      {0, 0x6F, std::nullopt},  // below F1
      {0, 0x88, std::nullopt},  // past F24
      {0, kVkReturn, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qtKeyCode(c.modifiers, c.key), c.code) << "virtual key " << c.key;
  }
}

// GNOME writes each modifier in angle brackets directly before the key, with no plus sign between
// them.
TEST(WaylandKeys, AcceleratorsForGnomesShortcutSettings) {
  const struct {
    ModifierFlags modifiers;
    VirtualKey key;
    std::optional<std::string> accelerator;
  } cases[] = {
      {0, kVkF1, "F1"},
      {0, kVkF5, "F5"},
      {kModControl | kModShift, kVkF1, "<Control><Shift>F1"},
      {kModAlt | kModWin, kVkF5, "<Alt><Super>F5"},
      {0, 0x88, std::nullopt},  // past F24
      {0, kVkReturn, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gnomeAccelerator(c.modifiers, c.key), c.accelerator) << "virtual key " << c.key;
  }
}

// The expected codes are the kernel header's constants. F12 has a row of its own because evdev
// does not number F11 and F12 straight after F10, so adding an offset to KEY_F1 would give a wrong
// code there.
TEST(WaylandKeys, EvdevCodesOfTheGesturesKeysAndTheHotkeys) {
  const struct {
    VirtualKey key;
    std::optional<std::uint32_t> code;
  } cases[] = {
      {kVkRight, KEY_RIGHT}, {kVkUp, KEY_UP}, {kVkReturn, KEY_ENTER}, {kVkF1, KEY_F1},
      {kVkF2, KEY_F2},       {kVkF5, KEY_F5}, {0x7B, KEY_F12},        {0x07, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(evdevKeyCode(c.key), c.code) << "virtual key " << c.key;
}

}  // namespace
