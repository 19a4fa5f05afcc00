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

using macro::label_fit::Measurement;

std::wstring instructions() { return macro::wideFromGbk(macro::main_window::kInstructionText); }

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

  const Measurement measured = macro::measureLabel(dc, font.get(), instructions());
  EXPECT_TRUE(macro::label_fit::fits(measured));
  std::printf(
      "figure: label font %ls at %ld px: lines %g px apart, %g px high in all; "
      "line 9 to its spaces %g px, through them %g px\n",
      chosen.lfFaceName, -chosen.lfHeight, measured.linePitch, measured.textHeight,
      measured.gapStart, measured.gapEnd);
  // The largest that fits: a pixel more does not.
  LOGFONTW larger = chosen;
  --larger.lfHeight;
  const macro::UniqueFont next(CreateFontIndirectW(&larger));
  if (-larger.lfHeight <= ninePoint) {
    EXPECT_FALSE(macro::label_fit::fits(macro::measureLabel(dc, next.get(), instructions())));
  }
}

TEST_F(ScreenDcTest, TheMeasurementIsWhatDrawingGives) {
  const macro::UniqueFont font = macro::chooseLabelFont(instructions());
  const Measurement measured = macro::measureLabel(dc, font.get(), instructions());
  const HGDIOBJ previous = SelectObject(dc, font.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE words{};
  GetTextExtentPoint32W(dc, L"毫秒每次", 4, &words);
  SelectObject(dc, previous);
  EXPECT_EQ(measured.linePitch, metrics.tmHeight);
  EXPECT_EQ(measured.textHeight, macro::main_window::kInstructionLineCount * metrics.tmHeight);
  ASSERT_EQ(measured.lineWidths.size(), 12u);
  EXPECT_EQ(measured.lineWidths[8], measured.gapEnd + words.cx);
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
