#pragma once

#include "desktop_services.h"

namespace macro {

// The gesture: a right click where the pointer rests, then Right, Up, Enter,
// Enter, issued back to back.
void banSelected(desktop::DesktopServices& services);

}  // namespace macro
