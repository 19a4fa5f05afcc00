/*
 * Compares accelerators by meaning rather than by text. parse() turns each into a set of modifier
 * bits and a lower-case key, and holderOf() walks the shortcuts in the order given until one
 * matches.
 */
#include "gnome_shortcut_holders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace desktop::gnome {
namespace {

struct Keys {
  std::uint32_t modifiers = 0;
  std::string key;  // lower case
  bool valid = true;
};

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Aliases share a bit, so they compare equal; 0 means the name is unknown.
std::uint32_t modifierBit(const std::string& name) {
  if (name == "primary" || name == "control" || name == "ctrl" || name == "ctl") return 1U << 0;
  if (name == "shift" || name == "shft") return 1U << 1;
  if (name == "alt" || name == "mod1") return 1U << 2;
  if (name == "super" || name == "mod4") return 1U << 3;
  if (name == "hyper") return 1U << 4;
  if (name == "meta") return 1U << 5;
  if (name == "release") return 1U << 6;
  return 0;
}

// "<Ctrl><Shift>F5" gives bits 1 and 2, so modifiers 3, and key "f5"; "<Shift><Primary>f5" gives
// the same.
Keys parse(std::string_view accelerator) {
  Keys keys;
  while (!accelerator.empty() && accelerator.front() == '<') {
    const auto close = accelerator.find('>');
    if (close == std::string_view::npos) {
      keys.valid = false;
      return keys;
    }
    const std::uint32_t bit = modifierBit(lowered(accelerator.substr(1, close - 1)));
    // An unknown modifier spoils the whole accelerator; dropping it instead could make two
    // different shortcuts look the same.
    if (bit == 0) keys.valid = false;
    keys.modifiers |= bit;
    accelerator.remove_prefix(close + 1);
  }
  keys.key = lowered(accelerator);
  // An empty string, as a shortcut without a key has, is invalid and so matches nothing, not even
  // another empty one.
  keys.valid = keys.valid && !keys.key.empty();
  return keys;
}

}  // namespace

bool sameAccelerator(std::string_view a, std::string_view b) {
  const Keys first = parse(a);
  const Keys second = parse(b);
  return first.valid && second.valid && first.modifiers == second.modifiers &&
         first.key == second.key;
}

std::optional<std::string> holderOf(std::string_view accelerator,
                                    const std::vector<Shortcut>& shortcuts) {
  for (const Shortcut& shortcut : shortcuts) {
    for (const std::string& taken : shortcut.accelerators) {
      if (sameAccelerator(taken, accelerator)) return shortcut.name;
    }
  }
  return std::nullopt;
}

}  // namespace desktop::gnome
