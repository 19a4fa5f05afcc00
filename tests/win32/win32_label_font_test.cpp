/*
 * Checks how the label's font is picked and how its text is set, measured and drawn. Candidate
 * faces are tried in order; one is taken when it has the characters and the text fits around the
 * edit box, with its spaces widened where the candidate allows it. setLabelText gives both the
 * line setting and its measurements, and drawLabelLines is checked against them pixel by pixel on
 * a Canvas. The tests run on real fonts and need the named ones installed; the carried face comes
 * from the executable's own resources.
 */
#include "win32_label_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "label_canvas.h"
#include "main_window.h"
#include "win32_carried_face.h"
#include "win32_glyph_check.h"
#include "win32_label_drawing.h"
#include "win32_text.h"

namespace {

using macro::FaceCandidate;
using macro::LabelFont;
using macro::Spaces;
using macro::label_fit::Measurement;
using macro::test::Canvas;
namespace layout = macro::main_window;

// The text is kept in GBK and converted on each call, so callers get a string of their own.
std::wstring instructions() { return macro::wideFromGbk(layout::kInstructionText); }

// The edit box in the label's coordinates.
constexpr int kBoxLeft = layout::kIntervalEdit.x - layout::kInstructions.x;
// One past the box's last column, so a gap that ends here would just touch the box.
constexpr int kBoxRight = kBoxLeft + layout::kIntervalEdit.width;

// Gives back what the font was created with, not the face GDI found for it. A name read this way
// shows which candidate was chosen, even where the system maps it to another font.
LOGFONTW described(HFONT font) {
  LOGFONTW description{};
  GetObjectW(font, sizeof description, &description);
  return description;
}

class ScreenDcTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test's body, so the tests can rely on the screen's device
  // context and on the carried face being loaded.
  void SetUp() override {
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(carried.added());
  }
  void TearDown() override { ReleaseDC(nullptr, dc); }

  // A face at a pixel size.
  [[nodiscard]] macro::UniqueFont font(const wchar_t* face, int pixels) const {
    LOGFONTW wanted{};
    // Negative asks for the height of the characters; a positive value would mean the height of
    // the whole cell, which gives smaller glyphs.
    wanted.lfHeight = -pixels;
    wanted.lfCharSet = DEFAULT_CHARSET;
    // The structure starts zeroed, so the copied name ends in a null as long as it has at most 31
    // characters.
    std::ranges::copy(std::wstring_view(face), wanted.lfFaceName);
    return macro::UniqueFont(CreateFontIndirectW(&wanted));
  }

  [[nodiscard]] int ninePoint() const {
    // Points to pixels at the screen's resolution: nine points at 96 dots per inch are 9 * 96 / 72
    // = 12 pixels.
    return MulDiv(macro::kLabelPoints, GetDeviceCaps(dc, LOGPIXELSY), 72);
  }

  HDC dc = GetDC(nullptr);
  // The program's carried face, from this executable's resources.
  const macro::CarriedFace carried{GetModuleHandleW(nullptr)};
};

// The tests' Wine prefix maps SimSun to an installed font, as a Windows has it.
TEST_F(ScreenDcTest, TheNamedFacesAreFoundAndOthersNot) {
  const struct {
    std::wstring_view face;
    bool installed;
  } cases[] = {
      {L"SimSun", true}, {L"simsun", true},
      {L"宋体", true},   {L"No Such Face Anywhere", false},
      {L"", false},      {L"A face name longer than a LOGFONT holds", false},
  };
  for (const auto& c : cases) {
    // The message gives the name's length, because the name itself is wide text.
    EXPECT_EQ(macro::faceInstalled(dc, c.face), c.installed) << c.face.size();
  }
}

