#include "win32_label_font.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "main_window.h"
#include "win32_warning.h"

namespace macro {
namespace {

using main_window::kInstructions;
using main_window::kIntervalEdit;

// How a left-aligned static control lays out its text.
constexpr UINT kLabelFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
// Below this no text is worth reading.
constexpr int kSmallestPixels = 6;

// The screen's device context, released when it goes.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  [[nodiscard]] HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A font selected into a device context until this goes.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), previous_(SelectObject(dc, font)) {}
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  ~SelectedFont() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

int drawnHeight(HDC dc, std::wstring_view text) {
  RECT rect{0, 0, kInstructions.width, 0};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, kLabelFormat | DT_CALCRECT);
  return rect.bottom - rect.top;
}

int extent(HDC dc, std::wstring_view text) {
  SIZE size{};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

int CALLBACK noteFace(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metrics*/, DWORD /*type*/,
                      LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

// The font at the largest pixel size from its own down whose layout fits. Its
// height keeps its meaning: the characters' (negative) or the cell's.
std::optional<UniqueFont> fitted(HDC dc, LOGFONTW font, std::wstring_view text) {
  const int sign = font.lfHeight > 0 ? 1 : -1;
  for (int pixels = std::abs(font.lfHeight); pixels >= kSmallestPixels; --pixels) {
    font.lfHeight = sign * pixels;
    UniqueFont candidate(CreateFontIndirectW(&font));
    if (candidate.get() != nullptr && label_fit::fits(measureLabel(dc, candidate.get(), text)))
      return candidate;
  }
  return std::nullopt;
}

}  // namespace

UniqueFont& UniqueFont::operator=(UniqueFont&& other) noexcept {
  if (this != &other) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = std::exchange(other.font_, nullptr);
  }
  return *this;
}

UniqueFont::~UniqueFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

label_fit::Measurement measureLabel(HDC dc, HFONT font, std::wstring_view text) {
  const SelectedFont selected(dc, font);
  label_fit::Measurement measured;
  // The pitch as drawn: what a second line adds.
  measured.linePitch = drawnHeight(dc, L"X\r\nX") - drawnHeight(dc, L"X");
  measured.inkBottom = measured.linePitch;
  measured.textHeight = drawnHeight(dc, text);

  constexpr std::wstring_view kBreak = L"\r\n";
  std::size_t start = 0;
  for (int line = 1;; ++line) {
    const std::size_t end = std::min(text.find(kBreak, start), text.size());
    const std::wstring_view content = text.substr(start, end - start);
    measured.lineWidths.push_back(extent(dc, content));
    if (line == main_window::kIntervalLine) {
      const label_fit::Span gap = label_fit::gapOf(content);
      measured.gapStart = extent(dc, content.substr(0, gap.begin));
      measured.gapEnd = extent(dc, content.substr(0, gap.end));
    }
    if (end == text.size()) break;
    start = end + kBreak.size();
  }
  return measured;
}

bool faceInstalled(HDC dc, const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  const std::wstring_view name(face);
  if (name.empty() || name.size() >= LF_FACESIZE) return false;
  std::ranges::copy(name, wanted.lfFaceName);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

UniqueFont chooseLabelFont(std::wstring_view text, std::initializer_list<const wchar_t*> faces) {
  const ScreenDc screen;
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  const HDC dc = screen.get();
  if (dc != nullptr) {
    for (const wchar_t* face : faces) {
      if (!faceInstalled(dc, face)) continue;
      LOGFONTW named = gui;
      // The characters' height in points, as a font dialog gives it.
      named.lfHeight = -MulDiv(kLabelPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
      named.lfCharSet = DEFAULT_CHARSET;
      std::ranges::fill(named.lfFaceName, L'\0');
      std::ranges::copy(std::wstring_view(face), named.lfFaceName);
      if (auto font = fitted(dc, named, text)) return std::move(*font);
    }
    if (auto font = fitted(dc, gui, text)) return std::move(*font);
  }
  desktop::warn("the instructions fit the window in no font at hand; they may run under the box");
  return UniqueFont(CreateFontIndirectW(&gui));
}

}  // namespace macro
