#include "warning.h"

#include <cstdio>
#include <string>
#include <system_error>

namespace desktop {

void warn(std::string_view message) {
  // One write, so that lines from several threads never interleave.
  const std::string line = "banmacro: " + std::string(message) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string errorText(int error) { return std::generic_category().message(error); }

}  // namespace desktop
