// The instruction label's font and how its lines are set. The window's places
// are fixed in pixels and the edit box lies on the label's interval line, in
// its run of spaces, so the lines must all fit the label and the spaces must
// leave the box its gap. The label sets its lines itself: the font's own line
// height where that fits twelve lines, else closer, each line's ink centred in
// it (CJK fonts keep room for taller scripts); and its spaces wider where the
// font's own leave the words under the box.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "label_fit.h"
#include "main_window.h"

namespace macro {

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

// How the label sets its lines in one font, in pixels.
struct LineSetting {
  int linePitch = 0;     // from one line's top to the next
  int cellOffset = 0;    // from a line's top to the top of the font's cell
  int spaceAdvance = 0;  // a space's advance
};

// The label's font and its lines' setting.
struct LabelFont {
  UniqueFont font;
  LineSetting lines;
};

// The label's text split at its line breaks (CR LF).
[[nodiscard]] std::vector<std::wstring_view> labelLines(std::wstring_view text);

// Whether a font's own spaces must do, or may be widened.
enum class Spaces { kOwn, kWidened };

// The label's text (UTF-16, lines joined by CR LF) set in a font on a device
// context of the screen, in the window's layout at its resolution: the
// setting, and what it gives.
struct SetText {
  LineSetting lines;
  label_fit::Measurement measured;
};
[[nodiscard]] SetText setLabelText(
    HDC dc, HFONT font, std::wstring_view text, Spaces spaces,
    const main_window::Layout& layout = main_window::layoutAt(main_window::kBaseDpi));

// Whether a face of that name is installed (under any of its names).
[[nodiscard]] bool faceInstalled(HDC dc, std::wstring_view face);

// Whether a face of that name is at hand: installed, or added for this
// process (which Windows does not list).
[[nodiscard]] bool faceAvailable(HDC dc, std::wstring_view face);

// Whether a font has a glyph of its own for every character of `text`.
[[nodiscard]] bool hasEveryCharacter(HDC dc, HFONT font, std::wstring_view text);

// A face the label may take, and how.
struct FaceCandidate {
  std::wstring face;
  Spaces spaces;
  friend bool operator==(const FaceCandidate&, const FaceCandidate&) = default;
};

// How well a face's name says it suits the label, best first: its style
// (plain before serif before brush) and its script's forms (Simplified
// Chinese before unmarked before Japanese, Traditional or Korean).
struct FaceRank {
  int style = 0;
  int forms = 0;
  friend auto operator<=>(const FaceRank&, const FaceRank&) = default;
};
[[nodiscard]] FaceRank rankOfFace(std::wstring_view face);

// The faces the label tries, first to last: SimSun under both its names, the
// UI faces every Chinese-capable Windows has, then the installed faces that
// EnumFontFamiliesEx lists (vertical ones left out) in the order of their
// rank, first with their own spaces, then with spaces widened; last the face
// the program carries, with its own spaces, then widened.
[[nodiscard]] std::vector<FaceCandidate> labelFaceCandidates(HDC dc);

// The label's font: the first candidate that is at hand, has every
// character of the text, draws them whole and sets it so that it fits, at the
// largest pixel size up to kLabelPoints at the layout's resolution at which it
// does; where
// none does, the default GUI font scaled to that resolution at the largest
// size up to its own that fits, or else at its own.
[[nodiscard]] LabelFont chooseLabelFont(
    std::wstring_view text, const std::vector<FaceCandidate>& candidates,
    const main_window::Layout& layout = main_window::layoutAt(main_window::kBaseDpi));
[[nodiscard]] LabelFont chooseLabelFont(
    std::wstring_view text,
    const main_window::Layout& layout = main_window::layoutAt(main_window::kBaseDpi));

// The default GUI font's description at a resolution (the stock font is made
// for the system's).
[[nodiscard]] LOGFONTW guiFontAt(int dpi);

// The interval box's font at a resolution: the default GUI font where it
// draws digits and Latin whole, else the label's face at its height.
[[nodiscard]] LOGFONTW boxFontAt(int dpi, const LabelFont& label);

}  // namespace macro
