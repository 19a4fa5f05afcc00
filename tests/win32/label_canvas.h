// A bitmap of the label's size in memory, to draw the label's text on and
// read back which pixels it inked.
#pragma once

#include <windows.h>

#include <cstdint>

#include "main_window.h"

namespace macro::test {

class Canvas {
 public:
  // Filled with `background`; text drawn on it black, on no background.
  explicit Canvas(HDC screen, COLORREF background = RGB(255, 255, 255))
      : dc_(CreateCompatibleDC(screen)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<const std::uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, kWidth, kHeight};
    const HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  [[nodiscard]] HDC dc() const { return dc_; }
  [[nodiscard]] bool ready() const { return pixels_ != nullptr; }

  [[nodiscard]] std::uint32_t pixel(int x, int y) const {
    GdiFlush();
    return pixels_[y * kWidth + x] & 0xFFFFFF;
  }
  // Dark in some channel: the black text, or the edges of its glyphs.
  [[nodiscard]] bool inked(int x, int y) const {
    const std::uint32_t p = pixel(x, y);
    return (p & 0xFF) < 128 || ((p >> 8) & 0xFF) < 128 || ((p >> 16) & 0xFF) < 128;
  }
  [[nodiscard]] bool rowInked(int y, int from = 0, int to = kWidth) const {
    for (int x = from; x < to; ++x) {
      if (inked(x, y)) return true;
    }
    return false;
  }
  [[nodiscard]] bool columnInked(int x, int top, int bottom) const {
    for (int y = top; y < bottom; ++y) {
      if (inked(x, y)) return true;
    }
    return false;
  }

  static constexpr int kWidth = main_window::kInstructions.width;
  static constexpr int kHeight = main_window::kInstructions.height;

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const std::uint32_t* pixels_ = nullptr;
};

}  // namespace macro::test
