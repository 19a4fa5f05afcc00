// The gesture's events through XTest, behind whatever the desktop's
// connection sent before (the hotkey's ungrab): warp (unless the pointer
// was just read there), then the button; the keys. The gesture's own keys are no hotkeys: the raw
// key presses are unselected around them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "x11_gesture_pacer.h"

struct _XDisplay;

namespace desktop {

class XTestOutput final : public GestureOutput {
 public:
  // hasXTest: the server takes synthetic input (without it only the pointer
  // moves); rawKeyPresses: they are selected on `root`. beforeClick runs
  // ahead of each click, keySent after each key.
  XTestOutput(_XDisplay* display, unsigned long root, bool hasXTest, bool rawKeyPresses,
              std::function<void()> beforeClick, std::function<void()> keySent)
      : display_(display),
        root_(root),
        hasXTest_(hasXTest),
        rawKeyPresses_(rawKeyPresses),
        beforeClick_(std::move(beforeClick)),
        keySent_(std::move(keySent)) {}

  // The next click, at (x, y), goes where the pointer was just read: it
  // needs no move of the pointer first.
  void clickAtPointer(std::int32_t x, std::int32_t y) { pointerAt_ = std::pair{x, y}; }

  void rightClick(std::int32_t x, std::int32_t y) override;
  void key(std::uint8_t keycode) override;
  void flush() override;

 private:
  _XDisplay* display_;
  unsigned long root_;
  bool hasXTest_;
  bool rawKeyPresses_;
  bool keysUnwatched_ = false;  // raw key presses unselected until the flush
  std::optional<std::pair<std::int32_t, std::int32_t>> pointerAt_;  // for the next click
  std::function<void()> beforeClick_;
  std::function<void()> keySent_;
};

}  // namespace desktop
