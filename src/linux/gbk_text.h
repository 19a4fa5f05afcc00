// Code page 936 (GBK) text to and from UTF-8, through iconv.
#pragma once

#include <string>
#include <string_view>

namespace macro {

// A byte sequence that is not GBK becomes U+FFFD, one per byte.
[[nodiscard]] std::string gbkToUtf8(std::string_view gbk);

// A character that has no GBK form becomes "?", as Windows' own conversion
// does; invalid UTF-8 bytes become "?" one by one.
[[nodiscard]] std::string utf8ToGbk(std::string_view utf8);

}  // namespace macro
