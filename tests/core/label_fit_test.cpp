#include "label_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "main_window.h"

namespace {

using macro::label_fit::fits;
using macro::label_fit::gapOf;
using macro::label_fit::kBoxClearance;
using macro::label_fit::Measurement;
using macro::label_fit::spaceAdvance;
using macro::label_fit::Span;
namespace layout = macro::main_window;

// The edit box in the label's coordinates.
constexpr int kBoxLeft = layout::kIntervalEdit.x - layout::kInstructions.x;
constexpr int kBoxRight = kBoxLeft + layout::kIntervalEdit.width;

// A font as a few widths: every character of the instructions is full-width
// (a GBK double-byte character), half-width (Latin, digits, signs) or a space.
// The text lies in `inkTop`..`inkBottom` of each line; by default the whole
// line, as GDI's cell gives it.
struct FontModel {
  int pitch;
  int half;
  int full;
  int space;
  int inkTop = 0;
  int inkBottom = -1;  // -1: the pitch
};

double widthIn(const FontModel& font, std::string_view gbk) {
  double sum = 0;
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte >= 0x80) {
      sum += font.full;
      ++i;  // the trail byte
    } else {
      sum += byte == ' ' ? font.space : font.half;
    }
  }
  return sum;
}

// What laying the instructions out in that font gives, a line wider than
// the label wrapping into a second one.
Measurement measureIn(const FontModel& font,
                      const layout::Layout& at = layout::layoutAt(layout::kBaseDpi)) {
  Measurement measured;
  measured.linePitch = font.pitch;
  measured.inkTop = font.inkTop;
  measured.inkBottom = font.inkBottom < 0 ? font.pitch : font.inkBottom;
  const std::string_view text = layout::kInstructionText;
  int drawnLines = 0;
  std::size_t start = 0;
  for (int line = 1; start <= text.size(); ++line) {
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    const std::string_view content = text.substr(start, end - start);
    const double width = widthIn(font, content);
    measured.lineWidths.push_back(width);
    drawnLines += width > at.instructions.width ? 2 : 1;
    if (line == layout::kIntervalLine) {
      const Span gap = gapOf(content);
      measured.gapStart = widthIn(font, content.substr(0, gap.begin));
      measured.gapEnd = widthIn(font, content.substr(0, gap.end));
    }
    start = end + 2;
  }
  measured.textHeight = drawnLines * font.pitch;
  return measured;
}

TEST(LabelFit, FitsOnlyWhereEveryLineShowsAndTheEditBoxHasItsGap) {
  const struct {
    const char* font;
    FontModel model;
    bool fits;
  } cases[] = {
      {"SimSun 9 pt at 96 dpi", {12, 6, 12, 6}, true},
      {"the CJK font Wine maps SimSun to, at 11 px", {13, 7, 11, 7}, true},
      {"a small font: the last line lies beside the box, clear of it", {10, 5, 10, 7}, true},
      // Lines 12 or 13 px apart leave room for none taller.
      {"SimSun 9 pt at 120 dpi: the last line is cut", {15, 8, 15, 8}, false},
      {"14 px lines: the last one is cut", {14, 7, 12, 7}, false},
      // The default GUI font of a Western Windows, Chinese glyphs linked in.
      {"narrow spaces: the words after them fall under the box", {13, 4, 11, 3}, false},
      {"wide Chinese glyphs: the words before the box run under it", {13, 7, 15, 7}, false},
      {"wide spaces: the interval line wraps", {12, 6, 12, 12}, false},
      {"9 px lines: the interval line starts above the box", {9, 5, 9, 8}, false},
      {"a small font whose last line reaches under the box", {10, 9, 10, 7}, false},
      // Lines set at a pitch of their own, their ink placed in it.
      {"13 px lines, the ink centred in them", {13, 6, 12, 6, 1, 12}, true},
      {"ink taller than its line: it runs into the next", {13, 6, 12, 6, 0, 14}, false},
      {"ink above its line's top", {13, 6, 12, 6, -1, 12}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fits(measureIn(c.model)), c.fits) << c.font;
  }
}

