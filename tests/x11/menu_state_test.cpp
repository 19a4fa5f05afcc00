#include "menu_state.h"

#include <gtest/gtest.h>
#include <xcb/xproto.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {
namespace {

TEST(MenuStateTest, TellsAClientsGrabFromTheRootsOwn) {
  struct Case {
    std::string what;
    std::uint8_t detail;
    bool in, onRoot;
    bool clientGrab;
  };
  const std::vector<Case> cases = {
      // A hotkey's passive grab moves the focus up to the root.
      {"the focus window losing it to the root", XCB_NOTIFY_DETAIL_ANCESTOR, false, false, false},
      {"its ancestors", XCB_NOTIFY_DETAIL_VIRTUAL, false, false, false},
      {"the root taking it", XCB_NOTIFY_DETAIL_INFERIOR, true, true, false},
      // A popup's grab moves it across to a client's window.
      {"the focus window losing it across", XCB_NOTIFY_DETAIL_NONLINEAR, false, false, true},
      {"its ancestors, across", XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL, false, false, true},
      {"the popup taking it", XCB_NOTIFY_DETAIL_NONLINEAR, true, false, true},
      {"the root passed by", XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL, true, true, true},
      {"the root passed by from PointerRoot", XCB_NOTIFY_DETAIL_VIRTUAL, true, true, true},
      // Java grabs on its own focused frame: the focus moves up inside it.
      {"a client's frame taking it from its inner window", XCB_NOTIFY_DETAIL_INFERIOR, true, false,
       true},
      {"the inner window losing it to its frame", XCB_NOTIFY_DETAIL_ANCESTOR, false, false, false},
      // With the focus following the pointer: either kind, saying nothing.
      {"a window under the pointer", XCB_NOTIFY_DETAIL_POINTER, true, false, false},
      {"the pointer's root", XCB_NOTIFY_DETAIL_POINTER_ROOT, true, false, false},
      {"no focus", XCB_NOTIFY_DETAIL_NONE, true, false, false},
      {"a window under the pointer losing it", XCB_NOTIFY_DETAIL_POINTER, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isClientGrab(c.detail, c.in, c.onRoot), c.clientGrab) << c.what;
  }
}

TEST(MenuStateTest, APopupClosesWhenItsWindowGoes) {
  MenuState menu;
  EXPECT_FALSE(menu.open());
  EXPECT_FALSE(menu.seen());
  EXPECT_FALSE(menu.ungrabbed());

  menu.popupMapped(7);
  EXPECT_TRUE(menu.open());
  EXPECT_FALSE(menu.windowGone(8));  // another window
  EXPECT_FALSE(menu.ungrabbed());    // a grab ended that was not the menu's
  EXPECT_TRUE(menu.open());
  EXPECT_TRUE(menu.windowGone(7));
  EXPECT_FALSE(menu.open());
  EXPECT_TRUE(menu.seen());  // until the next gesture
  EXPECT_FALSE(menu.windowGone(7));
}

TEST(MenuStateTest, AGrabbedMenuClosesWhenTheFocusComesBack) {
  MenuState menu;
  menu.grabbed();
  menu.popupMapped(7);  // its own window, mapped as it grabs
  EXPECT_FALSE(menu.windowGone(7));
  EXPECT_TRUE(menu.open());
  EXPECT_TRUE(menu.ungrabbed());
  EXPECT_FALSE(menu.open());

  // A popup that grabs a moment after it was mapped is a grabbed menu.
  MenuState late;
  late.popupMapped(9);
  late.grabbed();
  EXPECT_FALSE(late.windowGone(9));
  EXPECT_TRUE(late.ungrabbed());
  EXPECT_FALSE(late.open());
}

}  // namespace
}  // namespace desktop
