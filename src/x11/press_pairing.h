// Pairs the two reports of one press of a hotkey's key: the raw event, which
// comes whatever grab is active, and the grabbed press, which comes only
// when one of the hotkey's grabs fired. One press is handled once, from
// whichever tells of it first: the grabbed press as a rule, the raw event
// alone when no grabbed press follows it (another client holds the
// keyboard, or other modifiers are down). No X here: the server time, the
// same in both reports, tells presses apart.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace desktop {

class PressPairing {
 public:
  struct Press {
    unsigned keycode;
    unsigned long time;
  };

  // How many presses handled from one report alone (raw or grabbed) are
  // remembered, so that the other report of the same key press, coming
  // late, is not handled twice.
  static constexpr std::size_t kMemory = 16;

  // A grabbed press; false when its raw event alone was handled already.
  [[nodiscard]] bool grabbed(Press press);
  // Whether a raw press is that of a grabbed press handled ahead of it (read
  // before a click); it is forgotten then.
  [[nodiscard]] bool takeGrabbedAhead(Press press);
  // A raw press of a hotkey's key: it waits for its grabbed press.
  void raw(Press press) { unpaired_.push_back(press); }

  // Raw presses still waiting for their grabbed press.
  [[nodiscard]] bool anyUnpaired() const { return !unpaired_.empty(); }
  // After a round trip every grabbed press of theirs is in: those still
  // waiting are alone. Each handled so is to be told with handledAlone().
  [[nodiscard]] std::vector<Press> takeUnpaired();
  void handledAlone(Press press);
  // The keyboard map changed: the waiting presses carry the old map's keycodes.
  void forgetUnpaired() { unpaired_.clear(); }

 private:
  std::vector<Press> unpaired_;
  std::deque<Press> handledAlone_;    // the latest handled from raw events alone
  std::deque<Press> grabbedAheadOf_;  // the latest grabbed ones read before their raw event
};

}  // namespace desktop
