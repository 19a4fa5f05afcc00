/*
 * Compares the interval parser with a separately named reference model, on random GBK text and on
 * the edges of the full-width row. The model is also checked against fixed results, since two
 * parsers that agree could both be wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "interval_reference.h"
#include "interval_text.h"

namespace {

using testing_support::GbkTextGenerator;
using testing_support::referenceFold;
using testing_support::referenceIntervalFromText;
using testing_support::referenceTextToNumber;

// Keeps failure messages readable when the text is not valid in the log's encoding: byte 0xA3
// becomes the four characters \xA3.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

TEST(IntervalText, AgreesWithTheReferenceModelOnRandomGbkText) {
  // The constant seed is there so that a failing text can be met again on the next run.
  GbkTextGenerator generator(20261218);
  int mismatches = 0;
  // Stops early once five mismatches are counted, to keep the log short; one text can add two, one
  // for its number and one for its fold.
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    const std::string text = generator.next(12);
    const double value = macro::textToNumber(text);
    const double expected = referenceTextToNumber(text);
    // Bitwise equality: the sign of zero and infinities must agree too.
    const bool same = value == expected && std::signbit(value) == std::signbit(expected);
    if (!same || macro::intervalFromText(text) != referenceIntervalFromText(text)) {
      ++mismatches;
      ADD_FAILURE() << '"' << printable(text) << "\": " << value << " vs reference " << expected;
    }
    // The folds must agree too: most bytes they could differ in are no digits.
    if (macro::foldFullWidth(text) != referenceFold(text)) {
      ++mismatches;
      ADD_FAILURE() << '"' << printable(text) << "\" folds to \""
                    << printable(macro::foldFullWidth(text)) << "\", the reference to \""
                    << printable(referenceFold(text)) << '"';
    }
  }
}

TEST(IntervalText, ReferenceModelFoldsTheEdgesOfTheFullWidthRowAsTheParserDoes) {
  // 0xA3 0xA1..0xFE is the row; 0xA3 0xA0 and 0xA3 0xFF lie outside it and stay.
  const struct {
    const char* text;
    const char* folded;
  } kCases[] = {
      {"\xA3\xA1", "!"},
      {"\xA3\xFE", "~"},
      {"\xA3\xA0", "\xA3\xA0"},
      {"\xA3\xFF", "\xA3\xFF"},
      {"1\xA3\xFFms", "1\xA3\xFFms"},
      {"\xA1\xA1\xA1\xA2", " \xA1\xA2"},
      {"7\xA3", "7"},
  };
  // Model and parser are each held to the written result, not just to each other.
  for (const auto& c : kCases) {
    SCOPED_TRACE(printable(c.text));
    EXPECT_EQ(referenceFold(c.text), c.folded);
    EXPECT_EQ(macro::foldFullWidth(c.text), c.folded);
  }
}

TEST(IntervalText, ReferenceModelGivesTheDocumentedExamples) {
  // Guards the model itself, so that agreeing with it means something.
  EXPECT_EQ(referenceIntervalFromText("2000.9"), 2000);
  EXPECT_EQ(referenceIntervalFromText(" 1500ms"), 1500);
  EXPECT_EQ(referenceIntervalFromText("\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0"), 1000);
  // Only the low 32 bits stay: 4294969296 - 4294967296 = 2000.
  EXPECT_EQ(referenceIntervalFromText("4294969296"), 2000);
  // 3000000000 is above the int32 maximum and wraps: 3000000000 - 4294967296 = -1294967296.
  EXPECT_EQ(referenceIntervalFromText("3e9"), -1294967296);
  EXPECT_EQ(referenceIntervalFromText("1e400"), 0);
  EXPECT_EQ(referenceIntervalFromText("inf"), 0);
}

}  // namespace
