#include "label_fit.h"

#include <cmath>

namespace macro::label_fit {
namespace {

using main_window::kInstructions;
using main_window::kIntervalEdit;

// The edit box in the label's own coordinates.
constexpr double kBoxLeft = kIntervalEdit.x - kInstructions.x;
constexpr double kBoxRight = kBoxLeft + kIntervalEdit.width;
constexpr double kBoxTop = kIntervalEdit.y - kInstructions.y;
constexpr double kBoxBottom = kBoxTop + kIntervalEdit.height;

}  // namespace

bool fits(const Measurement& measured) {
  constexpr int lines = main_window::kInstructionLineCount;
  const double pitch = measured.linePitch;
  if (pitch <= 0 || measured.lineWidths.size() != lines) return false;
  // Each line's text inside its own line, so that lines never overlap.
  if (measured.inkTop < 0 || measured.inkBottom > pitch || measured.inkTop > measured.inkBottom) {
    return false;
  }
  // All lines inside the label, and none wrapped: a wrapped one adds a line.
  if (measured.textHeight != lines * pitch || measured.textHeight > kInstructions.height ||
      std::ranges::any_of(measured.lineWidths,
                          [](double width) { return width > kInstructions.width; })) {
    return false;
  }
  const double clearLeft = kBoxLeft - kBoxClearance;
  for (int line = 0; line < lines; ++line) {
    const double top = line * pitch + measured.inkTop;
    const double bottom = line * pitch + measured.inkBottom;
    if (line + 1 == main_window::kIntervalLine) {
      // Beside the box, its words left and right of it.
      if (top < kBoxTop || bottom > kBoxBottom || measured.gapStart > clearLeft ||
          measured.gapEnd < kBoxRight + kBoxClearance) {
        return false;
      }
    } else if (bottom > kBoxTop && top < kBoxBottom &&
               measured.lineWidths[static_cast<std::size_t>(line)] > clearLeft) {
      return false;
    }
  }
  return true;
}

double spaceAdvance(double ownAdvance, double emSize, double gapStart, std::size_t spaces) {
  const double reach =
      (kBoxRight + kBoxClearance - gapStart) / std::max(static_cast<double>(spaces), 1.0);
  return std::max(ownAdvance, std::ceil(std::max(emSize / 2, reach)));
}

}  // namespace macro::label_fit
