// Conversions between the program's code page 936 (GBK) texts and the UTF-16
// that the wide-character window functions take.
#pragma once

#include <string>
#include <string_view>

namespace macro {

inline constexpr unsigned kGbkCodePage = 936;

[[nodiscard]] std::wstring wideFromGbk(std::string_view gbk);
// Characters that GBK lacks become the code page's default character.
[[nodiscard]] std::string gbkFromWide(std::wstring_view wide);

}  // namespace macro
