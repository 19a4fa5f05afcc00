/*
 * Tests the main window by sending it the messages Windows would send and reading back its
 * placement, fonts, pixels, colours, focus and hotkeys. Each test gets a window of its own from
 * the fixture, which also looks up the edit box and the label. Expected sizes come from the layout
 * and font functions of the macro namespace rather than from fixed numbers. The key tests send
 * straight to the edit box, so they set the thread's modifier state first and clear it afterwards.
 */
#include "win32_main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "label_canvas.h"
#include "main_window.h"
#include "win32_bring_to_front.h"
#include "win32_label_drawing.h"
#include "win32_label_font.h"
#include "win32_text.h"

namespace {

class Win32MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = macro::Win32MainWindow::create(GetModuleHandleW(nullptr), desktop);
    // A fatal failure in SetUp makes googletest skip the test body, so the tests use the window
    // and these handles without checking them again.
    ASSERT_NE(window, nullptr);
    main = window->handle();
    edit = GetDlgItem(main, 1);
    label = GetDlgItem(main, 3);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);
  }

  // Declared before the window, which is created with it: members are destroyed in reverse order,
  // so this one outlives the window.
  desktop::Win32DesktopServices desktop;
  std::unique_ptr<macro::Win32MainWindow> window;
  HWND main = nullptr;
  HWND edit = nullptr;
  HWND label = nullptr;
};

// A control that uses the system font answers WM_GETFONT with null. The result is then all zeros,
// with an empty face name and height 0. The font stays the control's and is not deleted here.
LOGFONTW fontOf(HWND control) {
  LOGFONTW description{};
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (font != nullptr) GetObjectW(font, sizeof description, &description);
  return description;
}

