// The Windows program's entry.
#include <windows.h>

#include "macro/main_window_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  return macro::runProgram(instance, showCommand);
}
