// Win32 virtual-key codes as X keysyms, so the macro's keys can be found on
// whatever keyboard map the X server has.
#pragma once

#include <cstdint>
#include <string>

#include "desktop_services.h"

namespace desktop {

// The keysym for a virtual key (letters give the lower-case keysym, as the
// unshifted key produces it), or 0 (NoSymbol) for a code without one here.
[[nodiscard]] std::uint32_t keysymForVirtualKey(VirtualKey virtualKey);

// A keysym's name for a message, "a hotkey" for one without a name.
[[nodiscard]] std::string keyName(unsigned long keysym);

}  // namespace desktop
