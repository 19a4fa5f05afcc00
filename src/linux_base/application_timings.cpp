#include "application_timings.h"

#include <algorithm>

namespace desktop {

ApplicationTimings::Duration ApplicationTimings::bound(const std::string& application,
                                                       What what) const {
  const auto found = entries_.find(application);
  if (found == entries_.end()) return Duration::zero();
  // Slots no gesture has filled yet hold zero.
  const History& history = found->second.of[static_cast<std::size_t>(what)];
  const Duration longest = *std::ranges::max_element(history.latest);
  return std::min(cap_, 2 * longest);
}

void ApplicationTimings::record(const std::string& application, What what,
                                std::optional<Duration> after) {
  auto found = entries_.find(application);
  if (found == entries_.end()) {
    if (entries_.size() == kCapacity) {
      entries_.erase(byAge_.back());
      byAge_.pop_back();
    }
    byAge_.push_front(application);
    found = entries_.emplace(application, Entry{{}, byAge_.begin()}).first;
  } else {
    byAge_.splice(byAge_.begin(), byAge_, found->second.age);
  }
  History& history = found->second.of[static_cast<std::size_t>(what)];
  history.latest[history.next] =
      std::clamp(after.value_or(Duration::zero()), Duration::zero(), cap_);
  history.next = (history.next + 1) % kRemembered;
}

}  // namespace desktop
