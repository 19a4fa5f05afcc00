// The Linux program's one way to say that something does not work as it
// should while the program goes on: a line on standard error.
#pragma once

#include <string_view>

namespace desktop {

// Writes "banmacro: " and the message as one line to standard error.
void warn(std::string_view message);

}  // namespace desktop
