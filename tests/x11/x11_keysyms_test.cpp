/*
 * Checks the virtual-key to keysym mapping against fixed pairs: single keys, both ends of the
 * letter and digit runs, and codes without a key.
 */
#include "x11_keysyms.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

TEST(KeysymForVirtualKey, MapsTheMacrosKeysAndTheRunsAroundThem) {
  const struct {
    desktop::VirtualKey vk;
    // 0 means no keysym. Letters expect the lowercase one: 'A' (0x41) gives XK_a (0x61), while
    // 0x40, just below the run, gives 0.
    std::uint32_t keysym;
  } cases[] = {
      {desktop::kVkRight, XK_Right},
      {desktop::kVkUp, XK_Up},
      {desktop::kVkReturn, XK_Return},
      {desktop::kVkF1, XK_F1},
      {desktop::kVkF2, XK_F2},
      {desktop::kVkF5, XK_F5},
      {0x7B, XK_F12},
      {'A', XK_a},
      {'Z', XK_z},
      {'0', XK_0},
      {'9', XK_9},
      {0x69, XK_KP_9},
      {0xA2, XK_Control_L},
      {0xA3, XK_Control_R},
      {0x07, 0},  // no key
      {0x40, 0},
      {0x88, 0},
  };
  for (const auto& c : cases) {
    // EXPECT, not ASSERT, so one wrong pair does not hide those after it.
    EXPECT_EQ(desktop::keysymForVirtualKey(c.vk), c.keysym) << "virtual key " << c.vk;
  }
}

}  // namespace
