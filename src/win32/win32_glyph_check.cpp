#include "win32_glyph_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace macro {
namespace {

// A character drawn as the label draws it may miss this share of its
// antialiased form's strong pixels: a monochrome rendering moves edges by a
// pixel, which the neighbourhood allows for, but a dropped stroke misses a run.
constexpr double kMissedShare = 0.1;
// A character no face has: what the face draws for it is its missing-glyph box.
constexpr wchar_t kNoCharacter = 0xFFFF;

// A grey canvas in memory: black text on white, read back as ink (0..255).
class InkCanvas {
 public:
  InkCanvas(HDC screen, int width, int height) : dc_(CreateCompatibleDC(screen)), width_(width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    if (dc_ != nullptr) bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) return;
    pixels_ = static_cast<const std::uint32_t*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  }
  InkCanvas(const InkCanvas&) = delete;
  InkCanvas& operator=(const InkCanvas&) = delete;
  ~InkCanvas() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  [[nodiscard]] bool ready() const { return pixels_ != nullptr; }
  [[nodiscard]] HDC dc() const { return dc_; }
  // The darkest channel's ink, as ClearType colours the edges.
  [[nodiscard]] int ink(int x, int y) const {
    const std::uint32_t p = pixels_[y * width_ + x];
    const auto lightest =
        static_cast<int>(std::min({p & 0xFFU, (p >> 8) & 0xFFU, (p >> 16) & 0xFFU}));
    return 255 - lightest;
  }

 private:
  HDC dc_;
  int width_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const std::uint32_t* pixels_ = nullptr;
};

// The ink of one character drawn in a font.
struct Drawing {
  int width = 0;
  int height = 0;
  std::vector<int> ink;  // 0..255
  [[nodiscard]] int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : ink[y * width + x];
  }
  friend bool operator==(const Drawing&, const Drawing&) = default;
};

Drawing draw(HDC screen, const LOGFONTW& font, wchar_t character) {
  const HFONT handle = CreateFontIndirectW(&font);
  Drawing drawing;
  if (handle == nullptr) return drawing;
  // Room for a full-width character and its overhang either side.
  const int size = 2 * std::max(std::abs(static_cast<int>(font.lfHeight)), 1);
  const InkCanvas canvas(screen, size, size);
  if (canvas.ready()) {
    const HGDIOBJ previous = SelectObject(canvas.dc(), handle);
    TEXTMETRICW metrics{};
    GetTextMetricsW(canvas.dc(), &metrics);
    ExtTextOutW(canvas.dc(), size / 4, size / 4 + metrics.tmAscent, 0, nullptr, &character, 1,
                nullptr);
    GdiFlush();
    SelectObject(canvas.dc(), previous);
    drawing.width = size;
    drawing.height = size;
    drawing.ink.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x)
        drawing.ink[static_cast<std::size_t>(y) * size + x] = canvas.ink(x, y);
    }
  }
  DeleteObject(handle);
  return drawing;
}

// Ink that counts: the antialiased form's nearly black pixels (or its
// darkest ones, where none is); the drawn
// form's marks from an eighth, as light antialiased edges are its strokes.
constexpr int kStrongInk = 160;
constexpr int kSomeInk = 32;

// Ink of the drawn form on the pixel or one beside it, above or below.
bool inkNear(const Drawing& drawn, int x, int y) {
  constexpr int kSteps[][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  return std::ranges::any_of(
      kSteps, [&](const int* step) { return drawn.at(x + step[0], y + step[1]) >= kSomeInk; });
}

}  // namespace

GlyphShortfall glyphShortfall(HDC screen, const LOGFONTW& font, wchar_t character) {
  GlyphShortfall shortfall;
  const Drawing drawn = draw(screen, font, character);
  LOGFONTW outline = font;
  outline.lfQuality = CLEARTYPE_QUALITY;
  const Drawing reference = draw(screen, outline, character);
  shortfall.box = drawn == draw(screen, font, kNoCharacter);
  // Strong: nearly black, or for a face of light strokes, near its darkest.
  const int darkest = reference.ink.empty() ? 0 : std::ranges::max(reference.ink);
  const int strong = std::min(kStrongInk, darkest * 3 / 4);
  if (strong <= 0) return shortfall;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      if (reference.at(x, y) < strong) continue;
      ++shortfall.inked;
      shortfall.missed += inkNear(drawn, x, y) ? 0 : 1;
    }
  }
  return shortfall;
}

bool drawsWhole(HDC screen, const LOGFONTW& font, std::wstring_view text) {
  std::set<wchar_t> characters(text.begin(), text.end());
  for (const wchar_t blank : {L' ', L'\r', L'\n', L'\t', L'\x3000'}) characters.erase(blank);
  return std::ranges::all_of(characters, [&](wchar_t character) {
    const GlyphShortfall shortfall = glyphShortfall(screen, font, character);
    return !shortfall.box && shortfall.inked > 0 &&
           shortfall.missed <= static_cast<int>(kMissedShare * shortfall.inked);
  });
}

}  // namespace macro
