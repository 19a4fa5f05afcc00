// The Windows program's entry. One program per desktop session: a second
// start brings the running window to the front and ends, as its hotkeys
// could not be registered anyway.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "win32_bring_to_front.h"
#include "win32_main_window.h"

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Names the running program in this session; the first start holds it.
constexpr wchar_t kRunningMutexName[] = L"Local\\BanMacroRunning";

// The first start may not have made its window yet: it is looked for a
// while. The running program brings its window to the front itself, as a
// window manager lets only it do under Wine; on Windows this process, which
// the user just started, lets it take the foreground.
bool bringRunningWindowToFront() {
  constexpr int kTries = 50;
  constexpr DWORD kPauseMs = 100;
  constexpr UINT kAnswerMs = 5000;
  for (int i = 0; i < kTries; ++i) {
    if (const HWND window = FindWindowW(macro::Win32MainWindow::kClassName, nullptr)) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      AllowSetForegroundWindow(process);
      DWORD_PTR answer = 0;
      return SendMessageTimeoutW(window, macro::kBringToFrontMessage, 0, 0, SMTO_ABORTIFHUNG,
                                 kAnswerMs, &answer) != 0 &&
             answer == 1;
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
