// The Windows program's entry.
#include <windows.h>

#include "win32_main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  return macro::runProgram(instance, showCommand);
}