TEST_F(ScreenDcTest, TheLabelFontIsSimSunAtMostNinePointAndItsTextFits) {
  // Called without a list, so it goes through the program's own candidates, of which SimSun is the
  // first.
  const LabelFont chosen = macro::chooseLabelFont(instructions());
  ASSERT_NE(chosen.font.get(), nullptr);
  const LOGFONTW face = described(chosen.font.get());
  EXPECT_EQ(std::wstring(face.lfFaceName), L"SimSun");
  // Confirms the sign before the next line negates the height to get pixels.
  EXPECT_LT(face.lfHeight, 0);
  EXPECT_LE(-face.lfHeight, ninePoint());

  // Sets the text again with the chosen font. The pitch and the space advance must come out the
  // same, or the label would be drawn differently from what was measured when the font was picked.
  const macro::SetText set =
      macro::setLabelText(dc, chosen.font.get(), instructions(), Spaces::kWidened);
  EXPECT_TRUE(macro::label_fit::fits(set.measured));
  EXPECT_EQ(set.lines.linePitch, chosen.lines.linePitch);
  EXPECT_EQ(set.lines.spaceAdvance, chosen.lines.spaceAdvance);
  std::printf(
      "figure: label font %ls at %ld px: lines %d px apart, the cell %d px down; spaces %d px; "
      "line 9 to its spaces %g px, through them %g px\n",
      face.lfFaceName, -face.lfHeight, chosen.lines.linePitch, chosen.lines.cellOffset,
      chosen.lines.spaceAdvance, set.measured.gapStart, set.measured.gapEnd);
  // The largest that fits: a pixel more does not.
  LOGFONTW larger = face;
  // Heights are negative, so going down by one makes the font a pixel larger: -12 becomes -13.
  --larger.lfHeight;
  const macro::UniqueFont next(CreateFontIndirectW(&larger));
  // Checked only below the nine-point limit. At the limit it was the limit that stopped the
  // growth, and a larger font might well fit.
  if (-larger.lfHeight <= ninePoint()) {
    EXPECT_FALSE(macro::label_fit::fits(
        macro::setLabelText(dc, next.get(), instructions(), Spaces::kWidened).measured));
  }
}

TEST_F(ScreenDcTest, LinesAreSetAtTheFontsOwnHeightWhereTwelveFitElseTheirInkIsCentred) {
  const int largest = macro::label_fit::kLargestLinePitch;
  // The range of sizes is meant to reach both branches: cells that fit the largest pitch and cells
  // taller than it.
  for (int pixels = 8; pixels <= 16; ++pixels) {
    const macro::UniqueFont mono = font(L"WenQuanYi Micro Hei Mono", pixels);
    TEXTMETRICW metrics{};
    // The previous font is selected back, as a font must not be deleted while a device context
    // still uses it.
    const HGDIOBJ previous = SelectObject(dc, mono.get());
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    const macro::SetText set = macro::setLabelText(dc, mono.get(), instructions(), Spaces::kOwn);
    const Measurement& measured = set.measured;
    if (metrics.tmHeight <= largest) {
      EXPECT_EQ(set.lines.linePitch, metrics.tmHeight) << pixels;
      EXPECT_EQ(set.lines.cellOffset, 0) << pixels;
    } else {
      // A cell taller than the largest pitch is not given more room. The line stays at the pitch
      // and the cell is shifted so that the ink, not the cell, sits in the middle.
      EXPECT_EQ(set.lines.linePitch, largest) << pixels;
      const double above = measured.inkTop;
      const double below = largest - measured.inkBottom;
      // One pixel of difference is allowed because an odd remainder cannot be halved: 5 spare rows
      // split into 2 and 3.
      EXPECT_LE(std::abs(above - below), 1) << pixels << ": " << above << " above, " << below;
    }
    // The height counts whole lines, the blank ones included.
    EXPECT_EQ(measured.textHeight, layout::kInstructionLineCount * set.lines.linePitch);
  }
}

TEST_F(ScreenDcTest, NarrowSpacesAreWidenedOnlyWhereThatIsAllowed) {
  // WenQuanYi Micro Hei's own spaces are a quarter of a full-width character.
  const macro::UniqueFont narrow = font(L"WenQuanYi Micro Hei", 12);
  const macro::SetText own = macro::setLabelText(dc, narrow.get(), instructions(), Spaces::kOwn);
  const macro::SetText widened =
      macro::setLabelText(dc, narrow.get(), instructions(), Spaces::kWidened);
  // Half of a 12 pixel character is 6. This face's own space is about 3, so the gap that the
  // spaces leave for the edit box is too narrow and the text does not fit.
  EXPECT_LT(own.lines.spaceAdvance, 6);
  EXPECT_FALSE(macro::label_fit::fits(own.measured));
  EXPECT_GE(widened.lines.spaceAdvance, 6);
  EXPECT_TRUE(macro::label_fit::fits(widened.measured));
  // Widening moves what comes after the spaces, not what comes before them.
  EXPECT_EQ(widened.measured.gapStart, own.measured.gapStart);
  // The gap is 17 spaces long, so it grows by 17 pixels for each pixel added to a space: at 6
  // pixels it is 102 wide.
  EXPECT_EQ(widened.measured.gapEnd - widened.measured.gapStart, 17 * widened.lines.spaceAdvance);
}

