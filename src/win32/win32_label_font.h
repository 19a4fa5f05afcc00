// The instruction label's font. The window's places are fixed in pixels and
// the edit box lies on the label's interval line, in its run of spaces, so the
// font must be one whose lines all fit the label and whose spaces are wide
// enough to leave the box its gap. The default GUI font is neither on most
// systems (its spaces are narrow, and it may lack the Chinese glyphs), so the
// label names a Chinese font and sizes it by measuring.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "label_fit.h"

namespace macro {

// The faces tried for the label, first to last: installed with every display
// language, with half-width spaces, under its English and its Chinese name.
inline constexpr std::initializer_list<const wchar_t*> kLabelFaces = {L"SimSun", L"宋体"};
// The size the label asks for first; smaller ones follow if its text does not fit.
inline constexpr int kLabelPoints = 9;

// A GDI font, deleted when it goes.
class UniqueFont {
 public:
  UniqueFont() = default;
  explicit UniqueFont(HFONT font) : font_(font) {}
  UniqueFont(UniqueFont&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}
  UniqueFont& operator=(UniqueFont&& other) noexcept;
  UniqueFont(const UniqueFont&) = delete;
  UniqueFont& operator=(const UniqueFont&) = delete;
  ~UniqueFont();
  [[nodiscard]] HFONT get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

// Measures the label's text (UTF-16, lines joined by CR LF) in a font, as the
// label draws it, on a device context of the screen: each line in the font's
// whole cell, its lines that far apart.
[[nodiscard]] label_fit::Measurement measureLabel(HDC dc, HFONT font, std::wstring_view text);

// Whether a face of that name is installed (under any of its names).
[[nodiscard]] bool faceInstalled(HDC dc, const wchar_t* face);

// The label's font: the first of `faces` that is installed, at the largest
// pixel size up to kLabelPoints at the screen's resolution at which the
// label's text fits; where none is installed or none fits, the default GUI
// font at the largest size up to its own that fits, or else at its own.
[[nodiscard]] UniqueFont chooseLabelFont(std::wstring_view text,
                                         std::initializer_list<const wchar_t*> faces = kLabelFaces);

}  // namespace macro
