// wayland_input_sender: a person's keyboard and mouse for the tests, on a
// virtual keyboard and pointer of its own, or on KWin's fake input where
// the compositor offers no virtual devices (there no mods: KWin derives the
// modifiers from the keys held down).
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

#include "kwin_fake_input.h"
#include "wayland_virtual_input.h"

int main() {
  std::string why;
  std::string whyNotKwin;
  const auto devices = desktop::WaylandVirtualInput::connect(why);
  const auto kwin = devices ? nullptr : desktop::KwinFakeInput::connect(whyNotKwin);
  desktop::WaylandInputDevice* const input =
      devices ? static_cast<desktop::WaylandInputDevice*>(devices.get()) : kwin.get();
  if (input == nullptr) {
    std::fprintf(stderr, "wayland_input_sender: %s; %s\n", why.c_str(), whyNotKwin.c_str());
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
    } else if (!devices && command == "mods") {
      std::cout << "unsupported " << command << std::endl;
      continue;
    } else if (command == "down" || command == "up") {
      if (devices) {
        devices->keyState(code, command == "down");
      } else {
        kwin->keyState(code, command == "down");
      }
    } else if (command == "mods") {
      devices->modifiers(code);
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
