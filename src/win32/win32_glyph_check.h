// Whether a font draws characters whole, judged from what it draws. A face can
// map a character and still draw it wrong at a small size: Wine draws some
// CJK faces' monochrome glyphs with strokes dropped (WenQuanYi Zen Hei at 12
// px: F as a gamma, 中 as 十), and a character that comes from a face linked
// in may show as the missing-glyph box. Each character is drawn as the label
// draws it and again antialiased (CLEARTYPE_QUALITY, which renders the
// outline), and must have the antialiased form's strokes.
#pragma once

#include <windows.h>

#include <string_view>

namespace macro {

// How far a character as drawn falls short of its antialiased form.
struct GlyphShortfall {
  int inked = 0;     // pixels the antialiased form inks strongly
  int missed = 0;    // of those, pixels with no ink of the drawn form on or beside them
  bool box = false;  // drawn as the face's missing-glyph box
};

// One character of `font` (a description with a pixel height), as drawn on
// a device context compatible with `screen`.
[[nodiscard]] GlyphShortfall glyphShortfall(HDC screen, const LOGFONTW& font, wchar_t character);

// Whether every character of `text` but white space is drawn whole in
// `font`: never as the missing-glyph box, inked, and missing no more of its
// antialiased form's strokes than the edges a monochrome rendering moves.
[[nodiscard]] bool drawsWhole(HDC screen, const LOGFONTW& font, std::wstring_view text);

}  // namespace macro
