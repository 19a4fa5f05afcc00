// The interval box's text as a number. Texts are code page 936 (GBK) bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace macro {

// Full-width digits, signs, letters and a few symbols become their ASCII forms;
// a lone lead byte at the end is dropped; other characters stay as they are.
[[nodiscard]] std::string foldFullWidth(std::string_view gbk);

// The longest decimal prefix of the folded text, after leading white space:
// sign, digits, optional point and fraction, optional exponent (e, E, d or D).
// 0 where there is none. Does not depend on the process's locale.
[[nodiscard]] double textToNumber(std::string_view gbk);

// textToNumber truncated toward zero to 64 bits (-2^63 when out of range or
// not a number), then the low 32 bits as a signed period.
[[nodiscard]] std::int32_t intervalFromText(std::string_view gbk);

}  // namespace macro
