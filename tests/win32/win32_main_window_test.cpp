#include "win32_main_window.h"

#include <gtest/gtest.h>

namespace {

class Win32MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = macro::Win32MainWindow::create(GetModuleHandleW(nullptr), desktop);
    ASSERT_NE(window, nullptr);
    main = window->handle();
    edit = GetDlgItem(main, 1);
    label = GetDlgItem(main, 3);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);
  }

  desktop::Win32DesktopServices desktop;
  std::unique_ptr<macro::Win32MainWindow> window;
  HWND main = nullptr;
  HWND edit = nullptr;
  HWND label = nullptr;
};

TEST_F(Win32MainWindowTest, TheControlsUseTheDefaultGuiFont) {
  const auto stock = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(SendMessageW(edit, WM_GETFONT, 0, 0), stock);
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), stock);
}

TEST_F(Win32MainWindowTest, TheLabelIsBlackOnButtonFaceAndTheEditBoxWhite) {
  const HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  const LRESULT labelBrush = SendMessageW(main, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                          reinterpret_cast<LPARAM>(label));
  EXPECT_EQ(labelBrush, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));

  const LRESULT editBrush = SendMessageW(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(edit));
  EXPECT_EQ(editBrush, reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  DeleteDC(dc);
}

TEST_F(Win32MainWindowTest, TheHotkeysAreTakenBeforeTheWindowShows) {
  EXPECT_EQ(IsWindowVisible(main), FALSE);
  for (const UINT key : {VK_F1, VK_F2, VK_F5}) {
    EXPECT_EQ(RegisterHotKey(nullptr, 1, 0, key), FALSE) << "key " << key << " is free";
    UnregisterHotKey(nullptr, 1);
  }
}

TEST_F(Win32MainWindowTest, TheFocusGoesToTheIntervalBox) {
  window->show(SW_SHOWNORMAL);
  SetFocus(main);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(Win32MainWindowTest, ClosingTheWindowEndsTheMessageLoop) {
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(IsWindow(main), FALSE);
  MSG message{};
  ASSERT_NE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE), FALSE);
  EXPECT_EQ(message.wParam, 0u);
  // The hotkeys went with the window.
  EXPECT_NE(RegisterHotKey(nullptr, 1, 0, VK_F1), FALSE);
  UnregisterHotKey(nullptr, 1);
}

}  // namespace
