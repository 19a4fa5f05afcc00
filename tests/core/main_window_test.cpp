#include "main_window.h"

#include <gtest/gtest.h>

#include <array>

namespace macro::main_window {
namespace {

struct Frame {
  std::int32_t left, right, top, bottom;
  bool fits;
};

// The window is 380 x 250 with its frame.
constexpr std::array kFrames{
    Frame{0, 0, 0, 0, true},                     // no window manager
    Frame{1, 1, 24, 1, true},                    // Openbox's
    Frame{5, 5, 5, 5, true},                     // an even border
    Frame{-344, 0, 0, 0, false},                 // a negative edge
    Frame{0, 0, -1, 0, false},                   //
    Frame{190, 189, 0, 0, true},                 // a pixel left
    Frame{190, 190, 0, 0, false},                // none left
    Frame{0, 0, 125, 125, false},                //
    Frame{2000000000, 2000000000, 0, 0, false},  // figures that would overflow an int when added
};

TEST(MainWindowTest, AFrameFitsWhenItLeavesAClientArea) {
  for (const Frame& f : kFrames) {
    EXPECT_EQ(frameFits(f.left, f.right, f.top, f.bottom), f.fits)
        << f.left << " " << f.right << " " << f.top << " " << f.bottom;
  }
}

}  // namespace
}  // namespace macro::main_window