TEST_F(ScreenDcTest, TheDrawnLinesLieWhereTheSettingSays) {
  const struct {
    const wchar_t* face;
    int pixels;
    Spaces spaces;
  } cases[] = {
      {L"SimSun", 12, Spaces::kWidened},                    // its cell fits: a static's layout
      {L"WenQuanYi Micro Hei Mono", 12, Spaces::kOwn},      // a cell taller than the line
      {L"WenQuanYi Micro Hei", 12, Spaces::kWidened},       // narrow spaces widened
      {L"WenQuanYi Micro Hei Mono", 10, Spaces::kWidened},  // a small font
  };
  const std::vector<std::wstring_view> lines = macro::labelLines(instructions());
  for (const auto& c : cases) {
    const macro::UniqueFont drawn = font(c.face, c.pixels);
    const macro::SetText set = macro::setLabelText(dc, drawn.get(), instructions(), c.spaces);
    // The checks of the gap below hold only for a setting that fits, so a case that does not fit
    // stops here.
    ASSERT_TRUE(macro::label_fit::fits(set.measured)) << c.pixels;
    // A new white bitmap for each case, so no ink is left over from the face before.
    const Canvas canvas(dc);
    ASSERT_TRUE(canvas.ready());
    const HGDIOBJ previous = SelectObject(canvas.dc(), drawn.get());
    // Draws with the setting just measured; the rest of the loop compares the pixels with those
    // measurements.
    macro::drawLabelLines(canvas.dc(), instructions(), set.lines);
    SelectObject(canvas.dc(), previous);

    const int pitch = set.lines.linePitch;
    for (int line = 0; line < layout::kInstructionLineCount; ++line) {
      const int top = line * pitch;
      const bool text = !lines[static_cast<std::size_t>(line)].empty();
      bool any = false;
      // The second bound matters for the last line, whose pitch may reach past the bottom of the
      // label and of the bitmap.
      for (int y = top; y < top + pitch && y < layout::kInstructions.height; ++y) {
        const bool ink = canvas.rowInked(y);
        any = any || ink;
        // Nothing outside the rows the setting gives the text.
        if (y < top + set.measured.inkTop || y >= top + set.measured.inkBottom) {
          EXPECT_FALSE(ink) << c.pixels << " px, line " << line + 1 << ", row " << y;
        }
      }
      // Works both ways: a line with text must leave some ink and a blank line none.
      EXPECT_EQ(any, text) << c.pixels << " px, line " << line + 1;
    }
    // The interval line: ink in the last character before the gap and in
    // the first after it, none in the gap.
    const int top = (layout::kIntervalLine - 1) * pitch;
    // The measurements are fractional; cutting them down gives the pixel column in which each edge
    // lies.
    const auto gapStart = static_cast<int>(set.measured.gapStart);
    const auto gapEnd = static_cast<int>(set.measured.gapEnd);
    // Looks through the columns from `from` up to but not including `to`, over the height of the
    // interval line.
    const auto inkedIn = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        if (canvas.columnInked(x, top, top + pitch)) return true;
      }
      return false;
    };
    // One character's width on each side of the gap must hold ink. This catches text that stops
    // short or is shifted, which an empty gap alone would not show.
    EXPECT_TRUE(inkedIn(gapStart - c.pixels, gapStart)) << c.pixels;
    EXPECT_TRUE(inkedIn(gapEnd, gapEnd + c.pixels)) << c.pixels;
    for (int x = gapStart; x < gapEnd; ++x) {
      EXPECT_FALSE(canvas.columnInked(x, top, top + pitch)) << c.pixels << " px, column " << x;
    }
    // The gap has to cover the edit box and the clearance on both sides; otherwise the box would
    // hide part of the words.
    EXPECT_LE(gapStart, kBoxLeft - macro::label_fit::kBoxClearance);
    EXPECT_GE(gapEnd, kBoxRight + macro::label_fit::kBoxClearance);
  }
}

