#include "win32_warning.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace desktop {

void warn(std::string_view message) {
  const std::string line = "banmacro: " + std::string(message) + "\n";
  // Wine's debug channel shows what OutputDebugStringA is given, not what
  // the wide one is; a line in ASCII reads the same either way.
  if (std::ranges::all_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    OutputDebugStringA(line.c_str());
    return;
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  if (length <= 0) return;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), length);
  OutputDebugStringW(wide.c_str());
}

}  // namespace desktop
