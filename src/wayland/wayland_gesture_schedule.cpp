#include "wayland_gesture_schedule.h"

#include <algorithm>

namespace desktop {

void WaylandGestureSchedule::addRightClick() {
  queue_.push_back({{Event::Kind::PointerNudge, 0}, false});
  queue_.push_back({{Event::Kind::RightPress, 0}, false});
  queue_.push_back({{Event::Kind::RightRelease, 0}, false});
}

void WaylandGestureSchedule::addKey(std::uint32_t evdevCode, bool isEnter) {
  queue_.push_back({{Event::Kind::Key, evdevCode}, isEnter});
}

void WaylandGestureSchedule::windowActivated(Clock::time_point at) {
  if (!awaitingItemWindow_ || !notBefore_) return;
  awaitingItemWindow_ = false;
  notBefore_ = std::min(*notBefore_, at + pacing_.afterActivation);
}

std::optional<WaylandGestureSchedule::Clock::time_point> WaylandGestureSchedule::advance(
    Clock::time_point now, const Send& send) {
  while (!queue_.empty()) {
    if (notBefore_ && now < *notBefore_) return notBefore_;
    const Queued next = queue_.front();
    queue_.pop_front();
    send(next.event);
    notBefore_.reset();
    awaitingItemWindow_ = false;
    if (next.event.kind == Event::Kind::RightPress) {
      notBefore_ = now + pacing_.hold;
    } else if (next.event.kind == Event::Kind::RightRelease) {
      menuMayBeOpen_ = true;
      notBefore_ = now + pacing_.afterClick;
    } else if (next.isEnter && menuMayBeOpen_) {
      menuMayBeOpen_ = false;
      notBefore_ = now + (watchesWindows_ ? pacing_.afterItemWatched : pacing_.afterItem);
      awaitingItemWindow_ = watchesWindows_;
    }
  }
  // The last wait still holds for what comes next: a gesture queued at
  // once behind this one waits as well.
  if (notBefore_ && now >= *notBefore_) notBefore_.reset();
  return std::nullopt;
}

}  // namespace desktop