TEST_F(ScreenDcTest, AFaceHasEveryCharacterOnlyWithGlyphsOfItsOwn) {
  const macro::UniqueFont chinese = font(L"WenQuanYi Micro Hei", 12);
  const macro::UniqueFont latin = font(L"DejaVu Sans", 12);
  // Makes sure the Latin face is really there. Were it missing, GDI would pick a substitute, and
  // the answers below would be about another font.
  ASSERT_TRUE(macro::faceInstalled(dc, L"DejaVu Sans"));
  EXPECT_TRUE(macro::hasEveryCharacter(dc, chinese.get(), instructions()));
  EXPECT_FALSE(macro::hasEveryCharacter(dc, latin.get(), instructions()));
  // The line break has no glyph and must not count as a missing character.
  EXPECT_TRUE(macro::hasEveryCharacter(dc, latin.get(), L"F1 = 1000\r\n"));
}

TEST_F(ScreenDcTest, TheCandidatesAreTheNamedFacesThenTheListedOnesThenTheCarriedOne) {
  const std::vector<FaceCandidate> candidates = macro::labelFaceCandidates(dc);
  const std::vector<FaceCandidate> named = {{L"SimSun", Spaces::kWidened},
                                            {L"宋体", Spaces::kWidened},
                                            {L"Microsoft YaHei UI", Spaces::kWidened},
                                            {L"Microsoft YaHei", Spaces::kWidened}};
  // Four named faces in front and two entries for the carried one at the end; anything beyond
  // those six was listed from the system. At least one such face is needed for the checks below to
  // mean something.
  ASSERT_GT(candidates.size(), named.size() + 2);
  EXPECT_TRUE(std::equal(named.begin(), named.end(), candidates.begin()));
  // Last the carried face, with its own spaces, then widened.
  const std::wstring carried = macro::CarriedFace::kFace;
  EXPECT_EQ(candidates[candidates.size() - 2], (FaceCandidate{carried, Spaces::kOwn}));
  EXPECT_EQ(candidates.back(), (FaceCandidate{carried, Spaces::kWidened}));
  // Between them: each listed face once with its own spaces, then once
  // widened, the best ranked first.
  const std::vector<FaceCandidate> listed(candidates.begin() + 4, candidates.end() - 2);
  ASSERT_EQ(listed.size() % 2, 0u);
  // The listed part is the same sequence of faces twice, first with their own spaces and then
  // widened, so entry i and entry half + i must name the same face.
  const std::size_t half = listed.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    EXPECT_EQ(listed[i].spaces, Spaces::kOwn);
    EXPECT_EQ(listed[half + i], (FaceCandidate{listed[i].face, Spaces::kWidened}));
    // GDI lists a second version of East Asian fonts, marked with @, whose glyphs are turned for
    // vertical writing.
    EXPECT_NE(listed[i].face.front(), L'@') << "a vertical face";
    // The carried face is loaded and could turn up in the system's list too, which would move it
    // ahead of its place at the end.
    EXPECT_NE(listed[i].face, carried);
    if (i > 0) {
      // Equal ranks are allowed, so the order among equals is left open.
      EXPECT_LE(macro::rankOfFace(listed[i - 1].face), macro::rankOfFace(listed[i].face)) << i;
    }
    // Compares with all earlier faces, not just the neighbour, as duplicates need not be adjacent.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(listed[i].face, listed[j].face);
  }
  const auto mono = [](const FaceCandidate& c) { return c.face == L"WenQuanYi Micro Hei Mono"; };
  // A face known to be installed must turn up, which shows that the list really comes from the
  // system.
  EXPECT_TRUE(std::ranges::any_of(listed, mono));
}

TEST(FaceRank, PlainSimplifiedFacesComeFirst) {
  using macro::FaceRank;
  const struct {
    std::wstring_view face;
    // Lower is better in both parts. In the table, style is 0 for sans, 1 for serif and 2 for the
    // brush-like Kai faces; forms is 0 for a name marked as simplified, 1 for one without a mark
    // and 2 for one marked for another region.
    FaceRank rank;
  } cases[] = {
      {L"Noto Sans Mono CJK SC", {0, 0}},
      {L"Noto Sans CJK JP", {0, 2}},
      {L"Noto Sans CJK TC", {0, 2}},
      {L"Noto Sans CJK KR", {0, 2}},
      {L"WenQuanYi Micro Hei", {0, 1}},
      {L"Droid Sans Fallback", {0, 1}},
      {L"Noto Serif CJK SC", {1, 0}},
      {L"AR PL UMing CN", {1, 0}},
      {L"AR PL UMing TW MBE", {1, 2}},
      {L"AR PL UKai CN", {2, 0}},
      {L"AR PL UKai HK", {2, 2}},
      {L"文鼎PL简中楷", {2, 0}},
      // Marks are words of their own: the "sc" and "tw" in longer words are none.
      {L"Discovery Sans", {0, 1}},
      {L"Twine Hei", {0, 1}},
  };
  for (const auto& c : cases) {
    const FaceRank rank = macro::rankOfFace(c.face);
    // Narrow text, so that the name can go into the failure message.
    const std::string name = macro::gbkFromWide(c.face);
    EXPECT_EQ(rank.style, c.rank.style) << name;
    EXPECT_EQ(rank.forms, c.rank.forms) << name;
  }
  EXPECT_LT(macro::rankOfFace(L"Noto Sans CJK SC"), macro::rankOfFace(L"Noto Sans CJK JP"));
  // Style outweighs forms: a Japanese sans at {0, 2} still comes before a simplified Kai at {2,
  // 0}.
  EXPECT_LT(macro::rankOfFace(L"Noto Sans CJK JP"), macro::rankOfFace(L"AR PL UKai CN"));
}