TEST(LabelFit, AtAnotherResolutionTheScaledLayoutIsWhatTheFontMustFit) {
  // SimSun 9 pt at each resolution, as its pixels scale: it fits the window
  // laid out at its own resolution, and a larger one does not fit a smaller
  // layout.
  const struct {
    int dpi;
    FontModel model;
  } cases[] = {{96, {12, 6, 12, 6}}, {120, {15, 8, 15, 8}}, {144, {18, 9, 18, 9}}};
  for (const auto& c : cases) {
    const layout::Layout at = layout::layoutAt(c.dpi);
    EXPECT_TRUE(fits(measureIn(c.model, at), at)) << c.dpi;
    if (c.dpi > layout::kBaseDpi) {
      EXPECT_FALSE(fits(measureIn(c.model))) << c.dpi;
    }
    // The spaces reach past the scaled box and its scaled clearance.
    const Measurement measured = measureIn(c.model, at);
    const double space = spaceAdvance(c.model.space, c.model.full, measured.gapStart, 17, at);
    EXPECT_GE(measured.gapStart + 17 * space, at.intervalEdit.x - at.instructions.x +
                                                  at.intervalEdit.width +
                                                  layout::scaledPixels(kBoxClearance, c.dpi))
        << c.dpi;
  }
}

TEST(LabelFit, TheClearanceAroundTheEditBoxIsKept) {
  // The interval line just clear of the box on both sides, then a pixel less
  // on each side in turn.
  Measurement measured = measureIn({12, 6, 12, 6});
  measured.gapStart = kBoxLeft - kBoxClearance;
  measured.gapEnd = kBoxRight + kBoxClearance;
  EXPECT_TRUE(fits(measured));
  ++measured.gapStart;
  EXPECT_FALSE(fits(measured));
  --measured.gapStart;
  --measured.gapEnd;
  EXPECT_FALSE(fits(measured));
}

TEST(LabelFit, ALineBesideTheBoxMustEndBeforeIt) {
  // Line 8 lies beside the box at a pitch of 13 (rows 91 to 104 of the label,
  // the box from 80): it is empty in the instructions, but a text there
  // would run under the box.
  Measurement measured = measureIn({13, 6, 12, 6});
  ASSERT_TRUE(fits(measured));
  measured.lineWidths[7] = kBoxLeft - kBoxClearance;
  EXPECT_TRUE(fits(measured));
  measured.lineWidths[7] += 1;
  EXPECT_FALSE(fits(measured));
}

TEST(LabelFit, AMeasurementOfTheWrongTextNeverFits) {
  Measurement measured = measureIn({12, 6, 12, 6});
  measured.lineWidths.pop_back();
  EXPECT_FALSE(fits(measured));
  EXPECT_FALSE(fits(Measurement{}));
}

TEST(LabelFit, TheGapIsTheFirstRunOfSpaces) {
  const struct {
    const char* what;
    std::u16string_view line;
    Span gap;
  } cases[] = {
      {"between Chinese words", u"\u5C01\u4EBA\uFF1A   \u6BEB\u79D2", {3, 6}},
      {"only the first run", u"a b  c", {1, 2}},
      {"at the start", u"   words", {0, 3}},
      {"at the end", u"words   ", {5, 8}},
      {"none: empty, at the end", u"no-space", {8, 8}},
      {"an empty line", u"", {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gapOf(c.line), c.gap) << c.what;
  }
  // The instructions' own interval line: five characters, 17 spaces.
  const std::u16string_view speedLine =
      u"\u5C01\u4EBA\u901F\u5EA6\uFF1A                 \u6BEB\u79D2\u6BCF\u6B21";
  EXPECT_EQ(gapOf(speedLine), (Span{5, 22}));
  EXPECT_EQ(gapOf(std::wstring_view(L"x  y")), (Span{1, 3}));
}

TEST(LabelFit, ASpaceIsWideEnoughForTheGapToReachPastTheBox) {
  const double reach = kBoxRight + kBoxClearance;  // 154
  const struct {
    const char* what;
    double own;
    double em;
    double gapStart;
    std::size_t spaces;
    double advance;
  } cases[] = {
      // 60 + 17 * 6 = 162: half a full-width character is enough.
      {"SimSun at 12 px", 6, 12, 60, 17, 6},
      {"a font's own wider space is kept", 7, 12, 60, 17, 7},
      // (154 - 55) / 17 is 5.8: whole pixels, so 6.
      {"narrow spaces at 11 px are widened", 2, 11, 55, 17, 6},
      {"at least half of a full-width character", 3, 13, 110, 17, 7},
      {"one space must span the whole box", 3, 12, 60, 1, reach - 60},
      {"no space at all: as if one", 3, 12, 60, 0, reach - 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spaceAdvance(c.own, c.em, c.gapStart, c.spaces), c.advance) << c.what;
    EXPECT_GE(c.gapStart + static_cast<double>(std::max<std::size_t>(c.spaces, 1)) * c.advance,
              reach)
        << c.what;
  }
}

}  // namespace
