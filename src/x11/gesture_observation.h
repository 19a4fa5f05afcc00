// What one gesture showed of the clicked application, to learn from when the
// next gesture begins: how long after the click's delivery its menu opened,
// and how long after the item ran (its menu closed) a new window was mapped.
// Only the first of each counts, and only within observeFor: what comes
// later is taken for something else. No X here.
#pragma once

#include <optional>
#include <string>

#include "application_timings.h"
#include "gesture_wait.h"

namespace desktop {

class GestureObservation {
 public:
  using Time = PacerClock::time_point;

  void clickDelivered(Time at) { clickDelivered_ = at; }
  void menuOpened(Time at, PacerClock::duration observeFor);
  void itemRan(Time at) { itemRan_ = at; }
  void windowMapped(Time at, PacerClock::duration observeFor);

  // What this gesture showed of `application` (none when it is empty): a
  // delivered click's menu, and a run item's window, each maybe not at all.
  void recordInto(ApplicationTimings& learned, const std::string& application) const;

 private:
  std::optional<Time> clickDelivered_, menuOpened_, itemRan_, windowMapped_;
};

}  // namespace desktop
