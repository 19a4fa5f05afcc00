// The instruction label draws its lines itself, as its font's LineSetting
// says: a static control would set them at the font's own line height with
// the font's own spaces, which leaves some CJK fonts' twelfth line outside
// the label and the interval line's words under the edit box. The label stays
// a static control otherwise: its class, style, text and font are as before.
#pragma once

#include <windows.h>

#include <string_view>

#include "win32_label_font.h"

namespace macro {

// Draws the label's text (lines joined by CR LF) in the font selected into
// `dc`, from its client area's top left, in the colours and mode set there.
void drawLabelLines(HDC dc, std::wstring_view text, const LineSetting& lines);

// Makes `label` paint its own text, in `font`, on the brush its parent gives
// for a static control. `font` must outlive the label.
[[nodiscard]] bool drawLabelItself(HWND label, const LabelFont& font);

}  // namespace macro
