// DesktopServices on Win32: RegisterHotKey, SetTimer, the cursor functions,
// mouse_event and keybd_event.
//
// Threads: the UI thread only, the one that owns the window; hotkeys and
// ticks arrive through its message queue and are raised there.
#pragma once

#include <windows.h>

#include "desktop_services.h"

namespace desktop {

class Win32DesktopServices final : public DesktopServices {
 public:
  // The repeat timer's id on its window: WM_TIMER carries it in wParam.
  static constexpr UINT_PTR kRepeatTimerId = 1000;

  Win32DesktopServices() = default;
  ~Win32DesktopServices() override;

  void startClock(TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(TimerControl& timer) override;
  [[nodiscard]] ScreenPoint cursorPosition() override;
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  // The first call subclasses ownerWindow: WM_HOTKEY reaches the receiver
  // label from there, and every message goes on to the previous procedure.
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  static LRESULT CALLBACK hotkeyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void subclass(HWND window);
  void restoreWindowProc();

  HWND owner_ = nullptr;
  WNDPROC previousProc_ = nullptr;
};

}  // namespace desktop
