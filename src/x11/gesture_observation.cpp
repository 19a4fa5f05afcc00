/*
 * Gathers the moments of one menu gesture, from the click to the item's window, and turns them
 * into delays for ApplicationTimings. Window events count only if the window belongs to the
 * clicked client, so clickedClient must come before them. Steps build on each other: a menu needs
 * a delivered click, and an item's signs need itemRan. recordInto reads the outcome at the end.
 */
#include "gesture_observation.h"

#include <algorithm>

namespace desktop {

void GestureObservation::clickedClient(std::uint32_t window, std::uint32_t resourceIdMask) {
  if (window == 0) return;
  // The bits outside the mask name the client: with mask 0x1FFFFF, window 0x3A00007 gives base
  // 0x3A00000, so 0x3A00042 matches and 0x3C00001 does not.
  clientBase_ = window & ~resourceIdMask;
  resourceIdMask_ = resourceIdMask;
  clickedWindow_ = window;
}

void GestureObservation::windowDestroyed(std::uint32_t window) {
  // Without a base no window matches any more, but moments already noted stay.
  if (window == clickedWindow_) clientBase_.reset();
}

bool GestureObservation::clients(std::uint32_t window) const {
  return clientBase_ && window != 0 && (window & ~resourceIdMask_) == *clientBase_;
}

void GestureObservation::menuGrabbed(Time at, PacerClock::duration observeFor) {
  if (clickDelivered_ && !menuOpened_ && at - *clickDelivered_ <= observeFor) menuOpened_ = at;
}

void GestureObservation::popupMapped(Time at, std::uint32_t window,
                                     PacerClock::duration observeFor) {
  if (clients(window)) menuGrabbed(at, observeFor);
}

void GestureObservation::itemRan(Time at, bool answered) {
  if (itemRan_) return;  // the first item counts
  itemRan_ = at;
  // Both start equal and itemAnswered changes only answered_, so recordInto can tell an answer
  // that came later.
  answeredBeforeClosing_ = answered_ = answered;
}

void GestureObservation::itemAnswered() {
  if (itemRan_) answered_ = true;
}

// Sorts a window's sign as before or after the item's answer. A window created before the answer
// is remembered, so its mapping after the answer does not count as a late sign. A frame's mapping
// is not seen in order, so it cannot prove that a window came before.
void GestureObservation::itemWindowSign(Time at, std::uint32_t window, bool seenInOrder,
                                        PacerClock::duration observeFor) {
  if (!itemRan_ || at - *itemRan_ > observeFor || !clients(window)) return;
  if (std::ranges::find(beforeAnswer_, window) != beforeAnswer_.end()) return;
  if (!answered_ && seenInOrder) {
    beforeAnswer_.push_back(window);
  } else {
    windowAfterAnswer_ = true;
  }
}

void GestureObservation::itemWindowMapped(Time at, std::uint32_t window,
                                          PacerClock::duration observeFor) {
  if (itemRan_ && !windowMapped_ && at - *itemRan_ <= observeFor && clients(window)) {
    windowMapped_ = at;
  }
}

void GestureObservation::windowCreated(Time at, std::uint32_t window,
                                       PacerClock::duration observeFor) {
  itemWindowSign(at, window, true, observeFor);
}

void GestureObservation::windowMapped(Time at, std::uint32_t window,
                                      PacerClock::duration observeFor) {
  itemWindowSign(at, window, true, observeFor);
  itemWindowMapped(at, window, observeFor);
}

void GestureObservation::frameMapped(Time at, std::uint32_t clientWindow,
                                     PacerClock::duration observeFor) {
  itemWindowSign(at, clientWindow, false, observeFor);
  itemWindowMapped(at, clientWindow, observeFor);
}

// Activation of the clicked window counts as a sign after the answer, whether or not one has come.
void GestureObservation::clickedWindowActivated(Time at, PacerClock::duration observeFor) {
  if (!itemRan_ || at - *itemRan_ > observeFor || !clientBase_) return;
  if (!activated_) activated_ = at;
  windowAfterAnswer_ = true;
}

void GestureObservation::recordInto(ApplicationTimings& learned,
                                    const std::string& application) const {
  using What = ApplicationTimings::What;
  if (application.empty()) return;
  // A step that was reached but brought nothing is recorded as an empty delay, not skipped.
  if (clickDelivered_) {
    learned.record(application, What::Menu,
                   menuOpened_ ? std::optional(*menuOpened_ - *clickDelivered_) : std::nullopt);
  }
  if (itemRan_) {
    learned.record(application, What::ItemWindow,
                   windowMapped_ ? std::optional(*windowMapped_ - *itemRan_) : std::nullopt);
    learned.record(application, What::ItemActivation,
                   activated_ ? std::optional(*activated_ - *itemRan_) : std::nullopt);
    // Without an answer (a client that answers no ping, or is hung) the
    // item says nothing of where the answer comes.
    if (answered_) {
      // True only if the answer came after the item ran and no sign followed it.
      learned.recordItemAnswer(application, !answeredBeforeClosing_ && !windowAfterAnswer_);
    }
  }
}

}  // namespace desktop
