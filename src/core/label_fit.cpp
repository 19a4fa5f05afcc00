#include "label_fit.h"

#include <cmath>

namespace macro::label_fit {
namespace {

// The edit box in the label's own coordinates, and the clearance beside it.
struct Box {
  double left;
  double right;
  double top;
  double bottom;
  double clearance;
};

Box boxOf(const main_window::Layout& layout) {
  const main_window::Rect& edit = layout.intervalEdit;
  const main_window::Rect& label = layout.instructions;
  const double left = edit.x - label.x;
  const double top = edit.y - label.y;
  return {left, left + edit.width, top, top + edit.height,
          static_cast<double>(main_window::scaledPixels(kBoxClearance, layout.dpi))};
}

}  // namespace

bool fits(const Measurement& measured, const main_window::Layout& layout) {
  const main_window::Rect& label = layout.instructions;
  const Box box = boxOf(layout);
  constexpr int lines = main_window::kInstructionLineCount;
  const double pitch = measured.linePitch;
  if (pitch <= 0 || measured.lineWidths.size() != lines) return false;
  // Each line's text inside its own line, so that lines never overlap.
  if (measured.inkTop < 0 || measured.inkBottom > pitch || measured.inkTop > measured.inkBottom) {
    return false;
  }
  // All lines inside the label, and none wrapped: a wrapped one adds a line.
  if (measured.textHeight != lines * pitch || measured.textHeight > label.height ||
      std::ranges::any_of(measured.lineWidths,
                          [&label](double width) { return width > label.width; })) {
    return false;
  }
  const double clearLeft = box.left - box.clearance;
  for (int line = 0; line < lines; ++line) {
    const double top = line * pitch + measured.inkTop;
    const double bottom = line * pitch + measured.inkBottom;
    if (line + 1 == main_window::kIntervalLine) {
      // Beside the box, its words left and right of it.
      if (top < box.top || bottom > box.bottom || measured.gapStart > clearLeft ||
          measured.gapEnd < box.right + box.clearance) {
        return false;
      }
    } else if (bottom > box.top && top < box.bottom &&
               measured.lineWidths[static_cast<std::size_t>(line)] > clearLeft) {
      return false;
    }
  }
  return true;
}

double spaceAdvance(double ownAdvance, double emSize, double gapStart, std::size_t spaces,
                    const main_window::Layout& layout) {
  const Box box = boxOf(layout);
  const double reach =
      (box.right + box.clearance - gapStart) / std::max(static_cast<double>(spaces), 1.0);
  return std::max(ownAdvance, std::ceil(std::max(emSize / 2, reach)));
}

}  // namespace macro::label_fit
