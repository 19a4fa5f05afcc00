// wayland_input_sender: a person's keyboard and mouse for the tests, on a
// virtual keyboard and pointer of its own.
//
// Reads commands from standard input, one a line, and answers each with
// "ok" once the compositor has handled it:
//   key <code>     press and release a Linux input key code (63 is F5)
//   down <code>    press it
//   up <code>      release it
//   mods <mask>    hold these modifiers (xkb masks: 1 Shift, 4 Control), 0 none
//   click [ms]     a right click where the pointer is, the button held for
//                  ms milliseconds (none: 50)
//   rdown, rup     press the right button there, or release it
//   sync           nothing; the answer says that what came before is handled
//
// Uses the display named by WAYLAND_DISPLAY.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "wayland_virtual_input.h"

int main() {
  std::string why;
  const auto input = desktop::WaylandVirtualInput::connect(why);
  if (!input) {
    std::fprintf(stderr, "wayland_input_sender: %s\n", why.c_str());
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    std::uint32_t code = 0;
    words >> command >> code;
    if (command == "key") {
      input->key(code);
    } else if (command == "down" || command == "up") {
      input->keyState(code, command == "down");
    } else if (command == "mods") {
      input->modifiers(code);
    } else if (command == "click") {
      const auto hold = std::chrono::milliseconds(words.fail() ? 50 : code);
      input->rightButton(true);
      input->flush();
      std::this_thread::sleep_for(hold);
      input->rightButton(false);
    } else if (command == "rdown" || command == "rup") {
      input->rightButton(command == "rdown");
    } else if (command != "sync") {
      std::cout << "unknown " << command << std::endl;
      continue;
    }
    if (!input->roundtrip()) {
      std::fputs("wayland_input_sender: the Wayland connection is lost\n", stderr);
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
