#include "sway_config_bindings.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace desktop::sway {
namespace {

constexpr std::string_view kSpaces = " \t\r";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The config's logical lines: continued lines joined, comments and blank
// lines left out.
std::vector<std::string> logicalLines(std::string_view config) {
  std::vector<std::string> lines;
  std::string pending;
  while (!config.empty()) {
    const auto end = config.find('\n');
    std::string_view line = config.substr(0, end);
    config = end == std::string_view::npos ? std::string_view{} : config.substr(end + 1);
    line = trimmed(line);
    if (pending.empty() && (line.empty() || line.front() == '#')) continue;
    if (!line.empty() && line.back() == '\\') {
      pending.append(line.substr(0, line.size() - 1)).push_back(' ');
      continue;
    }
    pending.append(line);
    lines.push_back(std::move(pending));
    pending.clear();
  }
  if (!trimmed(pending).empty()) lines.push_back(pending);
  return lines;
}

// Replaces $name by its value, the longest names first so that $mod does
// not eat the start of $modkey.
std::string expanded(std::string line, const std::map<std::string, std::string>& variables) {
  std::vector<const std::pair<const std::string, std::string>*> byLength;
  byLength.reserve(variables.size());
  for (const auto& variable : variables) byLength.push_back(&variable);
  std::ranges::sort(byLength,
                    [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
  for (const auto* variable : byLength) {
    for (auto at = line.find(variable->first); at != std::string::npos;
         at = line.find(variable->first, at + variable->second.size())) {
      line.replace(at, variable->first.size(), variable->second);
    }
  }
  return line;
}

// The next word of `rest`, taken off it.
std::string_view takeWord(std::string_view& rest) {
  rest = trimmed(rest);
  const auto end = std::min(rest.find_first_of(kSpaces), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest = trimmed(rest.substr(end));
  return word;
}

std::string canonicalModifier(const std::string& name) {
  static const std::map<std::string, std::string> kAliases = {
      {"control", "ctrl"}, {"alt", "mod1"}, {"super", "mod4"}, {"caps", "lock"}};
  const auto alias = kAliases.find(name);
  return alias != kAliases.end() ? alias->second : name;
}

// Lower-case modifiers, sorted, then the key.
std::vector<std::string> comboParts(std::string_view combo) {
  std::vector<std::string> parts;
  while (true) {
    const auto plus = combo.find('+');
    parts.push_back(lowered(combo.substr(0, plus)));
    if (plus == std::string_view::npos) break;
    combo = combo.substr(plus + 1);
  }
  std::string key = std::move(parts.back());
  parts.pop_back();
  for (std::string& modifier : parts) modifier = canonicalModifier(modifier);
  std::ranges::sort(parts);
  parts.push_back(std::move(key));
  return parts;
}

// A bindsym's words after the verb: its options, its combo and its command.
KeyBinding bindingOf(std::string_view rest) {
  KeyBinding binding;
  std::string_view word = takeWord(rest);
  while (word.starts_with("--")) {
    // Put back with --no-warn of its own: not kept twice.
    if (word != "--no-warn") binding.flags.append(binding.flags.empty() ? "" : " ").append(word);
    word = takeWord(rest);
  }
  binding.combo = word;
  binding.command = rest;
  return binding;
}

// Reads the config's lines as sway does: a line that ends in "{" opens a
// block whose lines are read after its words ("bindsym --release {", "mode
// resize {"), "}" closes it.
class BlockReader {
 public:
  // The line as sway reads it; nothing for a line that opens or closes a block.
  std::optional<std::string> read(std::string_view line) {
    if (line == "}") {
      if (!prefixes_.empty()) prefixes_.pop_back();
      return std::nullopt;
    }
    std::string full;
    for (const std::string& prefix : prefixes_) full.append(prefix).push_back(' ');
    full.append(line);
    if (full.back() != '{') return full;
    full.pop_back();
    prefixes_.emplace_back(trimmed(full));
    return std::nullopt;
  }
  [[nodiscard]] bool topLevel() const { return prefixes_.empty(); }

 private:
  std::vector<std::string> prefixes_;
};

}  // namespace

bool sameCombo(std::string_view a, std::string_view b) { return comboParts(a) == comboParts(b); }

std::optional<KeyBinding> findKeyBinding(std::string_view config, std::string_view combo) {
  std::map<std::string, std::string> variables;
  BlockReader blocks;
  std::optional<KeyBinding> found;
  for (const std::string& raw : logicalLines(config)) {
    const auto full = blocks.read(raw);
    if (!full) continue;
    std::string_view rest = *full;
    const std::string_view verb = takeWord(rest);
    if (verb == "set" && blocks.topLevel()) {
      const std::string name(takeWord(rest));
      if (name.starts_with('$')) variables[name] = expanded(std::string(rest), variables);
      continue;
    }
    // Another mode's lines start with "mode": they are no concern here.
    if (verb != "bindsym" && verb != "unbindsym") continue;
    KeyBinding binding = bindingOf(expanded(std::string(rest), variables));
    if (binding.combo.empty() || !sameCombo(binding.combo, combo)) continue;
    if (verb == "unbindsym") {
      found.reset();
    } else {
      found = std::move(binding);
    }
  }
  return found;
}

std::string hotkeyCommand(std::string_view combo) { return "nop banmacro " + std::string(combo); }

std::string bindCommand(std::string_view combo) {
  return "bindsym --no-warn " + std::string(combo) + " " + hotkeyCommand(combo);
}

std::string restoreCommand(const KeyBinding& binding) {
  std::string command = "bindsym --no-warn ";
  if (!binding.flags.empty()) command.append(binding.flags).push_back(' ');
  return command.append(binding.combo).append(" ").append(binding.command);
}

std::string unbindCommand(std::string_view combo) { return "unbindsym " + std::string(combo); }

}  // namespace desktop::sway