// GetWindowRect gives screen coordinates, while layouts are relative to the parent's client area.
// With that area's origin at (18, 51), a child at (30, 61)-(130, 81) comes out as {12, 10, 100,
// 20}.
macro::main_window::Rect placeOf(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// EXPECT_EQ cannot find an operator in this unnamed namespace, since argument-dependent lookup
// searches only Rect's own. That is why places are compared with EXPECT_TRUE(a == b).
bool operator==(const macro::main_window::Rect& a, const macro::main_window::Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Whether the label's font sets its text so that it fits the layout.
bool labelFits(HWND label, const macro::main_window::Layout& layout) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
  const HDC dc = GetDC(label);
  // The null checks come first, so a label without a font or a device context counts as not
  // fitting and nothing is measured.
  const bool fits =
      dc != nullptr && font != nullptr &&
      macro::label_fit::fits(
          macro::setLabelText(dc, font, macro::wideFromGbk(macro::main_window::kInstructionText),
                              macro::Spaces::kWidened, layout)
              .measured,
          layout);
  if (dc != nullptr) ReleaseDC(label, dc);
  return fits;
}

TEST_F(Win32MainWindowTest, TheEditBoxHasTheDefaultGuiFontAndTheLabelAFittedOne) {
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  const LOGFONTW box = fontOf(edit);
  EXPECT_EQ(std::wstring(box.lfFaceName), std::wstring(stock.lfFaceName));
  EXPECT_EQ(box.lfHeight, stock.lfHeight);
  EXPECT_EQ(std::wstring(fontOf(label).lfFaceName), L"SimSun");
  EXPECT_TRUE(labelFits(label, macro::main_window::layoutAt(macro::main_window::kBaseDpi)));
}

TEST_F(Win32MainWindowTest, AChangeOfResolutionLaysTheWindowOutAnewAtIt) {
  // As Windows sends it when the window moves to a monitor at 150 %, and
  // back: the rectangle it suggests, the controls and fonts scaled.
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  // lfHeight is negative when it gives the character height, hence abs(). Read before the first
  // message, this is the size the larger resolutions must exceed.
  const int labelHeight96 = std::abs(fontOf(label).lfHeight);
  // Each step starts from the one before, so scaling the current size instead of the 96 DPI one
  // would show as accumulated rounding.
  for (const int dpi : {144, 120, 96}) {
    const macro::main_window::Layout layout = macro::main_window::layoutAt(dpi);
    // A RECT's right and bottom lie just outside it, so left plus width and top plus height give
    // exactly the layout's outer size.
    RECT suggested{10, 20, 10 + layout.outerWidth, 20 + layout.outerHeight};
    EXPECT_EQ(SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    RECT outer{};
    GetWindowRect(main, &outer);
    EXPECT_EQ(outer.left, 10) << dpi;
    EXPECT_EQ(outer.top, 20) << dpi;
    EXPECT_EQ(outer.right - outer.left, layout.outerWidth) << dpi;
    EXPECT_EQ(outer.bottom - outer.top, layout.outerHeight) << dpi;
    EXPECT_TRUE(placeOf(edit) == layout.intervalEdit) << dpi;
    EXPECT_TRUE(placeOf(GetDlgItem(main, 2)) == layout.repeatTimer) << dpi;
    EXPECT_TRUE(placeOf(label) == layout.instructions) << dpi;
    // Scaled from the stock height each time: -12 would give -18 at 144 DPI, -15 at 120 and -12
    // again at 96.
    EXPECT_EQ(fontOf(edit).lfHeight, MulDiv(stock.lfHeight, dpi, 96)) << dpi;
    // The label's characters as large as the resolution makes 9 pt, or as
    // large as fits, and larger than at 96 DPI.
    const int labelHeight = std::abs(fontOf(label).lfHeight);
    // An upper bound only, as fitting may shrink the font. For 9 pt it is 18 px at 144 DPI, 15 at
    // 120 and 12 at 96.
    EXPECT_LE(labelHeight, MulDiv(macro::kLabelPoints, dpi, 72)) << dpi;
    if (dpi > 96) {
      EXPECT_GT(labelHeight, labelHeight96) << dpi;
    }
    EXPECT_TRUE(labelFits(label, layout)) << dpi;
  }
}

TEST_F(Win32MainWindowTest, TheLabelDrawsItsLinesAsItsFontSetsThem) {
  // What the label paints, and what drawing its text with its font's setting
  // gives: the same pixels. A static control would set the lines of the
  // tests' CJK font at 9 pt 14 px apart, not 13.
  const std::wstring text = macro::wideFromGbk(macro::main_window::kInstructionText);
  const macro::LabelFont expected = macro::chooseLabelFont(text);
  const auto face = static_cast<COLORREF>(GetSysColor(COLOR_BTNFACE));
  const HDC screen = GetDC(nullptr);
  // Filled with another colour than the button face of the second canvas, so background the label
  // fails to paint counts as differing pixels.
  const macro::test::Canvas painted(screen, RGB(1, 2, 3));
  const macro::test::Canvas drawn(screen, face);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(painted.ready() && drawn.ready());
  // WM_PRINTCLIENT has the label draw into the given device context, so the window need not be
  // visible.
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(painted.dc()), PRF_CLIENT);
  const HGDIOBJ previous = SelectObject(drawn.dc(), expected.font.get());
  macro::drawLabelLines(drawn.dc(), text, expected.lines);
  // GDI does not delete a font that is selected into a device context, so it is taken out before
  // its owner goes.
  SelectObject(drawn.dc(), previous);

  int differing = 0;
  int inked = 0;
  for (int y = 0; y < macro::test::Canvas::kHeight; ++y) {
    for (int x = 0; x < macro::test::Canvas::kWidth; ++x) {
      differing += painted.pixel(x, y) != drawn.pixel(x, y);
      inked += painted.inked(x, y);
    }
  }
  EXPECT_EQ(differing, 0);
  // Two blank canvases would also agree in every pixel, so some ink is required as well.
  EXPECT_GT(inked, 0);
  // Its twelfth line is there, where the setting puts it.
  const int last = (macro::main_window::kInstructionLineCount - 1) * expected.lines.linePitch;
  bool lastInked = false;
  for (int y = last; y < last + expected.lines.linePitch; ++y) lastInked |= painted.rowInked(y);
  EXPECT_TRUE(lastInked);
}

// Keys as the edit box gets them from the message loop, with the modifiers
// held in this thread's keyboard state.
class EditKeysTest : public Win32MainWindowTest {
 protected:
  // The keyboard state belongs to the thread, which the tests share: a Ctrl left down would reach
  // the next one.
  void TearDown() override { hold({}); }

  // Replaces the state of all 256 keys, so hold({}) releases everything. The high bit, 0x80, marks
  // a key as down.
  static void hold(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (const int key : keys) state[key] = 0x80;
    SetKeyboardState(state);
  }

  // Sent messages bypass TranslateMessage, so the caller names the character the key would make,
  // or 0 for none.
  void type(WPARAM key, WPARAM character) const {
    SendMessageW(edit, WM_KEYDOWN, key, 1);
    if (character != 0) SendMessageW(edit, WM_CHAR, character, 1);
    // A key up's lParam: repeat count 1, the key was down, it is going up.
    constexpr LPARAM kKeyUp = static_cast<LPARAM>(0xC0000001u);
    SendMessageW(edit, WM_KEYUP, key, kKeyUp);
  }

  // Without a selection both ends are the caret's position, such as {2, 2}.
  [[nodiscard]] std::pair<DWORD, DWORD> selection() const {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  [[nodiscard]] std::wstring text() const {
    wchar_t buffer[64] = {};
    GetWindowTextW(edit, buffer, 64);
    return buffer;
  }
};

TEST_F(EditKeysTest, CtrlASelectsAllTheTextAndTypingThenReplacesIt) {
  SetWindowTextW(edit, L"2000");
  SendMessageW(edit, EM_SETSEL, 2, 2);
  // A real press of the left Ctrl key sets both the general and the left-hand code.
  hold({VK_CONTROL, VK_LCONTROL});
  type('A', 0x01);  // Ctrl+A makes the character SOH
  EXPECT_EQ(selection(), std::make_pair(DWORD{0}, DWORD{4}));
  EXPECT_EQ(text(), L"2000");

  hold({});
  // The virtual-key codes of the digits equal their characters, so one value serves for both. The
  // 5 replaces the selection and the zeros follow it.
  for (const wchar_t digit : std::wstring_view(L"500")) type(digit, digit);
  EXPECT_EQ(text(), L"500");
}

TEST_F(EditKeysTest, OtherKeysWithAKeepTheirOwnMeaning) {
  const struct {
    const char* keys;
    std::initializer_list<int> held;
    WPARAM character;
    std::wstring text;
  } cases[] = {
      {"A alone types a", {}, L'a', L"20a00"},
      {"Shift+A types A", {VK_SHIFT}, L'A', L"20A00"},
      {"Ctrl+Alt+A selects nothing", {VK_CONTROL, VK_MENU}, 0, L"2000"},
      {"Ctrl+Shift+A selects nothing", {VK_CONTROL, VK_SHIFT}, 0x01, L"2000"},
  };
  for (const auto& c : cases) {
    SetWindowTextW(edit, L"2000");
    SendMessageW(edit, EM_SETSEL, 2, 2);
    hold(c.held);
    type('A', c.character);
    EXPECT_EQ(text(), c.text) << c.keys;
    // Only where nothing is inserted does the caret stay at 2; a typed letter moves it on.
    if (c.character == 0 || c.character == 0x01) {
      EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{2})) << c.keys;
    }
  }
}

