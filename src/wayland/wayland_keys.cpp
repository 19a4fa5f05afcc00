/*
 * Translates a virtual key, and for shortcuts its modifier flags, into the form each receiver
 * takes. Three functions build a shortcut to bind and accept F1 to F24 alone; the fourth looks up
 * the code to send in a fixed table and takes no modifiers. They keep no state and do not call one
 * another. A key outside a function's set gives nullopt, so callers must check before use.
 */
#include "wayland_keys.h"

#include <linux/input-event-codes.h>

#include <array>
#include <utility>

namespace desktop {
namespace {

constexpr VirtualKey kVkF24 = 0x87;
constexpr VirtualKey kVkLeft = 0x25;
constexpr VirtualKey kVkDown = 0x28;
constexpr VirtualKey kVkEscape = 0x1B;
constexpr VirtualKey kVkTab = 0x09;

}  // namespace

std::optional<std::string> swayKeyCombo(ModifierFlags modifiers, VirtualKey virtualKey) {
  if (virtualKey < kVkF1 || virtualKey > kVkF24) return std::nullopt;
  std::string combo;
  if (modifiers & kModControl) combo += "Ctrl+";
  if (modifiers & kModShift) combo += "Shift+";
  if (modifiers & kModAlt) combo += "Mod1+";
  if (modifiers & kModWin) combo += "Mod4+";
  // Four past kVkF1 gives 4 + 1, so Control and Shift with that key make "Ctrl+Shift+F5".
  return combo + "F" + std::to_string(virtualKey - kVkF1 + 1);
}

std::optional<std::string> gnomeAccelerator(ModifierFlags modifiers, VirtualKey virtualKey) {
  if (virtualKey < kVkF1 || virtualKey > kVkF24) return std::nullopt;
  std::string accelerator;
  if (modifiers & kModControl) accelerator += "<Control>";
  if (modifiers & kModShift) accelerator += "<Shift>";
  if (modifiers & kModAlt) accelerator += "<Alt>";
  if (modifiers & kModWin) accelerator += "<Super>";
  return accelerator + "F" + std::to_string(virtualKey - kVkF1 + 1);
}

std::optional<std::int32_t> qtKeyCode(ModifierFlags modifiers, VirtualKey virtualKey) {
  if (virtualKey < kVkF1 || virtualKey > kVkF24) return std::nullopt;
  constexpr std::int32_t kQtKeyF1 = 0x01000030;
  constexpr std::int32_t kQtShift = 0x02000000;
  constexpr std::int32_t kQtControl = 0x04000000;
  constexpr std::int32_t kQtAlt = 0x08000000;
  constexpr std::int32_t kQtMeta = 0x10000000;
  // Four past kVkF1 gives 0x01000034, and Control makes it 0x05000034; the modifier bits lie above
  // the key's own, so OR leaves the key intact.
  std::int32_t code = kQtKeyF1 + static_cast<std::int32_t>(virtualKey - kVkF1);
  if (modifiers & kModShift) code |= kQtShift;
  if (modifiers & kModControl) code |= kQtControl;
  if (modifiers & kModAlt) code |= kQtAlt;
  if (modifiers & kModWin) code |= kQtMeta;
  return code;
}

std::optional<std::uint32_t> evdevKeyCode(VirtualKey virtualKey) {
  // A table rather than an offset, since evdev's function keys are not contiguous: KEY_F10 is 68
  // but KEY_F11 is 87. F13 to F24 have shortcut names above but no code here.
  static constexpr std::array<std::pair<VirtualKey, std::uint32_t>, 19> kCodes = {{
      {kVkReturn, KEY_ENTER}, {kVkRight, KEY_RIGHT}, {kVkUp, KEY_UP},       {kVkLeft, KEY_LEFT},
      {kVkDown, KEY_DOWN},    {kVkEscape, KEY_ESC},  {kVkTab, KEY_TAB},     {kVkF1, KEY_F1},
      {kVkF2, KEY_F2},        {kVkF1 + 2, KEY_F3},   {kVkF1 + 3, KEY_F4},   {kVkF5, KEY_F5},
      {kVkF1 + 5, KEY_F6},    {kVkF1 + 6, KEY_F7},   {kVkF1 + 7, KEY_F8},   {kVkF1 + 8, KEY_F9},
      {kVkF1 + 9, KEY_F10},   {kVkF1 + 10, KEY_F11}, {kVkF1 + 11, KEY_F12},
  }};
  for (const auto& [vk, code] : kCodes) {
    if (vk == virtualKey) return code;
  }
  return std::nullopt;
}

}  // namespace desktop
