// Whether the instruction label's text, measured by a shell in one font, lies
// in the window as it must: the twelve lines inside the label, and the speed
// line (the interval line) beside the edit box, its words left and right of
// the box and clear of it. The shells measure with their own toolkits and
// pass the figures here, in pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "main_window.h"

namespace macro::label_fit {

// Pixels kept clear between the label's text and the edit box's sides, at 96 DPI.
inline constexpr int kBoxClearance = 2;

// The widest line pitch at which the twelve lines fit the label of a layout.
[[nodiscard]] constexpr int largestLinePitch(const main_window::Layout& layout) {
  return layout.instructions.height / main_window::kInstructionLineCount;
}
inline constexpr int kLargestLinePitch =
    largestLinePitch(main_window::layoutAt(main_window::kBaseDpi));

// Characters [begin, end) of a line.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The interval line's gap, where the edit box sits: its first run of spaces.
// Without a space, the empty run at the line's end.
template <typename Char>
[[nodiscard]] constexpr Span gapOf(std::basic_string_view<Char> line) {
  const std::size_t begin = std::min(line.find(Char{' '}), line.size());
  return {begin, std::min(line.find_first_not_of(Char{' '}, begin), line.size())};
}

// The label's text in one font, as a shell lays it out.
struct Measurement {
  double linePitch = 0;  // from one line's top to the next
  // Where each line's text lies, from the line's top: its ink where the shell
  // reads that, else the font's whole cell.
  double inkTop = 0;
  double inkBottom = 0;
  double textHeight = 0;           // the whole text as drawn, wrapped lines included
  std::vector<double> lineWidths;  // each line alone, unwrapped
  // The interval line's gap, from the label's left edge.
  double gapStart = 0;
  double gapEnd = 0;
};

// Every line whole inside the label and none wrapped; no line's text under
// the edit box; the interval line beside the box, its gap reaching past both
// of the box's sides by kBoxClearance (scaled). The figures are pixels at the
// layout's resolution.
[[nodiscard]] bool fits(
    const Measurement& measured,
    const main_window::Layout& layout = main_window::layoutAt(main_window::kBaseDpi));

// The advance a space of the label takes in a font whose full-width
// characters are `emSize` wide and whose own space is `ownAdvance`: at least
// half a full-width character, and enough for `spaces` spaces from `gapStart`
// to reach past the edit box of the layout. Whole pixels, where the font's
// own is not.
[[nodiscard]] double spaceAdvance(
    double ownAdvance, double emSize, double gapStart, std::size_t spaces,
    const main_window::Layout& layout = main_window::layoutAt(main_window::kBaseDpi));

}  // namespace macro::label_fit
