#include "atspi_menu_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using desktop::WindowSighting;
using namespace desktop::atspi;
using Kind = WindowSighting::Kind;

constexpr std::uint32_t kRoleFrame = 23;
constexpr std::uint32_t kRoleDialog = 16;
constexpr std::uint32_t kRoleMenuItem = 35;
constexpr std::uint32_t kRoleMenu = 33;

TEST(AtspiMenuTracker, SignalsReadAsChanges) {
  const struct {
    const char* interface;
    const char* member;
    const char* detail;
    int detail1;
    std::optional<Change> change;
  } cases[] = {
      {"org.a11y.atspi.Event.Window", "Create", "", 0, Change::WindowCreated},
      {"org.a11y.atspi.Event.Window", "Destroy", "", 0, Change::WindowDestroyed},
      {"org.a11y.atspi.Event.Window", "Activate", "", 0, std::nullopt},
      {"org.a11y.atspi.Event.Object", "StateChanged", "showing", 1, Change::Shown},
      {"org.a11y.atspi.Event.Object", "StateChanged", "showing", 0, Change::Hidden},
      {"org.a11y.atspi.Event.Object", "StateChanged", "defunct", 1, Change::Defunct},
      {"org.a11y.atspi.Event.Object", "StateChanged", "defunct", 0, std::nullopt},
      {"org.a11y.atspi.Event.Object", "StateChanged", "visible", 1, std::nullopt},
      {"org.a11y.atspi.Event.Object", "PropertyChange", "showing", 1, std::nullopt},
      {"org.a11y.atspi.Event.Focus", "Focus", "", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changeOf(c.interface, c.member, c.detail, c.detail1), c.change)
        << c.interface << " " << c.member << " " << c.detail << " " << c.detail1;
  }
}

struct Step {
  ObjectRef object;
  Change change;
  std::uint32_t role;
  std::optional<Kind> sighting;
};

void play(const std::vector<Step>& steps, const char* what) {
  MenuTracker tracker;
  int index = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(tracker.onChange(step.object, step.change, step.role), step.sighting)
        << what << ", step " << index;
    ++index;
  }
}

const ObjectRef kGtkMenuWindow{":1.3", "/org/a11y/atspi/accessible/3"};
const ObjectRef kGtkSubmenuWindow{":1.3", "/org/a11y/atspi/accessible/12"};
const ObjectRef kGtkMenuItem{":1.3", "/org/a11y/atspi/accessible/7"};
const ObjectRef kQtMenu{":1.5", "/org/a11y/atspi/accessible/2147483650"};

TEST(AtspiMenuTracker, AGtk3MenuIsItsWindowFromCreateToHidden) {
  // As GTK 3 sends them: the menu's window comes, then at the item's Enter
  // its items and the window stop showing, and the window goes.
  play({{kGtkMenuWindow, Change::WindowCreated, kRoleWindow, Kind::MenuShown},
        {kGtkMenuItem, Change::Hidden, 0, std::nullopt},
        {kGtkMenuWindow, Change::Hidden, 0, Kind::MenuGone},
        {kGtkMenuWindow, Change::WindowDestroyed, 0, std::nullopt}},
       "menu");
  // A submenu is a window of its own; both go at the item's Enter.
  play({{kGtkMenuWindow, Change::WindowCreated, kRoleWindow, Kind::MenuShown},
        {kGtkSubmenuWindow, Change::WindowCreated, kRoleWindow, Kind::MenuShown},
        {kGtkSubmenuWindow, Change::Hidden, 0, Kind::MenuGone},
        {kGtkMenuWindow, Change::WindowDestroyed, 0, Kind::MenuGone}},
       "submenu");
}

TEST(AtspiMenuTracker, AQtMenuIsItsPopupMenuWhileItShows) {
  play({{kQtMenu, Change::Shown, kRolePopupMenu, Kind::MenuShown},
        {kQtMenu, Change::Shown, kRolePopupMenu, std::nullopt},  // said once
        {kQtMenu, Change::Hidden, 0, Kind::MenuGone},
        {kQtMenu, Change::Hidden, 0, std::nullopt},
        {kQtMenu, Change::Shown, kRolePopupMenu, Kind::MenuShown},
        {kQtMenu, Change::Defunct, 0, Kind::MenuGone}},
       "Qt menu");
}

TEST(AtspiMenuTracker, WindowsAndItemsThatAreNoMenuSayNothing) {
  const ObjectRef dialog{":1.3", "/org/a11y/atspi/accessible/10"};
  play({{dialog, Change::WindowCreated, kRoleDialog, std::nullopt},
        {dialog, Change::WindowCreated, kRoleFrame, std::nullopt},
        {dialog, Change::Shown, kRoleDialog, std::nullopt},
        {dialog, Change::Hidden, 0, std::nullopt},
        {dialog, Change::WindowDestroyed, 0, std::nullopt},
        // A role not known (the application did not answer) is no menu.
        {kGtkMenuWindow, Change::WindowCreated, 0, std::nullopt},
        {kGtkMenuWindow, Change::Hidden, 0, std::nullopt},
        // A GTK submenu's item is of role menu, and a menu's item shows.
        {kGtkMenuItem, Change::Shown, kRoleMenu, std::nullopt},
        {kGtkMenuItem, Change::Shown, kRoleMenuItem, std::nullopt},
        // A popup menu's window is a window, not a Qt menu.
        {kQtMenu, Change::Shown, kRoleWindow, std::nullopt},
        {kQtMenu, Change::WindowCreated, kRolePopupMenu, std::nullopt}},
       "no menu");
}

TEST(AtspiMenuTracker, AnApplicationsMenusAreItsOwn) {
  MenuTracker tracker;
  const ObjectRef other{":1.9", kGtkMenuWindow.path};  // the same path elsewhere
  EXPECT_EQ(tracker.onChange(kGtkMenuWindow, Change::WindowCreated, kRoleWindow), Kind::MenuShown);
  EXPECT_EQ(tracker.onChange(other, Change::Hidden), std::nullopt);
  EXPECT_EQ(tracker.onChange(other, Change::WindowCreated, kRoleWindow), Kind::MenuShown);
  // The first application left with its menu up: a later object of that
  // path is news.
  tracker.forgetApplication(kGtkMenuWindow.application);
  EXPECT_EQ(tracker.onChange(kGtkMenuWindow, Change::Hidden), std::nullopt);
  EXPECT_EQ(tracker.onChange(other, Change::Hidden), Kind::MenuGone);
}

}  // namespace
