#include "gesture_observation.h"

namespace desktop {

void GestureObservation::menuOpened(Time at, PacerClock::duration observeFor) {
  if (clickDelivered_ && !menuOpened_ && at - *clickDelivered_ <= observeFor) menuOpened_ = at;
}

void GestureObservation::windowMapped(Time at, PacerClock::duration observeFor) {
  if (itemRan_ && !windowMapped_ && at - *itemRan_ <= observeFor) windowMapped_ = at;
}

void GestureObservation::recordInto(ApplicationTimings& learned,
                                    const std::string& application) const {
  using What = ApplicationTimings::What;
  if (application.empty()) return;
  if (clickDelivered_) {
    learned.record(application, What::Menu,
                   menuOpened_ ? std::optional(*menuOpened_ - *clickDelivered_) : std::nullopt);
  }
  if (itemRan_) {
    learned.record(application, What::ItemWindow,
                   windowMapped_ ? std::optional(*windowMapped_ - *itemRan_) : std::nullopt);
  }
}

}  // namespace desktop