TEST_F(Win32MainWindowTest, TheLabelIsBlackOnButtonFaceAndTheEditBoxWhite) {
  const HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // Colours the window would not choose, so the checks below show that its handler set them.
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
    // Registering a combination that is already taken fails, so FALSE means the key is held.
    EXPECT_EQ(RegisterHotKey(nullptr, 1, 0, key), FALSE) << "key " << key << " is free";
    UnregisterHotKey(nullptr, 1);
  }
}

TEST_F(Win32MainWindowTest, TheFocusGoesToTheIntervalBox) {
  window->show(SW_SHOWNORMAL);
  SetFocus(main);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(Win32MainWindowTest, ASecondStartsRequestBringsTheWindowBackAndInFront) {
  window->show(SW_SHOWMINNOACTIVE);
  ASSERT_NE(IsIconic(main), FALSE);
  EXPECT_EQ(SendMessageW(main, macro::kBringToFrontMessage, 0, 0), 1);
  EXPECT_EQ(IsIconic(main), FALSE);
  EXPECT_NE(IsWindowVisible(main), FALSE);
  EXPECT_EQ(GetForegroundWindow(), main);
  // Its place is kept, and the keyboard focus goes to the interval box.
  RECT rect{};
  GetWindowRect(main, &rect);
  // A minimised window's rectangle is not its normal place, so this comparison also needs the
  // restore to have happened.
  const macro::main_window::Point origin = macro::main_window::centredOrigin(
      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(rect.left, origin.x);
  EXPECT_EQ(rect.top, origin.y);
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(Win32MainWindowTest, ClosingTheWindowEndsTheMessageLoop) {
  SendMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(IsWindow(main), FALSE);
  MSG message{};
  // PM_REMOVE takes WM_QUIT off the thread's queue, where a later message loop would otherwise end
  // on it.
  ASSERT_NE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE), FALSE);
  EXPECT_EQ(message.wParam, 0u);
  // The hotkeys went with the window.
  EXPECT_NE(RegisterHotKey(nullptr, 1, 0, VK_F1), FALSE);
  UnregisterHotKey(nullptr, 1);
}

}  // namespace
