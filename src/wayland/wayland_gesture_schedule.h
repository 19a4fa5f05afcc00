// When each of the gesture's events goes out on Wayland. A client cannot see
// another client's popup or dialog, so the waits are fixed bounds measured on
// native GTK and Qt clients: the pointer is nudged before the click (a window
// that has just appeared under a still pointer gets no click otherwise); the
// right button is held as a hand holds it
// (menus open on the press, so the keys come that much later after it);
// after the release, for the menu; after the Enter that runs the menu's
// item, for the dialog the item opens. Every other key goes on at once.
// Where the compositor tells when a window is activated (KWin, through a
// script), the wait after the item lasts until the window it opened has the
// focus, and a little more, up to a longer bound.
// No Wayland here: the services send what this hands out, and the unit
// tests drive it with made-up times.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace desktop {

struct WaylandPacing {
  using Duration = std::chrono::steady_clock::duration;
  Duration hold = std::chrono::milliseconds(60);
  Duration afterClick = std::chrono::milliseconds(60);
  Duration afterItem = std::chrono::milliseconds(150);
  // Where window activations are seen: the bound after the item, and the
  // wait after the activation of the window it opened (its toolkit hands
  // the focus on to the dialog's button meanwhile).
  Duration afterItemWatched = std::chrono::milliseconds(500);
  Duration afterActivation = std::chrono::milliseconds(30);
};

class WaylandGestureSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  struct Event {
    enum class Kind { PointerNudge, RightPress, RightRelease, Key };
    Kind kind = Kind::Key;
    std::uint32_t key = 0;  // an evdev code, for a key
    friend bool operator==(const Event&, const Event&) = default;
  };
  using Send = std::function<void(const Event&)>;

  explicit WaylandGestureSchedule(WaylandPacing pacing = {}) : pacing_(pacing) {}

  // A nudge of the pointer, a press and, after the hold, a release.
  void addRightClick();
  // isEnter: the key may run a menu's item.
  void addKey(std::uint32_t evdevCode, bool isEnter);

  // From now on window activations are told (windowActivated).
  void watchWindows() { watchesWindows_ = true; }
  // A window was activated at `at`: the window the item opened, if the wait
  // after an item is under way.
  void windowActivated(Clock::time_point at);

  // Sends every event that is due at `now`, in order; returns when the next
  // one is due, or nothing when all are out.
  std::optional<Clock::time_point> advance(Clock::time_point now, const Send& send);
  [[nodiscard]] bool idle() const { return queue_.empty(); }

 private:
  struct Queued {
    Event event;
    bool isEnter = false;
  };

  WaylandPacing pacing_;
  std::deque<Queued> queue_;
  std::optional<Clock::time_point> notBefore_;  // the latest wait's end
  bool menuMayBeOpen_ = false;                  // a click went out, no Enter since
  bool watchesWindows_ = false;
  bool awaitingItemWindow_ = false;  // the wait after an item, nothing activated yet
};

}  // namespace desktop
