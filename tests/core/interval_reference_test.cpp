#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "interval_reference.h"
#include "interval_text.h"

namespace {

using testing_support::GbkTextGenerator;
using testing_support::referenceIntervalFromText;
using testing_support::referenceTextToNumber;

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
  GbkTextGenerator generator(20261218);
  int mismatches = 0;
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
  }
}

TEST(IntervalText, ReferenceModelGivesTheDocumentedExamples) {
  // Guards the model itself, so that agreeing with it means something.
  EXPECT_EQ(referenceIntervalFromText("2000.9"), 2000);
  EXPECT_EQ(referenceIntervalFromText(" 1500ms"), 1500);
  EXPECT_EQ(referenceIntervalFromText("\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0"), 1000);
  EXPECT_EQ(referenceIntervalFromText("4294969296"), 2000);
  EXPECT_EQ(referenceIntervalFromText("3e9"), -1294967296);
  EXPECT_EQ(referenceIntervalFromText("1e400"), 0);
  EXPECT_EQ(referenceIntervalFromText("inf"), 0);
}

}  // namespace
