#include "atspi_menu_tracker.h"

namespace desktop::atspi {

std::optional<Change> changeOf(std::string_view interface, std::string_view member,
                               std::string_view detail, std::int32_t detail1) {
  if (interface == "org.a11y.atspi.Event.Window") {
    if (member == "Create") return Change::WindowCreated;
    if (member == "Destroy") return Change::WindowDestroyed;
    return std::nullopt;
  }
  if (interface == "org.a11y.atspi.Event.Object" && member == "StateChanged") {
    if (detail == "showing") return detail1 != 0 ? Change::Shown : Change::Hidden;
    if (detail == "defunct" && detail1 != 0) return Change::Defunct;
  }
  return std::nullopt;
}

std::optional<WindowSighting::Kind> MenuTracker::onChange(const ObjectRef& object, Change change,
                                                          std::uint32_t role) {
  switch (change) {
    case Change::WindowCreated:
    case Change::Shown: {
      // A GTK 3 menu's own window, or a Qt menu. A menu of role menu is a
      // GTK submenu's item: not a popup of its own.
      const std::uint32_t popupRole =
          change == Change::WindowCreated ? kRoleWindow : kRolePopupMenu;
      if (role != popupRole) return std::nullopt;
      // Shown twice (a window created, then shown) is one menu.
      if (!shown_.insert(object).second) return std::nullopt;
      return WindowSighting::Kind::MenuShown;
    }
    case Change::WindowDestroyed:
    case Change::Hidden:
    case Change::Defunct:
      if (shown_.erase(object) == 0) return std::nullopt;
      return WindowSighting::Kind::MenuGone;
  }
  return std::nullopt;
}

void MenuTracker::forgetApplication(const std::string& application) {
  std::erase_if(shown_, [&application](const ObjectRef& object) {
    return object.application == application;
  });
}

}  // namespace desktop::atspi
