#include "win32_label_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main_window.h"
#include "win32_text.h"

namespace {

using macro::LabelMeasurement;

std::wstring instructions() { return macro::wideFromGbk(macro::main_window::kInstructionText); }

// A font as a few widths: every character of the text is full-width (CJK),
// half-width (Latin, digits, signs) or a space. The measurement is what
// drawing the label's text in it gives, with the label's width wrapping it.
struct FontModel {
  int pitch;
  int half;
  int full;
  int space;
};

LabelMeasurement measureIn(const FontModel& font) {
  const auto width = [&font](std::wstring_view text) {
    int sum = 0;
    for (const wchar_t c : text)
      sum += c == L' ' ? font.space : c >= 0x2E80 ? font.full : font.half;
    return sum;
  };
  LabelMeasurement measured;
  measured.lineHeight = font.pitch;
  const std::wstring text = instructions();
  int drawnLines = 0;
  std::size_t start = 0;
  for (int line = 1; start <= text.size(); ++line) {
    const std::size_t end = std::min(text.find(L"\r\n", start), text.size());
    const std::wstring_view content = std::wstring_view(text).substr(start, end - start);
    const int lineWidth = width(content);
    measured.lineWidths.push_back(lineWidth);
    // A line wider than the label wraps into a second one.
    const bool wraps = lineWidth > macro::main_window::kInstructions.width;
    drawnLines += wraps ? 2 : 1;
    if (!wraps) measured.textWidth = std::max(measured.textWidth, lineWidth);
    if (line == macro::main_window::kIntervalLine) {
      const std::size_t spaces = content.find(L' ');
      measured.beforeSpaces = width(content.substr(0, spaces));
      measured.throughSpaces = width(content.substr(0, content.find_first_not_of(L' ', spaces)));
    }
    start = end + 2;
  }
  measured.textHeight = drawnLines * font.pitch;
  return measured;
}

TEST(LabelLayout, FitsOnlyWhereEveryLineShowsAndTheEditBoxHasItsGap) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(macro::labelLayoutFits(measureIn(c.model)), c.fits) << c.font;
  }
}

TEST(LabelLayout, TheClearanceAroundTheEditBoxIsKept) {
  // The interval line just clear of the box on both sides, then a pixel less
  // on each side in turn.
  LabelMeasurement measured = measureIn({12, 6, 12, 6});
  const int boxLeft = macro::main_window::kIntervalEdit.x - macro::main_window::kInstructions.x;
  const int boxRight = boxLeft + macro::main_window::kIntervalEdit.width;
  measured.beforeSpaces = boxLeft - macro::kEditBoxClearance;
  measured.throughSpaces = boxRight + macro::kEditBoxClearance;
  EXPECT_TRUE(macro::labelLayoutFits(measured));
  ++measured.beforeSpaces;
  EXPECT_FALSE(macro::labelLayoutFits(measured));
  --measured.beforeSpaces;
  --measured.throughSpaces;
  EXPECT_FALSE(macro::labelLayoutFits(measured));
}

TEST(LabelLayout, AMeasurementOfTheWrongTextNeverFits) {
  LabelMeasurement measured = measureIn({12, 6, 12, 6});
  measured.lineWidths.pop_back();
  EXPECT_FALSE(macro::labelLayoutFits(measured));
  EXPECT_FALSE(macro::labelLayoutFits(LabelMeasurement{}));
}

class ScreenDcTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(dc, nullptr); }
  void TearDown() override { ReleaseDC(nullptr, dc); }

  static LOGFONTW described(HFONT font) {
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description;
  }

  HDC dc = GetDC(nullptr);
};

// The tests' Wine prefix maps SimSun to an installed font, as a Windows has it.
TEST_F(ScreenDcTest, TheNamedFacesAreFoundAndOthersNot) {
  const struct {
    const wchar_t* face;
    bool installed;
  } cases[] = {
      {L"SimSun", true}, {L"simsun", true},
      {L"宋体", true},   {L"No Such Face Anywhere", false},
      {L"", false},      {L"A face name longer than a LOGFONT holds", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(macro::faceInstalled(dc, c.face), c.installed) << std::wstring_view(c.face).size();
  }
}

TEST_F(ScreenDcTest, TheLabelFontIsSimSunAtMostNinePointAndItsTextFits) {
  const macro::UniqueFont font = macro::chooseLabelFont(instructions());
  ASSERT_NE(font.get(), nullptr);
  const LOGFONTW chosen = described(font.get());
  EXPECT_EQ(std::wstring(chosen.lfFaceName), L"SimSun");
  const int ninePoint = MulDiv(macro::kLabelPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
  EXPECT_LT(chosen.lfHeight, 0);
  EXPECT_LE(-chosen.lfHeight, ninePoint);

  const LabelMeasurement measured = macro::measureLabel(dc, font.get(), instructions());
  EXPECT_TRUE(macro::labelLayoutFits(measured));
  std::printf(
      "figure: label font %ls at %ld px: lines %d px apart, %d px high in all; "
      "line 9 to its spaces %d px, through them %d px\n",
      chosen.lfFaceName, -chosen.lfHeight, measured.lineHeight, measured.textHeight,
      measured.beforeSpaces, measured.throughSpaces);
  // The largest that fits: a pixel more does not.
  LOGFONTW larger = chosen;
  --larger.lfHeight;
  const macro::UniqueFont next(CreateFontIndirectW(&larger));
  if (-larger.lfHeight <= ninePoint) {
    EXPECT_FALSE(macro::labelLayoutFits(macro::measureLabel(dc, next.get(), instructions())));
  }
}

TEST_F(ScreenDcTest, TheMeasurementIsWhatDrawingGives) {
  const macro::UniqueFont font = macro::chooseLabelFont(instructions());
  const LabelMeasurement measured = macro::measureLabel(dc, font.get(), instructions());
  const HGDIOBJ previous = SelectObject(dc, font.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE words{};
  GetTextExtentPoint32W(dc, L"毫秒每次", 4, &words);
  SelectObject(dc, previous);
  EXPECT_EQ(measured.lineHeight, metrics.tmHeight);
  EXPECT_EQ(measured.textHeight, macro::main_window::kInstructionLineCount * metrics.tmHeight);
  ASSERT_EQ(measured.lineWidths.size(), 12u);
  EXPECT_EQ(measured.lineWidths[8], measured.throughSpaces + words.cx);
  EXPECT_EQ(measured.textWidth, *std::ranges::max_element(measured.lineWidths));
}

TEST_F(ScreenDcTest, WithoutTheNamedFaceTheLabelTakesTheDefaultGuiFont) {
  const macro::UniqueFont font = macro::chooseLabelFont(instructions(), {L"No Such Face Anywhere"});
  ASSERT_NE(font.get(), nullptr);
  const LOGFONTW gui = described(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  const LOGFONTW chosen = described(font.get());
  EXPECT_EQ(std::wstring(chosen.lfFaceName), std::wstring(gui.lfFaceName));
  EXPECT_LE(std::abs(chosen.lfHeight), std::abs(gui.lfHeight));
}

}  // namespace
