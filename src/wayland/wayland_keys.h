// The keys this program binds and sends, by their Win32 virtual-key codes:
// the names sway's bindsym takes, the Qt key codes KDE's kglobalaccel takes,
// GNOME's accelerator strings, and the evdev codes a virtual keyboard sends (what the default xkb
// keymap maps).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "desktop_services.h"

namespace desktop {

// "F5", "Ctrl+Shift+F1"; nothing for a key that has no name here.
[[nodiscard]] std::optional<std::string> swayKeyCombo(ModifierFlags modifiers,
                                                      VirtualKey virtualKey);

// A Qt key code with its modifier bits (F1 is 0x01000030, Ctrl adds
// 0x04000000); nothing for a key that has no code here.
[[nodiscard]] std::optional<std::int32_t> qtKeyCode(ModifierFlags modifiers, VirtualKey virtualKey);

// "F5", "<Control><Shift>F1": GNOME's keyboard shortcut settings' form;
// nothing for a key that has no name here.
[[nodiscard]] std::optional<std::string> gnomeAccelerator(ModifierFlags modifiers,
                                                          VirtualKey virtualKey);

// Linux input event codes (linux/input-event-codes.h).
[[nodiscard]] std::optional<std::uint32_t> evdevKeyCode(VirtualKey virtualKey);

inline constexpr std::uint32_t kEvdevRightButton = 0x111;  // BTN_RIGHT

}  // namespace desktop
