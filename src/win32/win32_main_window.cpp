/*
 * Builds the program's window with its edit box, hidden timer child and label, and passes their
 * events to a MacroController. runProgram calls create, which registers the window classes, runs
 * createWindows and raises the created event; then it pumps messages until WM_QUIT. The window
 * procedures find their object through the pointer kept in the window's GWLP_USERDATA, so these
 * objects must not move while their windows live. Layout and fonts are set in applyDpi, both at
 * creation and whenever Windows reports a new resolution.
 */
#include "win32_main_window.h"

#include <utility>

#include "main_window.h"
#include "resource_ids.h"
#include "win32_bring_to_front.h"
#include "win32_dpi.h"
#include "win32_edit_select_all.h"
#include "win32_label_drawing.h"
#include "win32_text.h"
#include "win32_warning.h"

namespace macro {
namespace {

// A fixed single border and a caption with the system menu and its close
// box: neither resizable nor minimisable nor maximisable.
constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The edit box lies over the label: siblings must not paint over each other.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;

enum ControlId : int { kEditId = 1, kTimerId, kLabelId };

// Sent on a change of the window's resolution (Windows 8.1 and later).
#ifndef WM_DPICHANGED
constexpr UINT WM_DPICHANGED = 0x02E0;
#endif

constexpr wchar_t kStartupFailure[] =
    L"无法载入启动窗口。\nThe start-up window could not be loaded.";

// The rectangle is in pixels of the parent's client area. A failure gives null, which
// createWindows checks once for all its children.
HWND createChild(HWND parent, HINSTANCE instance, DWORD exStyle, const wchar_t* className,
                 const std::wstring& text, DWORD style, const main_window::Rect& rect,
                 ControlId id) {
  // For a child window the menu argument carries its identifier, hence the cast of the id to a
  // handle's width.
  return CreateWindowExW(exStyle, className, text.c_str(), kChildStyle | style, rect.x, rect.y,
                         rect.width, rect.height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

WNDCLASSEXW mainClassDescription(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = procedure;
  description.hInstance = instance;
  // LR_SHARED leaves both icons to the system, so nothing here may destroy them.
  description.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(BANMACRO_ICON), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                 GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR | LR_SHARED));
  description.hIconSm = static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(BANMACRO_ICON), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR | LR_SHARED));
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour stands in for a brush as its index plus one, so that index 0 is not taken for
  // no brush: COLOR_BTNFACE is 15 and 16 is passed.
  description.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  description.lpszClassName = Win32MainWindow::kClassName;
  return description;
}

// The fields left zero give the class no icon, cursor or background brush.
WNDCLASSEXW timerClassDescription(HINSTANCE instance) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = &RepeatTimer::windowProc;
  description.hInstance = instance;
  description.lpszClassName = RepeatTimer::kClassName;
  return description;
}

}  // namespace

// Keeps the name's pointer, not a copy, so the string must outlive the object; both classes here
// use static arrays. A failed registration leaves the atom 0, which registered() reports.
WindowClass::WindowClass(HINSTANCE instance, const WNDCLASSEXW& description)
    : instance_(instance),
      name_(description.lpszClassName),
      atom_(RegisterClassExW(&description)) {}

// Windows refuses to unregister a class that still has windows, so these objects must go after the
// windows do.
WindowClass::~WindowClass() {
  if (atom_ != 0) UnregisterClassW(name_, instance_);
}

UniqueWindow::~UniqueWindow() { reset(nullptr); }

void UniqueWindow::reset(HWND window) {
  // When the user closes the window, the default procedure destroys it and the handle kept here
  // goes stale; IsWindow keeps it from being destroyed a second time.
  if (window_ != nullptr && IsWindow(window_) != FALSE) DestroyWindow(window_);
  window_ = window;
}

void InstructionsLabel::bind(HWND window, Feedback feedback) {
  window_ = window;
  feedback_ = std::move(feedback);
}

// Does nothing until bind has given a callback.
void InstructionsLabel::raiseFeedback(desktop::HotkeyId id, std::int32_t extra) {
  if (feedback_) feedback_(id, extra);
}