// Faces that drop strokes at small sizes depend on the machine's fontconfig
// rules; the end-to-end font tests run them (test_windows_fonts).
TEST_F(ScreenDcTest, AFaceDrawsWholeOnlyWithEveryStrokeOfEveryCharacter) {
  const struct {
    const wchar_t* face;
    int pixels;
    bool whole;
  } cases[] = {
      {L"WenQuanYi Micro Hei Mono", 12, true},
      {L"WenQuanYi Micro Hei Mono", 18, true},
      {macro::CarriedFace::kFace, 12, true},
      {macro::CarriedFace::kFace, 15, true},
      // Its Latin alone: the Chinese comes out as boxes or not at all.
      {L"DejaVu Sans", 12, false},
  };
  const std::wstring text = instructions();
  for (const auto& c : cases) {
    // drawsWhole takes the description of a font rather than a font, so it is built here and not
    // with the fixture's helper.
    LOGFONTW wanted{};
    wanted.lfHeight = -c.pixels;
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::ranges::copy(std::wstring_view(c.face), wanted.lfFaceName);
    EXPECT_EQ(macro::drawsWhole(dc, wanted, text), c.whole) << c.pixels << " px";
  }
  // The missing-glyph box is told from a glyph.
  LOGFONTW micro{};
  micro.lfHeight = -12;
  micro.lfCharSet = DEFAULT_CHARSET;
  std::ranges::copy(std::wstring_view(L"WenQuanYi Micro Hei Mono"), micro.lfFaceName);
  // 0xFFFF is not a character in Unicode, so the face can have no glyph for it and what it draws
  // is its missing-glyph box.
  EXPECT_TRUE(macro::glyphShortfall(dc, micro, 0xFFFF).box);
  EXPECT_FALSE(macro::glyphShortfall(dc, micro, L'中').box);
  EXPECT_FALSE(macro::drawsWhole(dc, micro, L"\xE000"));  // a private-use character it lacks
}

TEST_F(ScreenDcTest, TheCarriedFaceHasTheLabelsCharactersAndIsTakenLast) {
  ASSERT_TRUE(macro::faceAvailable(dc, macro::CarriedFace::kFace));
  const macro::UniqueFont carried = font(macro::CarriedFace::kFace, 12);
  EXPECT_TRUE(macro::hasEveryCharacter(dc, carried.get(), instructions()));
  // Covers what a user may type into the box: plain and full-width digits, the signs and the
  // exponent letter.
  EXPECT_TRUE(macro::hasEveryCharacter(dc, carried.get(), L"0123456789０１２３４５６７８９.-+e"));
  // Only the label's characters and what the box shows: no other Chinese.
  EXPECT_FALSE(macro::hasEveryCharacter(dc, carried.get(), L"汉"));
  // The first candidate does not exist and the second lacks the Chinese, so both are passed over
  // and the carried face is reached.
  const LabelFont chosen =
      macro::chooseLabelFont(instructions(), {{L"No Such Face Anywhere", Spaces::kOwn},
                                              {L"DejaVu Sans", Spaces::kOwn},
                                              {macro::CarriedFace::kFace, Spaces::kOwn},
                                              {macro::CarriedFace::kFace, Spaces::kWidened}});
  ASSERT_NE(chosen.font.get(), nullptr);
  EXPECT_EQ(std::wstring(described(chosen.font.get()).lfFaceName), macro::CarriedFace::kFace);
  // The carried face may have to shrink a little to fit, but by no more than two pixels: at 96
  // dots per inch it is at least 10 pixels high.
  EXPECT_GE(-described(chosen.font.get()).lfHeight, ninePoint() - 2);
}

