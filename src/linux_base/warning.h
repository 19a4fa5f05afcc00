// The Linux program's one way to say that something does not work as it
// should while the program goes on: a line on standard error.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// Writes "banmacro: " and the message as one line to standard error.
void warn(std::string_view message);

// The system's text for an errno value; unlike strerror, safe from any thread.
[[nodiscard]] std::string errorText(int error);

}  // namespace desktop