// The window keeps this object's address, so the timer must stay where it is until its window is
// gone. The callback is stored first, so a tick that finds the pointer finds the callback too.
void RepeatTimer::bind(HWND window, Periodic periodic) {
  window_ = window;
  periodic_ = std::move(periodic);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

desktop::NativeHandle RepeatTimer::timerWindow() const {
  return reinterpret_cast<desktop::NativeHandle>(window_);
}

void RepeatTimer::raisePeriodic() {
  if (periodic_) periodic_();
}

LRESULT CALLBACK RepeatTimer::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the repeat timer's id counts; ticks of other timers go to the default procedure. A tick
  // that comes before bind finds a zero pointer and is dropped.
  if (message == WM_TIMER && wParam == desktop::Win32DesktopServices::kRepeatTimerId) {
    if (auto* const timer =
            reinterpret_cast<RepeatTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      timer->raisePeriodic();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registration happens in the member initialisers, which cannot return a failure; createWindows
// looks at it before making a window.
Win32MainWindow::Win32MainWindow(HINSTANCE instance, desktop::Win32DesktopServices& services)
    : desktop_(services),
      mainClass_(instance, mainClassDescription(instance, &Win32MainWindow::windowProc)),
      timerClass_(instance, timerClassDescription(instance)),
      carriedFace_(instance) {}

std::unique_ptr<Win32MainWindow> Win32MainWindow::create(HINSTANCE instance,
                                                         desktop::Win32DesktopServices& services) {
  std::unique_ptr<Win32MainWindow> window(new Win32MainWindow(instance, services));
  if (!window->createWindows(instance)) return nullptr;
  // controller_ is filled only when createWindows succeeds, so the event must come after the
  // check.
  window->controller_->onMainWindowCreated();
  return window;
}

// Returns false at the first failure and leaves what was made to the destructors. The order
// matters: main window, children, the label's binding, fonts, and last the controller, which needs
// the main window's handle.
bool Win32MainWindow::createWindows(HINSTANCE instance) {
  if (!mainClass_.registered() || !timerClass_.registered()) return false;

  // Centred on the primary screen by the outer size, at the system's
  // resolution until the window knows its monitor's.
  dpi_ = systemDpi();
  const main_window::Layout layout = main_window::layoutAt(dpi_);
  const main_window::Point origin = main_window::centredOrigin(
      GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), layout);
  // The last argument reaches windowProc in WM_NCCREATE, before this call returns; until then
  // window_ is still empty, so the procedure must not rely on it.
  window_.reset(CreateWindowExW(0, kClassName, L"", kMainStyle, origin.x, origin.y,
                                layout.outerWidth, layout.outerHeight, nullptr, nullptr, instance,
                                this));
  const HWND main = window_.get();
  if (main == nullptr) return false;

  // Created top to bottom: each new child goes below its older siblings.
  编辑框1 = createChild(
      main, instance, WS_EX_CLIENTEDGE, L"EDIT", wideFromGbk(main_window::kInitialInterval),
      WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, layout.intervalEdit, kEditId);
  const HWND timer =
      createChild(main, instance, 0, RepeatTimer::kClassName, L"", 0, layout.repeatTimer, kTimerId);
  const std::wstring instructions = wideFromGbk(main_window::kInstructionText);
  const HWND label = createChild(main, instance, 0, L"STATIC", instructions, WS_VISIBLE | SS_LEFT,
                                 layout.instructions, kLabelId);
  if (编辑框1 == nullptr || timer == nullptr || label == nullptr) return false;
  // Bound before applyDpi, which reaches the label through 标签1.window(). The callback dereferences
  // controller_ unchecked, so no feedback may be raised before the controller is made below.
  标签1.bind(label, [this](desktop::HotkeyId id, std::int32_t extra) {
    controller_->onHotkeyFeedback(id, extra);
  });

  // The fonts, the label's sized so that its lines leave the edit box its
  // gap, and everything at the monitor's resolution.
  applyDpi(windowDpi(main), nullptr);
  if (!drawLabelItself(label, labelFont_)) {
    desktop::warn("the instructions are drawn as a static control draws them");
  }
  SendMessageW(编辑框1, EM_SETLIMITTEXT, 0, 0);  // 0: as long as an edit box can hold
  if (!addSelectAllKey(编辑框1)) desktop::warn("Ctrl+A cannot select the interval box's text");

  时钟1.bind(timer, [this] { controller_->onRepeatTick(); });
  // The interval is passed as a function, so a call reads what the box holds at that moment.
  controller_.emplace(
      desktop_, reinterpret_cast<desktop::NativeHandle>(main), 标签1,
      [this] { return intervalText(); }, 时钟1);
  return true;
}

void Win32MainWindow::applyDpi(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  const main_window::Layout layout = main_window::layoutAt(dpi);
  const HWND main = window_.get();
  if (suggested != nullptr) {
    SetWindowPos(main, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    RECT outer{};
    GetWindowRect(main, &outer);
    // A window that already has the right size stays where it is.
    if (outer.right - outer.left != layout.outerWidth ||
        outer.bottom - outer.top != layout.outerHeight) {
      // Half the sum of the edges less the new size keeps the centre: edges 100 and 300 with a new
      // width of 240 give a left edge of 80 and a right edge of 320, still centred on 200.
      SetWindowPos(main, nullptr, (outer.left + outer.right - layout.outerWidth) / 2,
                   (outer.top + outer.bottom - layout.outerHeight) / 2, layout.outerWidth,
                   layout.outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  const auto place = [](HWND control, const main_window::Rect& rect) {
    SetWindowPos(control, nullptr, rect.x, rect.y, rect.width, rect.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(编辑框1, layout.intervalEdit);
  place(时钟1.window(), layout.repeatTimer);
  place(标签1.window(), layout.instructions);

  labelFont_ = chooseLabelFont(wideFromGbk(main_window::kInstructionText), layout);
  // WM_SETFONT hands over only the handle, not the font. labelFont_ goes on owning it, so a change
  // of that member must be followed by this message, or the label keeps a deleted font.
  SendMessageW(标签1.window(), WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_.font.get()), TRUE);
  // The box's digits in the default GUI font where it draws them whole.
  const LOGFONTW box = boxFontAt(dpi, labelFont_);
  boxFont_ = UniqueFont(CreateFontIndirectW(&box));
  // If the font cannot be made, the box takes the stock font. That one is not put into boxFont_,
  // as stock objects are not the program's to delete.
  const HGDIOBJ boxFont =
      boxFont_.get() != nullptr ? boxFont_.get() : GetStockObject(DEFAULT_GUI_FONT);
  SendMessageW(编辑框1, WM_SETFONT, reinterpret_cast<WPARAM>(boxFont), TRUE);
}

void Win32MainWindow::show(int showCommand) const {
  ShowWindow(window_.get(), showCommand);
  UpdateWindow(window_.get());
}

// Gives an empty string both for an empty box and when the text cannot be read.
std::string Win32MainWindow::intervalText() const {
  const int length = GetWindowTextLengthW(编辑框1);
  if (length <= 0) return {};
  // The length leaves out the terminator, but GetWindowTextW writes one. For "250" the buffer
  // holds 4 units, 3 are reported as copied, and the resize cuts the terminator off.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(编辑框1, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  // The parser reads code page 936, as a Chinese Windows gives the text.
  return gbkFromWide(text);
}

LRESULT CALLBACK Win32MainWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // The first message to carry the creation parameter. Those sent earlier find a null pointer,
  // which is why the cases below test self. The message still goes on to DefWindowProcW, whose
  // answer lets the creation continue.
  if (message == WM_NCCREATE) {
    const auto* const creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* const self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DPICHANGED:
      // Moved to a monitor of another resolution, or its scale changed:
      // laid out anew at it, in the rectangle Windows suggests.
      if (self != nullptr && self->编辑框1 != nullptr) {
        // The high word is the vertical resolution, which Windows gives equal to the horizontal
        // one. While the edit box does not exist yet the message is passed on, and createWindows
        // asks for the resolution itself.
        self->applyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (self != nullptr && reinterpret_cast<HWND>(lParam) == self->标签1.window()) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        // The text's background matches the brush returned, so no differing boxes show behind the
        // letters. System and stock brushes need no deleting.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_CTLCOLOREDIT:
      if (self != nullptr && reinterpret_cast<HWND>(lParam) == self->编辑框1) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      break;
    case WM_SETFOCUS:
      // The window hands its keyboard focus to the interval box, as a form
      // does to its first control, so the user can type at once.
      if (self != nullptr && self->编辑框1 != nullptr) {
        SetFocus(self->编辑框1);
        return 0;
      }
      break;
    case kBringToFrontMessage:
      // A second start asks for the window; only this process may hand it
      // the focus under every window manager.
      bringToFront(window);
      // The second start takes only an answer of 1 as success; the default procedure would give 0.
      return 1;
    case WM_DESTROY:
      // Closing the window is the only way out.
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // The window's last message: clearing the pointer leaves nothing to reach the object by.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int runProgram(HINSTANCE instance, int showCommand) {
  // Declared before the window, which keeps a reference to it, so it is destroyed after the
  // window.
  desktop::Win32DesktopServices services;
  const std::unique_ptr<Win32MainWindow> window = Win32MainWindow::create(instance, services);
  if (window == nullptr) {
    MessageBoxW(nullptr, kStartupFailure, L"banmacro", MB_OK | MB_ICONERROR);
    return 1;
  }
  window->show(showCommand);

  MSG message{};
  BOOL received = FALSE;
  // GetMessageW gives 0 for WM_QUIT but -1 on an error, so a plain test for non-zero would loop on
  // a failure.
  while ((received = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After WM_QUIT the exit code is the one given to PostQuitMessage, 0 here; an error gives 1.
  return received == 0 ? static_cast<int>(message.wParam) : 1;
}

}  // namespace macro
