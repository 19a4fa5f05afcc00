// Which of the accessibility bus's events (AT-SPI 2) show or hide a popup
// menu. Toolkits tell it in their own ways: a GTK 3 menu is a top-level
// accessible of role window, created when the menu pops up and hidden
// (showing off) or destroyed when it goes; a Qt menu is an accessible of role
// popup menu whose showing state goes on and off. Which object is which is
// known only from its role, which the watch asks the application for.
// No D-Bus here: the watch feeds what it reads, the unit tests what they
// make up.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "window_sighting.h"

namespace desktop::atspi {

// AT-SPI's roles (AtspiRole) that matter here.
inline constexpr std::uint32_t kRolePopupMenu = 41;
inline constexpr std::uint32_t kRoleWindow = 69;

// An accessible object: its application's unique name on the accessibility
// bus and its object path there.
struct ObjectRef {
  std::string application;
  std::string path;
  friend auto operator<=>(const ObjectRef&, const ObjectRef&) = default;
};

enum class Change { WindowCreated, WindowDestroyed, Shown, Hidden, Defunct };

// What a signal says: its interface and member, its detail string and
// first number (1: the state is now on). Nothing for what no menu shows by.
[[nodiscard]] std::optional<Change> changeOf(std::string_view interface, std::string_view member,
                                             std::string_view detail, std::int32_t detail1);

class MenuTracker {
 public:
  // Whether what `change` means depends on the object's role: then the
  // role is looked up before onChange().
  [[nodiscard]] static bool needsRole(Change change) {
    return change == Change::WindowCreated || change == Change::Shown;
  }
  // MenuShown or MenuGone for an object's change, or nothing; `role` where
  // needsRole() says so (0: unknown).
  std::optional<WindowSighting::Kind> onChange(const ObjectRef& object, Change change,
                                               std::uint32_t role = 0);
  // The application left the bus: its menus went with it, said or not.
  void forgetApplication(const std::string& application);

 private:
  std::set<ObjectRef> shown_;  // menus shown and not gone yet
};

}  // namespace desktop::atspi
