// wayland_input_sender: a person's keyboard and mouse for the tests, on a
// virtual keyboard and pointer of its own, or on KWin's fake input where
// the compositor offers no virtual devices, or on a remote desktop session
// of Mutter's on GNOME (on those two no mods: the compositor derives the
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
//   nudge          move the pointer 1 px and back
//   sync           nothing; the answer says that what came before is handled
//
// Uses the display named by WAYLAND_DISPLAY.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kwin_fake_input.h"
#include "mutter_remote_input.h"
#include "wayland_virtual_input.h"

namespace {

// Whichever of the compositors' ways to make input this session offers.
struct Devices {
  std::unique_ptr<desktop::WaylandVirtualInput> virtualInput;
  std::unique_ptr<desktop::KwinFakeInput> kwin;
  std::unique_ptr<desktop::MutterRemoteInput> mutter;

  [[nodiscard]] desktop::WaylandInputDevice* input() const {
    if (virtualInput) return virtualInput.get();
    if (kwin) return kwin.get();
    return mutter.get();
  }
  void keyState(std::uint32_t code, bool pressed) const {
    if (virtualInput) {
      virtualInput->keyState(code, pressed);
    } else if (kwin) {
      kwin->keyState(code, pressed);
    } else {
      mutter->keyState(code, pressed);
    }
  }
};

// Carries out one command line; its answer, or nothing for "ok".
std::optional<std::string> carryOut(const Devices& devices, const std::string& line) {
  desktop::WaylandInputDevice* const input = devices.input();
  std::istringstream words(line);
  std::string command;
  std::uint32_t code = 0;
  words >> command >> code;
  if (command == "key") {
    input->key(code);
  } else if (command == "down" || command == "up") {
    devices.keyState(code, command == "down");
  } else if (command == "mods") {
    if (!devices.virtualInput) return "unsupported " + command;
    devices.virtualInput->modifiers(code);
  } else if (command == "click") {
    const auto hold = std::chrono::milliseconds(words.fail() ? 50 : code);
    input->nudgePointer();
    input->rightButton(true);
    input->flush();
    std::this_thread::sleep_for(hold);
    input->rightButton(false);
  } else if (command == "rdown" || command == "rup") {
    if (command == "rdown") input->nudgePointer();
    input->rightButton(command == "rdown");
  } else if (command == "nudge") {
    input->nudgePointer();
  } else if (command != "sync") {
    return "unknown " + command;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const QCoreApplication bus(argc, argv);  // Mutter's session is on Qt's bus
  std::string why;
  std::string whyNotKwin;
  std::string whyNotMutter;
  Devices devices;
  devices.virtualInput = desktop::WaylandVirtualInput::connect(why);
  if (!devices.virtualInput) devices.kwin = desktop::KwinFakeInput::connect(whyNotKwin);
  if (!devices.virtualInput && !devices.kwin) {
    devices.mutter = desktop::MutterRemoteInput::connect(whyNotMutter);
  }
  desktop::WaylandInputDevice* const input = devices.input();
  if (input == nullptr) {
    std::fprintf(stderr, "wayland_input_sender: %s; %s; %s\n", why.c_str(), whyNotKwin.c_str(),
                 whyNotMutter.c_str());
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (const auto refusal = carryOut(devices, line)) {
      std::cout << *refusal << std::endl;
      continue;
    }
    if (!input->roundtrip()) {
      std::fputs("wayland_input_sender: the connection to the compositor is lost\n", stderr);
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
