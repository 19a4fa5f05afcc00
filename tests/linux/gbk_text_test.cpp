#include "gbk_text.h"

#include <gtest/gtest.h>

#include <string>

#include "interval_text.h"
#include "main_window.h"

namespace {

TEST(GbkText, InstructionTextRoundTripsThroughUtf8) {
  const std::string utf8 = macro::gbkToUtf8(macro::main_window::kInstructionText);
  EXPECT_EQ(utf8.substr(0, 8), "F1\xE5\xBC\x80\xE5\x90\xAF");  // F1开启
  EXPECT_EQ(macro::utf8ToGbk(utf8), macro::main_window::kInstructionText);
}

TEST(GbkText, Utf8BecomesCodePage936WithQuestionMarksForTheRest) {
  const struct {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"2000", "2000"},
      {"\xEF\xBC\x91\xEF\xBC\x90", "\xA3\xB1\xA3\xB0"},  // full-width 1 0
      {"\xE3\x80\x80", "\xA1\xA1"},                      // ideographic space
      {"\xE2\x82\xAC", "\x80"},                          // euro sign, as Windows has it
      {"1\xF0\x9F\x98\x80z", "1?z"},                     // an emoji has no GBK form
      {"\xC3\xA9x", "\xA8\xA6x"},                        // é is in GBK
      {"\xD8\xB4", "?"},                                 // Arabic letter is not
      {"7\xFFz", "7?z"},                                 // a stray byte
      {"9\xE4\xB8", "9?"},                               // a sequence cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(macro::utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(GbkText, TypedFullWidthDigitsGiveTheirPeriod) {
  EXPECT_EQ(macro::intervalFromText(macro::utf8ToGbk("\xEF\xBC\x91\xEF\xBC\x95\xEF\xBC\x90")), 150);
}

TEST(GbkText, InvalidGbkBecomesReplacementCharacters) {
  EXPECT_EQ(macro::gbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(macro::gbkToUtf8("b\xB7"), "b\xEF\xBF\xBD");  // a lead byte with no trail
}

}  // namespace
