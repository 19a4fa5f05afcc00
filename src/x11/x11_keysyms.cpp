/*
 * Turns virtual-key codes into X keysyms, first by arithmetic on the unbroken runs of codes, then
 * by a search of the table for the rest; 0 means no match at each step and in the result.
 */
#include "x11_keysyms.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

namespace desktop {
namespace {

// Keys outside the letter, digit, numeric-pad and function-key runs.
constexpr std::array<std::pair<VirtualKey, std::uint32_t>, 37> kNamedKeys{{
    {0x08, XK_BackSpace},   {0x09, XK_Tab},       {0x0D, XK_Return},      {0x10, XK_Shift_L},
    {0x11, XK_Control_L},   {0x12, XK_Alt_L},     {0x13, XK_Pause},       {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},      {0x20, XK_space},     {0x21, XK_Prior},       {0x22, XK_Next},
    {0x23, XK_End},         {0x24, XK_Home},      {0x25, XK_Left},        {0x26, XK_Up},
    {0x27, XK_Right},       {0x28, XK_Down},      {0x2C, XK_Print},       {0x2D, XK_Insert},
    {0x2E, XK_Delete},      {0x5B, XK_Super_L},   {0x5C, XK_Super_R},     {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},   {0x90, XK_Num_Lock},  {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},     {0xA2, XK_Control_L}, {0xA3, XK_Control_R},   {0xA4, XK_Alt_L},
    {0xA5, XK_Alt_R},
}};

// Outside the run the result is 0, which the caller can take as no match because no keysym in
// these runs is 0.
constexpr std::uint32_t inRun(VirtualKey vk, VirtualKey first, VirtualKey last,
                              std::uint32_t firstKeysym) {
  return vk >= first && vk <= last ? firstKeysym + static_cast<std::uint32_t>(vk - first) : 0;
}

}  // namespace

std::uint32_t keysymForVirtualKey(VirtualKey vk) {
  // The second argument is the run's last code, itself included: 0x87 lies 23 past 0x70 and so
  // gives XK_F1 + 23, which is XK_F24.
  for (const std::uint32_t keysym :
       {inRun(vk, 'A', 'Z', XK_a), inRun(vk, '0', '9', XK_0), inRun(vk, 0x60, 0x69, XK_KP_0),
        inRun(vk, 0x70, 0x87, XK_F1)}) {
    if (keysym != 0) return keysym;
  }
  const auto* const found = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                         [vk](const auto& entry) { return entry.first == vk; });
  return found != kNamedKeys.end() ? found->second : 0;
}

std::string keyName(unsigned long keysym) {
  const char* const name = XKeysymToString(keysym);
  // Xlib gives null for a keysym without a name, and a std::string must not be built from null.
  return name != nullptr ? name : "a hotkey";
}

}  // namespace desktop
