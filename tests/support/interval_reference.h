// A second, deliberately plain model of the interval grammar, written apart
// from the program's parser so that the two can be checked against each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// The text with its full-width characters and the named symbols as ASCII.
[[nodiscard]] std::string referenceFold(std::string_view gbk);
[[nodiscard]] double referenceTextToNumber(std::string_view gbk);
[[nodiscard]] std::int32_t referenceIntervalFromText(std::string_view gbk);

// Random text shaped like what a Chinese user might type: ASCII and
// full-width digits, signs, points, exponent letters, spaces and other GBK
// characters, now and then a lone lead byte or a stray byte.
class GbkTextGenerator {
 public:
  explicit GbkTextGenerator(std::uint64_t seed) : state_(seed) {}
  std::string next(std::size_t maxTokens);

 private:
  std::uint32_t below(std::uint32_t bound);
  std::uint64_t state_;
};

}  // namespace testing_support
