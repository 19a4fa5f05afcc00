/*
 * Converts between code page 936 and UTF-16 in two calls, the first for the output's length and
 * the second to fill a string of that size. Empty input, input longer than an int can count and a
 * failed first call all give an empty string.
 */
#include "win32_text.h"

#include <windows.h>

#include <limits>

namespace macro {

std::wstring wideFromGbk(std::string_view gbk) {
  if (gbk.empty() || gbk.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int inputSize = static_cast<int>(gbk.size());
  // Given an explicit length, the call counts no terminator: two double-byte characters, 4 bytes,
  // give 2.
  const int size = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), inputSize, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), inputSize, wide.data(), size);
  return wide;
}

std::string gbkFromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int inputSize = static_cast<int>(wide.size());
  const int size =
      WideCharToMultiByte(kGbkCodePage, 0, wide.data(), inputSize, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string gbk(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(kGbkCodePage, 0, wide.data(), inputSize, gbk.data(), size, nullptr, nullptr);
  return gbk;
}

}  // namespace macro