TEST_F(ScreenDcTest, TheBoxKeepsTheDefaultGuiFontWhereItDrawsDigitsWhole) {
  const LabelFont label = macro::chooseLabelFont(instructions());
  // A stock font belongs to the system, so it is only described here and not handed to a
  // UniqueFont, which would delete it.
  const LOGFONTW gui = described(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  // The label's font is passed as well, but where the default GUI font draws the digits whole,
  // that one must come back with its face and height unchanged.
  const LOGFONTW box = macro::boxFontAt(GetDeviceCaps(dc, LOGPIXELSY), label);
  EXPECT_EQ(std::wstring(box.lfFaceName), std::wstring(gui.lfFaceName));
  EXPECT_EQ(box.lfHeight, gui.lfHeight);
}

TEST_F(ScreenDcTest, TheFirstCandidateWithEveryCharacterThatFitsIsTaken) {
  const struct {
    const char* what;
    std::vector<FaceCandidate> candidates;
    std::wstring face;
    // Whether the chosen setting makes a space wider than the font does. This tells apart two
    // candidates that differ in nothing but their spaces.
    bool widened;
  } cases[] = {
      {"a face without the Chinese glyphs is passed over",
       {{L"DejaVu Sans", Spaces::kWidened}, {L"WenQuanYi Micro Hei Mono", Spaces::kOwn}},
       L"WenQuanYi Micro Hei Mono",
       false},
      {"a face whose own spaces leave the words under the box is passed over",
       {{L"WenQuanYi Micro Hei", Spaces::kOwn}, {L"WenQuanYi Micro Hei Mono", Spaces::kOwn}},
       L"WenQuanYi Micro Hei Mono",
       false},
      {"the same face with its spaces widened",
       {{L"WenQuanYi Micro Hei", Spaces::kWidened}, {L"WenQuanYi Micro Hei Mono", Spaces::kOwn}},
       L"WenQuanYi Micro Hei",
       true},
      {"a face not installed is passed over",
       {{L"No Such Face Anywhere", Spaces::kWidened}, {L"WenQuanYi Micro Hei", Spaces::kWidened}},
       L"WenQuanYi Micro Hei",
       true},
  };
  for (const auto& c : cases) {
    const LabelFont chosen = macro::chooseLabelFont(instructions(), c.candidates);
    ASSERT_NE(chosen.font.get(), nullptr) << c.what;
    const LOGFONTW face = described(chosen.font.get());
    EXPECT_EQ(std::wstring(face.lfFaceName), c.face) << c.what;
    // These faces fit at full size, so the search must not settle for a smaller one.
    EXPECT_EQ(-face.lfHeight, ninePoint()) << c.what;
    const HGDIOBJ previous = SelectObject(dc, chosen.font.get());
    SIZE space{};
    // Measures the font's own space while the font is selected, as the yardstick for the next
    // check.
    GetTextExtentPoint32W(dc, L" ", 1, &space);
    SelectObject(dc, previous);
    // Larger than the natural width means the spaces were widened. With the font's own spaces the
    // advance must not exceed it.
    EXPECT_EQ(chosen.lines.spaceAdvance > space.cx, c.widened) << c.what;
  }
}

TEST_F(ScreenDcTest, WithoutAnyCandidateTheLabelTakesTheDefaultGuiFont) {
  // The one candidate does not exist, so the list runs out and the fallback is used.
  const LabelFont chosen =
      macro::chooseLabelFont(instructions(), {{L"No Such Face Anywhere", Spaces::kWidened}});
  ASSERT_NE(chosen.font.get(), nullptr);
  const LOGFONTW gui = described(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  const LOGFONTW face = described(chosen.font.get());
  EXPECT_EQ(std::wstring(face.lfFaceName), std::wstring(gui.lfFaceName));
  // The fallback may be made smaller to fit but not larger. Absolute values are compared because a
  // font height can carry either sign.
  EXPECT_LE(std::abs(face.lfHeight), std::abs(gui.lfHeight));
  // Even the fallback needs a usable setting: with a pitch of 0 all lines would be drawn on top of
  // one another.
  EXPECT_GT(chosen.lines.linePitch, 0);
}

}  // namespace
