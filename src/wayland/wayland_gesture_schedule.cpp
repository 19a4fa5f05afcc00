/*
 * Paces a gesture of right click and keys, and learns for each application how long its menus and
 * windows take. Events are queued, and advance() sends them in order; sent() then sets the wait,
 * if any, that holds back the next one. sighted() passes the desktop's reports both to that wait
 * and to observed_, the record of the current gesture. From that record learnFrom() and
 * concludeObservation() feed learned_, which later waits draw on.
 */
#include "wayland_gesture_schedule.h"

#include <algorithm>

namespace desktop {
namespace {

using Kind = WindowSighting::Kind;
using What = ApplicationTimings::What;

}  // namespace

// sent() sets no wait for the nudge, so the press follows in the same pass; the release is held
// back by the press's Hold wait.
void WaylandGestureSchedule::addRightClick() {
  queue_.push_back({{Event::Kind::PointerNudge, 0}, false});
  queue_.push_back({{Event::Kind::RightPress, 0}, false});
  queue_.push_back({{Event::Kind::RightRelease, 0}, false});
}

void WaylandGestureSchedule::addKey(std::uint32_t evdevCode, bool isEnter) {
  queue_.push_back({{Event::Kind::Key, evdevCode}, isEnter});
}

void WaylandGestureSchedule::sighted(const WindowSighting& sighting) {
  // True from the press until the wait after the release ends: the time in which a menu is
  // expected.
  const bool clicking = wait_ && wait_->kind != WaylandWaitKind::AfterItem;
  if (sighting.kind == Kind::WindowFocused) {
    focused_ = sighting.application;
    // The click moved the focus: the gesture is at that window's
    // application.
    if (clicking && observed_ && !sighting.application.empty()) {
      observed_->application = sighting.application;
    }
  }
  if (wait_) {
    WaylandWaitFacts& facts = *wait_;
    if (clicking) {
      if (sighting.kind == Kind::MenuShown && !facts.menuShown) facts.menuShown = sighting.at;
    } else if (sighting.at >= facts.sentAt) {
      // The first report of each kind counts, and none dated before the Enter that chose the item.
      if (sighting.kind == Kind::MenuGone && !facts.menuGone) facts.menuGone = sighting.at;
      if (sighting.kind == Kind::WindowShown && !facts.windowShown) facts.windowShown = sighting.at;
      if (sighting.kind == Kind::WindowFocused && !facts.windowFocused) {
        facts.windowFocused = sighting.at;
      }
    }
  }
  learnFrom(sighting);
}

// Call only once itemSent is set. With Enter sent at 100 ms, the menu gone at 130 ms and a window
// at 180 ms, the window took 50 ms, not 80.
WaylandGestureSchedule::Clock::time_point WaylandGestureSchedule::itemReference() const {
  return observed_->menuGone.value_or(*observed_->itemSent);
}

void WaylandGestureSchedule::learnFrom(const WindowSighting& sighting) {
  if (!observed_) return;
  Observation& o = *observed_;
  if (sighting.kind == Kind::MenuShown) {
    if (o.application.empty()) o.application = sighting.application;
    if (!o.menuSeen && sighting.at >= o.pressed && sighting.at - o.pressed <= pacing_.observeFor) {
      o.menuSeen = true;
      // One shown during the hold took no time after the release.
      const auto after = sighting.at - o.released.value_or(sighting.at);
      // With the button still held `after` is 0; with the release at 80 ms and the menu at 200 ms
      // it is 120 ms. Without a known application there is nothing to file it under.
      if (!o.application.empty()) learned_.record(o.application, What::Menu, after);
    }
    return;
  }
  // Windows reported before the item was chosen are not its doing.
  if (!o.itemSent || sighting.at < *o.itemSent) return;
  if (sighting.kind == Kind::MenuGone) {
    if (!o.menuGone) o.menuGone = sighting.at;
    return;
  }
  // A window shown, or one focused with no report of its showing.
  if (o.itemWindowSeen || sighting.at - itemReference() > pacing_.observeFor) return;
  o.itemWindowSeen = true;
  if (!o.application.empty()) {
    learned_.record(o.application, What::ItemWindow, sighting.at - itemReference());
  }
}

// Closes the gesture's record, at the next press or once advance() finds it observed long enough.
// A miss is recorded only for what sight_ says the desktop reports, since silence proves nothing
// otherwise.
void WaylandGestureSchedule::concludeObservation() {
  if (!observed_) return;
  const Observation& o = *observed_;
  // Nothing came: what came at earlier gestures counts for less from now on.
  if (!o.application.empty()) {
    if (sight_.menus && o.released && !o.menuSeen) {
      learned_.record(o.application, What::Menu, std::nullopt);
    }
    if (sight_.windows && o.itemSent && !o.itemWindowSeen) {
      learned_.record(o.application, What::ItemWindow, std::nullopt);
    }
  }
  observed_.reset();
}

void WaylandGestureSchedule::sent(const Queued& queued, Clock::time_point now) {
  const auto kind = queued.event.kind;
  // Copied before the reset, because the release still needs what the Hold wait saw. A plain key
  // sets no new wait, so the next event may follow at once.
  const std::optional<WaylandWaitFacts> previous = wait_;
  wait_.reset();
  if (kind == Event::Kind::RightPress) {
    // Must come before observed_ is overwritten, or the previous gesture's misses would be lost.
    concludeObservation();
    Observation observation;
    observation.application = focused_;
    observation.pressed = now;
    observed_ = observation;
    WaylandWaitFacts facts;
    facts.kind = WaylandWaitKind::Hold;
    facts.sentAt = now;
    facts.sight = sight_;
    // One deadline for the whole gesture, fixed at the press; the later waits take it over instead
    // of starting afresh.
    facts.gestureDeadline = gestureDeadline_ = now + pacing_.gestureCap;
    wait_ = facts;
  } else if (kind == Event::Kind::RightRelease) {
    menuMayBeOpen_ = true;
    WaylandWaitFacts facts;
    facts.kind = WaylandWaitKind::AfterClick;
    facts.sentAt = now;
    facts.sight = sight_;
    facts.gestureDeadline = gestureDeadline_;
    // A menu that opened during the hold is not reported again, so its sighting is carried into
    // the new wait.
    if (previous && previous->kind == WaylandWaitKind::Hold) facts.menuShown = previous->menuShown;
    if (observed_) {
      observed_->released = now;
      if (!observed_->application.empty()) {
        facts.learned = learned_.bound(observed_->application, What::Menu);
      }
    }
    wait_ = facts;
  } else if (queued.isEnter && menuMayBeOpen_) {
    // Only the first Enter after a click is taken as choosing an item; another one sets no wait.
    menuMayBeOpen_ = false;
    WaylandWaitFacts facts;
    facts.kind = WaylandWaitKind::AfterItem;
    facts.sentAt = now;
    facts.sight = sight_;
    facts.gestureDeadline = gestureDeadline_;
    if (observed_) {
      observed_->itemSent = now;
      if (!observed_->application.empty()) {
        facts.learned = learned_.bound(observed_->application, What::ItemWindow);
      }
    }
    wait_ = facts;
  }
}

// Sends all that is due and returns when to call again, or nothing once the queue is empty.
std::optional<WaylandGestureSchedule::Clock::time_point> WaylandGestureSchedule::advance(
    Clock::time_point now, const Send& send) {
  if (observed_ && !wait_ && idle()) {
    // Observed long enough after the gesture's last wait.
    const auto from =
        observed_->itemSent ? itemReference() : observed_->released.value_or(observed_->pressed);
    if (now - from > pacing_.observeFor) concludeObservation();
  }
  while (!queue_.empty()) {
    if (wait_) {
      // Worked out anew at each call, since a sighting may have changed the facts in the meantime.
      const auto ends = waylandWaitEnds(*wait_, pacing_);
      if (now < ends) return ends;
    }
    const Queued next = queue_.front();
    queue_.pop_front();
    send(next.event);
    sent(next, now);
  }
  // The last wait still holds for what comes next: a gesture queued at
  // once behind this one waits as well.
  if (wait_ && now >= waylandWaitEnds(*wait_, pacing_)) wait_.reset();
  return std::nullopt;
}

}  // namespace desktop
