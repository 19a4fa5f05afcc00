#include "win32_desktop_services.h"

#include <string>

#include "win32_warning.h"

namespace desktop {
namespace {

// Finds the services object from inside the replacement window procedure.
constexpr wchar_t kServicesProperty[] = L"banmacro.desktop-services";

HWND toWindow(NativeHandle handle) { return reinterpret_cast<HWND>(handle); }

}  // namespace

Win32DesktopServices::~Win32DesktopServices() { restoreWindowProc(); }

bool Win32DesktopServices::grabHotkey(NativeHandle ownerWindow, HotkeyId id,
                                      ModifierFlags modifiers, VirtualKey virtualKey) {
  const HWND window = toWindow(ownerWindow);
  if (owner_ == nullptr) subclass(window);
  return RegisterHotKey(window, id, modifiers, static_cast<UINT>(virtualKey)) != FALSE;
}

void Win32DesktopServices::subclass(HWND window) {
  if (SetPropW(window, kServicesProperty, this) == FALSE) return;
  // SetWindowLongPtrW returns 0 both for failure and for "no previous value";
  // a window always has a procedure, so 0 means it failed.
  const LONG_PTR previous = SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32DesktopServices::hotkeyWindowProc));
  if (previous == 0) {
    RemovePropW(window, kServicesProperty);
    return;
  }
  owner_ = window;
  previousProc_ = reinterpret_cast<WNDPROC>(previous);
}

void Win32DesktopServices::restoreWindowProc() {
  if (owner_ == nullptr) return;
  if (IsWindow(owner_) != FALSE) {
    SetWindowLongPtrW(owner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
    RemovePropW(owner_, kServicesProperty);
  }
  owner_ = nullptr;
}

LRESULT CALLBACK Win32DesktopServices::hotkeyWindowProc(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
  auto* const self = static_cast<Win32DesktopServices*>(GetPropW(window, kServicesProperty));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC previous = self->previousProc_;
  // Synchronous: the command has run before the window sees the message.
  if (message == WM_HOTKEY) self->deliverHotkey(static_cast<HotkeyId>(wParam));
  // The last message a window gets: put its own procedure back first.
  if (message == WM_NCDESTROY) self->restoreWindowProc();
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

void Win32DesktopServices::startClock(TimerControl& timer, std::int32_t periodMs) {
  if (SetTimer(toWindow(timer.timerWindow()), kRepeatTimerId, static_cast<UINT>(periodMs),
               nullptr) == 0) {
    warn("cannot start the repeat timer (SetTimer failed, error " + std::to_string(GetLastError()) +
         "): automatic mode does not run");
  }
}

void Win32DesktopServices::stopClock(TimerControl& timer) {
  KillTimer(toWindow(timer.timerWindow()), kRepeatTimerId);
}

ScreenPoint Win32DesktopServices::cursorPosition() {
  POINT point{};
  GetCursorPos(&point);
  return {static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};
}

void Win32DesktopServices::rightClickAt(std::int32_t x, std::int32_t y) {
  SetCursorPos(x, y);
  // Without MOUSEEVENTF_MOVE the coordinates are not used: the buttons act
  // where the cursor stands.
  const auto dx = static_cast<DWORD>(x);
  const auto dy = static_cast<DWORD>(y);
  mouse_event(MOUSEEVENTF_RIGHTDOWN, dx, dy, 0, 0);
  mouse_event(MOUSEEVENTF_RIGHTUP, dx, dy, 0, 0);
}

void Win32DesktopServices::pressKey(VirtualKey virtualKey) {
  const auto key = static_cast<BYTE>(virtualKey);
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

}  // namespace desktop
