#include "interval_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace macro {
namespace {

constexpr unsigned char kFullWidthLead = 0xA3;
constexpr unsigned char kSymbolLead = 0xA1;

char foldedSymbol(unsigned char trail) {
  switch (trail) {
    case 0xA1:
      return ' ';  // ideographic space
    case 0xAB:
      return '~';
    case 0xEE:
    case 0xEF:
      return '*';
    default:
      return 0;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// Saturating so that an exponent of any length stays in range.
std::int64_t exponentValue(std::string_view digits) {
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
    if (value > kCap) return kCap;
  }
  return value;
}

// The exponent at `end`, which belongs to the number only when it has
// digits; `end` then moves past it and its letter becomes one from_chars
// reads (it knows no d exponent).
std::int64_t readExponent(std::string& text, std::size_t& end) {
  const std::string_view s = text;
  if (end == s.size()) return 0;
  if (const char letter = s[end];
      letter != 'e' && letter != 'E' && letter != 'd' && letter != 'D') {
    return 0;
  }
  std::size_t j = end + 1;
  bool negative = false;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
  const std::size_t exponentEnd = skipDigits(s, j);
  if (exponentEnd == j) return 0;
  const std::int64_t value = exponentValue(s.substr(j, exponentEnd - j));
  text[end] = 'e';
  end = exponentEnd;
  return negative ? -value : value;
}

// A number too large or too small for a double: which one, its decimal order
// tells. Its value is 0.d... times 10^order, d its first non-zero digit.
double outOfRange(std::string_view s, std::size_t start, std::size_t intEnd,
                  std::int64_t exponent) {
  const std::size_t firstNonZero = s.find_first_not_of("0.", start);
  std::int64_t order =
      static_cast<std::int64_t>(intEnd) - static_cast<std::int64_t>(firstNonZero) + exponent;
  if (firstNonZero > intEnd) ++order;  // it lies after the point
  return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::string foldFullWidth(std::string_view gbk) {
  std::string folded;
  folded.reserve(gbk.size());
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      folded.push_back(gbk[i]);
      continue;
    }
    if (i + 1 == gbk.size()) break;  // a lone lead byte at the end is dropped
    const auto trail = static_cast<unsigned char>(gbk[++i]);
    if (lead == kFullWidthLead && trail >= 0xA1 && trail <= 0xFE) {
      folded.push_back(static_cast<char>(trail - 0x80));
    } else if (const char symbol = lead == kSymbolLead ? foldedSymbol(trail) : '\0'; symbol != 0) {
      folded.push_back(symbol);
    } else {
      folded.push_back(static_cast<char>(lead));
      folded.push_back(static_cast<char>(trail));
    }
  }
  return folded;
}

double textToNumber(std::string_view gbk) {
  std::string text = foldFullWidth(gbk);
  const std::string_view s = text;

  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  const std::size_t start = i;
  const std::size_t intEnd = skipDigits(s, start);
  std::size_t end = intEnd;
  std::size_t fractionDigits = 0;
  if (end < s.size() && s[end] == '.') {
    const std::size_t fractionEnd = skipDigits(s, end + 1);
    fractionDigits = fractionEnd - (end + 1);
    end = fractionEnd;
  }
  if (intEnd == start && fractionDigits == 0) return 0.0;  // no digits: no number

  const std::int64_t exponent = readExponent(text, end);
  // from_chars rounds correctly and ignores the locale.
  double magnitude = 0.0;
  const auto parsed = std::from_chars(text.data() + start, text.data() + end, magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    magnitude = outOfRange(s, start, intEnd, exponent);
  }
  return negative ? -magnitude : magnitude;
}

std::int32_t intervalFromText(std::string_view gbk) {
  const double value = textToNumber(gbk);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // The range test is false for NaN, which thus also gives -2^63.
  const std::int64_t truncated = (value >= -kTwoTo63 && value < kTwoTo63)
                                     ? static_cast<std::int64_t>(value)
                                     : std::numeric_limits<std::int64_t>::min();
  // Conversions to a narrower integer keep the low bits (defined since C++20).
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(truncated));
}

}  // namespace macro
