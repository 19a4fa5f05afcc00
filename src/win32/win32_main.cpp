// The Windows program's entry. One program per desktop session: a second
// start brings the running window to the front and ends, as its hotkeys
// could not be registered anyway.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "win32_main_window.h"

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Names the running program in this session; the first start holds it.
constexpr wchar_t kRunningMutexName[] = L"Local\\BanMacroRunning";

// The first start may not have made its window yet: it is looked for a while.
bool bringRunningWindowToFront() {
  constexpr int kTries = 50;
  constexpr DWORD kPauseMs = 100;
  for (int i = 0; i < kTries; ++i) {
    if (const HWND window = FindWindowW(macro::Win32MainWindow::kClassName, nullptr)) {
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      // The foreground may be handed on by the process that has it, and a
      // program just started by the user is that process.
      SetForegroundWindow(window);
      return true;
    }
    Sleep(kPauseMs);
  }
  return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  const UniqueHandle running(CreateMutexW(nullptr, FALSE, kRunningMutexName));
  if (running && GetLastError() == ERROR_ALREADY_EXISTS) {
    return bringRunningWindowToFront() ? 0 : 1;
  }
  return macro::runProgram(instance, showCommand);
}
