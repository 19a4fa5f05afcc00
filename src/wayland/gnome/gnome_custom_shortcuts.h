// GNOME's custom keyboard shortcuts, which its settings daemon grabs and
// answers by running a command: the program adds one per hotkey while it
// runs and takes them out again on exit. The exit watch is told of each, so
// that they are taken out however the program ends; entries a run left
// behind all the same are the program's own and are taken out when it opens
// them.
//
// Threads: one thread at a time (GSettings is thread-safe).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exit_watch.h"
#include "gnome_shortcut_holders.h"

namespace desktop::gnome {

class CustomShortcuts {
 public:
  // Nothing, and why in `why`, where GNOME's shortcut settings are not
  // installed or nothing keeps what is written (no dconf). exitWatch is told
  // of each shortcut added, and outlives the shortcuts.
  [[nodiscard]] static std::unique_ptr<CustomShortcuts> open(std::string& why,
                                                             const ExitWatch& exitWatch);
  // Takes out what add() put in and waits until it is written.
  ~CustomShortcuts();
  CustomShortcuts(const CustomShortcuts&) = delete;
  CustomShortcuts& operator=(const CustomShortcuts&) = delete;

  // The name of the shortcut, GNOME's own or another custom one, that takes
  // `accelerator` already; nothing when none does.
  [[nodiscard]] std::optional<std::string> holderOf(const std::string& accelerator) const;
  // A shortcut that runs `command` on `accelerator`, written at once.
  void add(const std::string& accelerator, const std::string& command);
  // Takes these entries (their paths) out of the list and resets them, and
  // waits until it is written.
  static void takeOut(const std::vector<std::string>& entryPaths);

 private:
  CustomShortcuts() = default;
  [[nodiscard]] std::vector<Shortcut> everyShortcut() const;
  void setList(const std::vector<std::string>& paths) const;
  [[nodiscard]] std::vector<std::string> list() const;

  std::vector<std::string> added_;  // the entries' paths
  const ExitWatch* exitWatch_ = nullptr;
};

}  // namespace desktop::gnome
