// When each of the gesture's events goes out on Wayland. The pointer is
// nudged before the click (a window that has just appeared under a still
// pointer gets no click otherwise); the right button is held, then the keys
// wait for the menu, and the Enter after the one that runs the menu's item
// waits for the window the item opens. Each wait ends on what the desktop
// reports (see wayland_gesture_wait.h), its fixed time only the bound.
//
// What each application's menus and item windows took is learned (from the
// reports, also those that came after the keys went, up to observeFor after
// the event they follow) and waited for at its next gestures. The
// application is the one whose window had the focus when the click went, or
// whose menu it opened.
// No Wayland here: the services send what this hands out and tell what the
// desktop reports; the unit tests drive it with made-up times.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "application_timings.h"
#include "gesture_timing.h"
#include "wayland_gesture_wait.h"
#include "window_sighting.h"

namespace desktop {

class WaylandGestureSchedule final : public GestureTiming {
 public:
  struct Event {
    enum class Kind { PointerNudge, RightPress, RightRelease, Key };
    Kind kind = Kind::Key;
    std::uint32_t key = 0;  // an evdev code, for a key
    friend bool operator==(const Event&, const Event&) = default;
  };
  using Send = std::function<void(const Event&)>;

  explicit WaylandGestureSchedule(WaylandPacing pacing = {})
      : pacing_(pacing), learned_(pacing.learnedCap) {}

  // What advance() without a sender sends through.
  void sendThrough(Send send) { send_ = std::move(send); }

  // A nudge of the pointer, a press and, after the hold, a release. No
  // client may place the pointer: the click lands where it is, whatever
  // (x, y) says.
  void addRightClick();
  void addRightClick(std::int32_t /*x*/, std::int32_t /*y*/) override { addRightClick(); }
  // An evdev code; isEnter: the key may run a menu's item.
  void addKey(std::uint32_t evdevCode, bool isEnter) override;

  // What the desktop reports from now on (sighted).
  void sees(DesktopSight sight) { sight_ = sight; }
  // The desktop reported `sighting`; its time is not later than the next
  // advance()'s.
  void sighted(const WindowSighting& sighting);

  // Sends every event that is due at `now`, in order; returns when the next
  // one is due, or nothing when all are out.
  std::optional<Clock::time_point> advance(Clock::time_point now, const Send& send);
  // The same now, through what sendThrough() gave.
  std::optional<Clock::time_point> advance() override { return advance(Clock::now(), send_); }
  [[nodiscard]] bool idle() const override { return queue_.empty(); }

 private:
  struct Queued {
    Event event;
    bool isEnter = false;
  };
  // One gesture's reports, for learning: from its press until the next
  // press, or observeFor after the event each waits on.
  struct Observation {
    std::string application;
    Clock::time_point pressed;
    std::optional<Clock::time_point> released;
    bool menuSeen = false;
    std::optional<Clock::time_point> itemSent;  // the Enter that may run an item
    std::optional<Clock::time_point> menuGone;  // after it
    bool itemWindowSeen = false;
  };

  void sent(const Queued& queued, Clock::time_point now);
  void learnFrom(const WindowSighting& sighting);
  void concludeObservation();
  [[nodiscard]] Clock::time_point itemReference() const;

  WaylandPacing pacing_;
  Send send_ = [](const Event&) {};
  DesktopSight sight_;
  ApplicationTimings learned_;
  std::deque<Queued> queue_;
  std::optional<WaylandWaitFacts> wait_;                          // the latest wait, until it ends
  Clock::time_point gestureDeadline_ = Clock::time_point::max();  // the latest press's
  bool menuMayBeOpen_ = false;  // a click went out, no Enter since
  std::string focused_;         // the latest focused window's application
  std::optional<Observation> observed_;
};

}  // namespace desktop
