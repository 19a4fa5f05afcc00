/*
 * Checks the window's geometry functions: whether a frame leaves a client area, how lengths scale
 * with the dpi, and that layouts and centred origins follow from the scaled sizes. The first two
 * tests run through tables of cases; the third checks single figures, some of them at compile
 * time.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include <array>

namespace macro::main_window {
namespace {

struct Frame {
  // In the order in which frameFits takes them.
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
  // Opposite edges count together: 190 + 189 leaves 1 of the 380 pixels, 190 + 190 leaves none,
  // and 125 + 125 uses up the height of 250.
  for (const Frame& f : kFrames) {
    EXPECT_EQ(frameFits(f.left, f.right, f.top, f.bottom), f.fits)
        << f.left << " " << f.right << " " << f.top << " " << f.bottom;
  }
}

TEST(MainWindowTest, SizesScaleFrom96DpiRoundedToTheNearestPixel) {
  const struct {
    std::int32_t pixels;
    int dpi;
    std::int32_t scaled;
  } cases[] = {
      {380, 96, 380},  {380, 144, 570}, {250, 144, 375},
      {380, 120, 475}, {250, 120, 313},  // 312.5: halves up, as MulDiv rounds
      {161, 144, 242},                   // 241.5
      {2, 144, 3},     {2, 120, 3},     {1, 72, 1},
      {0, 144, 0},     {-3, 144, -5},  // -4.5: away from 0
      {295, 192, 590},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaledPixels(c.pixels, c.dpi), c.scaled) << c.pixels << " at " << c.dpi;
  }
}

TEST(MainWindowTest, ALayoutIsEveryPlaceScaled) {
  // Being constexpr, this also requires that layoutAt can run at compile time.
  constexpr Layout at144 = layoutAt(144);
  static_assert(at144.outerWidth == 570 && at144.outerHeight == 375);
  EXPECT_EQ(at144.intervalEdit.x, 180);
  EXPECT_EQ(at144.intervalEdit.width, 120);
  // 161 * 144 / 96 is 241.5, which rounds up to 242.
  EXPECT_EQ(at144.instructions.height, 242);
  constexpr Layout at96 = layoutAt(kBaseDpi);
  EXPECT_EQ(at96.instructions.x, kInstructions.x);
  EXPECT_EQ(at96.repeatTimer.y, kRepeatTimer.y);
  // With a layout its scaled width counts, giving 227; without one the unscaled height of 250
  // does, giving 259.
  EXPECT_EQ(centredOrigin(1024, 768, at144).x, (1024 - 570) / 2);
  EXPECT_EQ(centredOrigin(1024, 768).y, (768 - 250) / 2);
}

}  // namespace
}  // namespace macro::main_window
