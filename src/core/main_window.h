// The main window as data, shared by every shell: its size, its controls'
// places, and the texts they start with. Texts are code page 936 (GBK) bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace macro::main_window {

struct Rect {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

struct Point {
  std::int32_t x;
  std::int32_t y;
};

// Outer size of the window, frame included.
inline constexpr std::int32_t kOuterWidth = 380;
inline constexpr std::int32_t kOuterHeight = 250;

// Control rectangles relative to the client area, stacked in this order, the
// first on top: the edit box lies over the label's ninth line.
inline constexpr Rect kIntervalEdit{120, 104, 80, 40};  // 编辑框1
inline constexpr Rect kRepeatTimer{288, 128, 56, 40};   // 时钟1, never visible
inline constexpr Rect kInstructions{48, 24, 295, 161};  // 标签1

inline constexpr std::string_view kInitialInterval = "2000";

inline constexpr int kInstructionLineCount = 12;
inline constexpr int kIntervalLine = 9;  // the line the edit box sits on, from 1

// Twelve lines joined by CR LF.
inline constexpr std::string_view kInstructionText =
    "F1\xBF\xAA\xC6\xF4\xC8\xAB\xD7\xD4\xB6\xAF\xB7\xE2\xC8\xCB\x0D\x0A"  // F1开启全自动封人
    "\x0D\x0A"
    "F2\xB9\xD8\xB1\xD5\xC8\xAB\xD7\xD4\xB6\xAF\xB7\xE2\xC8\xCB\x0D\x0A"  // F2关闭全自动封人
    "\x0D\x0A"
    "F5\xCA\xD6\xB6\xAF\xB7\xE2\xB5\xF4\xD1\xA1\xD6\xD0\xB5\xC4\xC8\xCB\x0D\x0A"  // F5手动封掉选中的人
    "\x0D\x0A"
    "\x0D\x0A"
    "\x0D\x0A"
    // 封人速度：, 17 spaces, 毫秒每次
    "\xB7\xE2\xC8\xCB\xCB\xD9\xB6\xC8\xA3\xBA                 "
    "\xBA\xC1\xC3\xEB\xC3\xBF\xB4\xCE\x0D\x0A"
    "\x0D\x0A"
    "\x0D\x0A"
    "1000\xBA\xC1\xC3\xEB=1\xC3\xEB";  // 1000毫秒=1秒

// The resolution the sizes above are given for; a display of another one
// scales them.
inline constexpr int kBaseDpi = 96;

// Pixels at 96 DPI as so many at `dpi`, rounded to the nearest, halves up
// (as Windows' MulDiv rounds them).
[[nodiscard]] constexpr std::int32_t scaledPixels(std::int32_t pixels, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(pixels) * dpi;
  const std::int64_t half = kBaseDpi / 2;
  return static_cast<std::int32_t>(product >= 0 ? (product + half) / kBaseDpi
                                                : -((-product + half) / kBaseDpi));
}

[[nodiscard]] constexpr Rect scaledRect(const Rect& rect, int dpi) {
  return {scaledPixels(rect.x, dpi), scaledPixels(rect.y, dpi), scaledPixels(rect.width, dpi),
          scaledPixels(rect.height, dpi)};
}

// The window at one resolution: every size above scaled from 96 DPI.
struct Layout {
  int dpi;
  std::int32_t outerWidth;
  std::int32_t outerHeight;
  Rect intervalEdit;
  Rect repeatTimer;
  Rect instructions;
};

[[nodiscard]] constexpr Layout layoutAt(int dpi) {
  return {dpi,
          scaledPixels(kOuterWidth, dpi),
          scaledPixels(kOuterHeight, dpi),
          scaledRect(kIntervalEdit, dpi),
          scaledRect(kRepeatTimer, dpi),
          scaledRect(kInstructions, dpi)};
}

// Where the window goes: centred on a screen of the given size by its outer size.
[[nodiscard]] constexpr Point centredOrigin(std::int32_t screenWidth, std::int32_t screenHeight,
                                            const Layout& layout = layoutAt(kBaseDpi)) {
  return {(screenWidth - layout.outerWidth) / 2, (screenHeight - layout.outerHeight) / 2};
}

// Whether a frame a window manager announces can be one around the window:
// no edge negative, and inside the outer size a client area of at least a
// pixel each way. Another client may write any figures in its place.
[[nodiscard]] constexpr bool frameFits(std::int32_t left, std::int32_t right, std::int32_t top,
                                       std::int32_t bottom) {
  return left >= 0 && right >= 0 && top >= 0 && bottom >= 0 &&
         static_cast<std::int64_t>(left) + right < kOuterWidth &&
         static_cast<std::int64_t>(top) + bottom < kOuterHeight;
}

}  // namespace macro::main_window
