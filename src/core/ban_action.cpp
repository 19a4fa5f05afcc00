#include "ban_action.h"

#include <array>

namespace macro {
namespace {

constexpr std::array kGestureKeys{desktop::kVkRight, desktop::kVkUp, desktop::kVkReturn,
                                  desktop::kVkReturn};

}  // namespace

void banSelected(desktop::DesktopServices& desktop) {
  // x and y come from two separate reads, x first.
  const std::int32_t x = desktop.cursorPosition().x;
  const std::int32_t y = desktop.cursorPosition().y;
  desktop.rightClickAt(x, y);
  for (const desktop::VirtualKey key : kGestureKeys) desktop.pressKey(key);
}

}  // namespace macro
