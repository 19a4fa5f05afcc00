#include "ban_action.h"

#include <array>

namespace macro {
namespace {

constexpr std::array kGestureKeys{desktop::kVkRight, desktop::kVkUp, desktop::kVkReturn,
                                  desktop::kVkReturn};

}  // namespace

void banSelected(desktop::DesktopServices& services) {
  // x and y come from two separate reads, x first.
  const std::int32_t x = services.cursorPosition().x;
  const std::int32_t y = services.cursorPosition().y;
  services.rightClickAt(x, y);
  for (const desktop::VirtualKey key : kGestureKeys) services.pressKey(key);
}

}  // namespace macro
