#include "x11_keycode_loans.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstddef>

#include "warning.h"
#include "x11_keysyms.h"

namespace desktop {
namespace {

// How long a keycode lent to a gesture key stays lent after the gesture.
constexpr std::chrono::seconds kKeycodeLoan{1};

}  // namespace

unsigned KeycodeLoans::keycodeFor(unsigned long keysym) {
  if (const KeyCode mapped = XKeysymToKeycode(display_, keysym); mapped != 0) return mapped;
  for (const Loan& loan : lent_) {
    if (loan.keysym == keysym) return loan.keycode;  // lent for this gesture already
  }
  // Not on the keyboard map: a keycode with nothing on it is lent.
  const unsigned spare = spareKeycode();
  if (spare == 0) {
    if (saidUnmapped_.insert(keysym).second) {
      warn(keyName(keysym) +
           " is not on the keyboard map and no keycode is free to lend it: the gesture goes "
           "without it");
    }
    return 0;
  }
  KeySym lent = keysym;
  XChangeKeyboardMapping(display_, static_cast<int>(spare), 1, &lent, 1);
  lent_.push_back({spare, keysym});
  return spare;
}

unsigned KeycodeLoans::spareKeycode() {
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(display_, &low, &high);
  KeySym* const map =
      XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perCode);
  if (map == nullptr) return 0;
  unsigned spare = 0;
  for (int code = high; code >= low && spare == 0; --code) {
    const KeySym* const syms = map + static_cast<std::ptrdiff_t>(code - low) * perCode;
    const bool empty = std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; });
    const bool lent =
        std::ranges::any_of(lent_, [code](const Loan& l) { return l.keycode == unsigned(code); });
    if (empty && !lent) spare = static_cast<unsigned>(code);
  }
  XFree(map);
  return spare;
}

std::optional<KeycodeLoans::Clock::time_point> KeycodeLoans::giveBackWhenDue(bool gestureOut) {
  if (lent_.empty()) return std::nullopt;
  if (!gestureOut) {
    lentUntil_.reset();
    return std::nullopt;
  }
  // A client reads a changed map when it next needs it, which may be after
  // the key: the keycodes stay lent for a while after the gesture.
  const auto now = Clock::now();
  if (!lentUntil_) lentUntil_ = now + kKeycodeLoan;
  if (now < *lentUntil_) return lentUntil_;
  for (const Loan& loan : lent_) {
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(display_, static_cast<int>(loan.keycode), 1, &nothing, 1);
  }
  XFlush(display_);
  lent_.clear();
  lentUntil_.reset();
  return std::nullopt;
}

}  // namespace desktop
