/*
 * Turns GBK text into a 32-bit interval in three steps: folding to ASCII, reading the leading
 * number as a double, and wrapping its whole part to 32 bits. Each step calls the one before it,
 * so a test can check them one at a time or together. The generator beside them draws random text
 * from a seeded state that changes with each draw.
 */
#include "interval_reference.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <regex>
#include <utility>

namespace testing_support {

// Decodes the text into characters and maps the ones that fold.
std::string referenceFold(std::string_view gbk) {
  static const std::map<std::pair<unsigned, unsigned>, char> kSymbols = {
      {{0xA1, 0xA1}, ' '}, {{0xA1, 0xAB}, '~'}, {{0xA1, 0xEE}, '*'}, {{0xA1, 0xEF}, '*'}};
  std::string out;
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto first = static_cast<unsigned char>(gbk[i]);
    if (first < 0x80) {
      out += gbk[i++];
      continue;
    }
    // A lead byte with nothing after it ends the text and is dropped.
    if (i + 1 >= gbk.size()) break;
    const auto second = static_cast<unsigned char>(gbk[i + 1]);
    // The full-width row is 0xA1..0xFE; 0xFF is no GBK trail byte.
    if (first == 0xA3 && second >= 0xA1 && second <= 0xFE) {
      out += static_cast<char>(second ^ 0x80);  // 0xA1..0xFE -> 0x21..0x7E
    } else if (const auto symbol = kSymbols.find({first, second}); symbol != kSymbols.end()) {
      out += symbol->second;
    } else {
      // The pair is copied whole. Its lead byte, 0x80 or above, ends a number before it, so a
      // trail byte that looks like a digit is not read as one.
      out.append(gbk.substr(i, 2));
    }
    i += 2;
  }
  return out;
}

// Reads only a number at the start, after blanks, and ignores what follows: "12abc" gives 12,
// "1d2" gives 100 and "abc" gives 0.
double referenceTextToNumber(std::string_view gbk) {
  static const std::regex kNumber(
      R"(^[\t\n\v\f\r ]*([+-]?)((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eEdD][+-]?[0-9]+)?))");
  const std::string text = referenceFold(gbk);
  std::smatch match;
  if (!std::regex_search(text, match, kNumber)) return 0.0;
  std::string literal = match[2].str();
  for (char& c : literal) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double value = 0.0;
  // from_chars accepts no leading plus, so the sign was captured apart and is applied at the end.
  // It leaves value alone when out of range, hence the second look below.
  const auto parsed = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // The C library (in the "C" locale the tests run in) says whether it
    // overflowed or underflowed.
    value = std::isinf(std::strtod(literal.c_str(), nullptr))
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return match[1].str() == "-" ? -value : value;
}

std::int32_t referenceIntervalFromText(std::string_view gbk) {
  const double value = referenceTextToNumber(gbk);
  // Stands in for infinities and for values that do not fit 64 bits. Its low 32 bits are zero, so
  // they end up as 0.
  std::int64_t whole = std::numeric_limits<std::int64_t>::min();
  if (std::isfinite(value) && std::fabs(value) < 0x1p63) {
    whole = static_cast<std::int64_t>(std::trunc(value));
  }
  // Keeps the low 32 bits as a signed number: 4294967297 becomes 1, and 3000000000 becomes
  // -1294967296.
  std::int64_t low = whole % 0x100000000LL;  // in (-2^32, 2^32)
  if (low < 0) low += 0x100000000LL;
  if (low >= 0x80000000LL) low -= 0x100000000LL;
  return static_cast<std::int32_t>(low);
}

// Gives 0 to bound - 1, so bound must not be zero. The seed must not be zero either: a zero state
// stays zero.
std::uint32_t GbkTextGenerator::below(std::uint32_t bound) {
  // xorshift64*: small, fast, the same everywhere.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32) % bound;
}

std::string GbkTextGenerator::next(std::size_t maxTokens) {
  static constexpr std::string_view kAscii[] = {"0", "1", "5", "9", "+",  "-",    ".", "e",
                                                "E", "d", "D", " ", "\t", "\r\n", "x", "m"};
  static constexpr std::string_view kFullWidth[] = {"\xA3\xB0", "\xA3\xB1", "\xA3\xB9", "\xA3\xAB",
                                                    "\xA3\xAD", "\xA3\xAE", "\xA3\xE5", "\xA3\xC5",
                                                    "\xA3\xE4", "\xA3\xC4", "\xA1\xA1", "\xA1\xAB",
                                                    "\xA1\xEE", "\xA3\xA0", "\xA3\xFF"};
  std::string text;
  const std::uint32_t tokens = below(static_cast<std::uint32_t>(maxTokens) + 1);
  for (std::uint32_t t = 0; t < tokens; ++t) {
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        text += kAscii[below(std::size(kAscii))];
        break;
      case 3:
      case 4:
        text += kFullWidth[below(std::size(kFullWidth))];
        break;
      // Lead bytes run from 0x81 to 0xFE, trail bytes from 0x40 to 0xFE.
      case 5: {  // any double-byte character, trail bytes below 0x80 included
        text += static_cast<char>(0x81 + below(0x7E));
        text += static_cast<char>(0x40 + below(0xBF));
        break;
      }
      // One digit repeated 1 to 40 times, long enough to pass the 32-bit and 64-bit ranges.
      case 6:
        text += std::string(below(40) + 1, static_cast<char>('0' + below(10)));
        break;
      // One raw byte. If it is 0x80 or above, folding pairs it with the first byte of the next
      // token.
      default:
        text += static_cast<char>(below(256));
        break;
    }
  }
  return text;
}

}  // namespace testing_support
