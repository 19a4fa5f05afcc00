// Keycodes lent to the gesture's keys the keyboard map lacks. A keycode with
// nothing on it is given the keysym until a while after the gesture, as
// xdotool does; the change reaches the target before the key, on the
// desktop's connection.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <vector>

struct _XDisplay;

namespace desktop {

class KeycodeLoans {
 public:
  using Clock = std::chrono::steady_clock;

  explicit KeycodeLoans(_XDisplay* display) : display_(display) {}

  // The keycode to send `keysym` with: its own, or one lent to it while the
  // keyboard map lacks it; 0 when there is none (said once a map).
  [[nodiscard]] unsigned keycodeFor(unsigned long keysym);
  // Gives the lent keycodes back a while after their gesture (`gestureOut`:
  // nothing of it is queued or awaited); until then, when to come back.
  std::optional<Clock::time_point> giveBackWhenDue(bool gestureOut);
  // A keysym missing from the new keyboard map is said again.
  void keymapChanged() { saidUnmapped_.clear(); }

 private:
  struct Loan {
    unsigned keycode;
    unsigned long keysym;
  };

  [[nodiscard]] unsigned spareKeycode();

  _XDisplay* display_;
  std::vector<Loan> lent_;  // until a while after their gesture
  std::optional<Clock::time_point> lentUntil_;
  std::set<unsigned long> saidUnmapped_;  // keysyms said missing since the map changed
};

}  // namespace desktop
