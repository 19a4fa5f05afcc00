#include "interval_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using macro::foldFullWidth;
using macro::intervalFromText;
using macro::textToNumber;

struct IntervalCase {
  std::string text;
  std::int32_t period;
};

TEST(IntervalFromText, GivesThePeriodTheTextStandsFor) {
  const std::string zeros400(400, '0');
  const std::string ones400(400, '1');
  const IntervalCase cases[] = {
      {"2000", 2000},
      {"2000.9", 2000},
      {"-2000.9", -2000},  // truncated toward zero
      {"1e3", 1000},
      {"1E3", 1000},
      {"1d3", 1000},
      {"1D+3", 1000},
      {"25e-1", 2},
      {" 1500ms", 1500},
      {"\t\n\v\f\r 42", 42},
      {"+7", 7},
      {"-5", -5},
      {".5e4", 5000},
      {"5.", 5},
      {"-.5", 0},
      // No number at all.
      {"", 0},
      {"abc", 0},
      {"0", 0},
      {".", 0},
      {"+", 0},
      {"+-7", 0},
      {"- 7", 0},
      {"e3", 0},
      {"ms1500", 0},
      // An exponent without digits is not part of the number.
      {"7e", 7},
      {"7e+", 7},
      {"7d-x", 7},
      // Only decimal: no hexadecimal, infinity or not-a-number words.
      {"0x10", 0},
      {"inf", 0},
      {"INFINITY", 0},
      {"nan", 0},
      {"-nan(1)", 0},
      // Full-width forms fold to ASCII.
      {"\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0", 1000},          // １０００
      {"\xA3\xAD\xA3\xB5", -5},                            // －５
      {"\xA3\xB2\xA3\xAE\xA3\xB5\xA3\xE5\xA3\xB3", 2500},  // ２．５ｅ３
      {"\xA1\xA1\xA3\xB4\xA3\xB2", 42},                    // ideographic space, ４２
      {"12\xA3\xB3", 123},
      {"12\xB7", 12},  // a lone lead byte at the end is dropped
      {"\x81"
       "5",
       0},  // "5" is the trail byte of a pair, not a digit
      {"1\xB7\xE2"
       "5",
       1},  // other characters stay and end the number
      {"\xA3\xA0"
       "5",
       0},  // 0xA3 with a trail below 0xA1 is not folded
      // The low 32 bits of the 64-bit truncation.
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"3000000000", -1294967296},
      {"3e9", -1294967296},
      {"4294967296", 0},
      {"4294969296", 2000},
      {"-4294967296", 0},
      {"9223372036854774784", -1024},  // the largest double below 2^63
      {"9223372036854775807", 0},      // rounds to 2^63: out of range, -2^63
      {"-9223372036854775808", 0},     // exactly -2^63
      {"1e19", 0},
      {"1e400", 0},  // infinity
      {"-1e400", 0},
      {"1e99999999999999999999999", 0},
      {"1e-400", 0},
      {"4.9e-324", 0},
      {ones400, 0},                     // overflows to infinity
      {ones400 + "e-391", 111111111},   // back in range
      {"0." + zeros400 + "1e402", 10},  // tiny mantissa, large exponent
      {"0." + zeros400 + "1", 0},       // underflows
      {std::string(100000, ' ') + "2000", 2000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intervalFromText(c.text), c.period) << '"' << c.text.substr(0, 60) << '"';
  }
}

TEST(TextToNumber, RoundsCorrectlyAndSaturatesToInfinity) {
  EXPECT_EQ(textToNumber("0.1"), 0.1);
  EXPECT_EQ(textToNumber("2.5d-1"), 0.25);
  EXPECT_EQ(textToNumber("1.7976931348623157e308"), std::numeric_limits<double>::max());
  EXPECT_EQ(textToNumber("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(textToNumber("1e309"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(textToNumber("-1e309"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(textToNumber("1e-400"), 0.0);
  EXPECT_TRUE(std::signbit(textToNumber("-0")));
  EXPECT_TRUE(std::signbit(textToNumber("-1e-400")));
}

TEST(FoldFullWidth, FoldsTheFullWidthRowAndTheNamedSymbols) {
  EXPECT_EQ(foldFullWidth("\xA3\xA1\xA3\xFE"), "!~");
  EXPECT_EQ(foldFullWidth("\xA1\xA1\xA1\xAB\xA1\xEE\xA1\xEF"), " ~**");
  EXPECT_EQ(foldFullWidth("\xA3\xFF\xA1\xA2\xB7\xE2"), "\xA3\xFF\xA1\xA2\xB7\xE2");
  EXPECT_EQ(foldFullWidth("ab\xA3"), "ab");
  EXPECT_EQ(foldFullWidth(std::string_view("\0\x7F", 2)), std::string_view("\0\x7F", 2));
}

// A locale whose decimal point is a comma must not change the result. The
// test sets the process's locale, with no other thread running.
// NOLINTBEGIN(concurrency-mt-unsafe)
TEST(TextToNumber, IgnoresTheProcessLocale) {
  const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252",
                                      "German"};
  const char* chosen = nullptr;
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  const double point = textToNumber("2.5");
  const double comma = textToNumber("2,5");
  const std::int32_t period = intervalFromText("1500.7");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(point, 2.5) << chosen;
  EXPECT_EQ(comma, 2.0) << chosen;
  EXPECT_EQ(period, 1500) << chosen;
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace
