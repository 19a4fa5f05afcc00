/*
 * Remembers, per application, the last few durations of each kind in a ring, and derives from them
 * how long to wait next time. Both recording methods go through use(), which makes the entry or
 * moves it to the front of the age list; the two queries leave the age as it is. The map and the
 * list hold the same names.
 */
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
  // With a cap of 1 s, a longest of 300 ms gives 600 ms and one of 700 ms gives 1 s.
  return std::min(cap_, 2 * longest);
}

ApplicationTimings::Entry& ApplicationTimings::use(const std::string& application) {
  auto found = entries_.find(application);
  if (found == entries_.end()) {
    if (entries_.size() == kCapacity) {
      // The map entry goes first, since the list's last node holds the key it is found by.
      entries_.erase(byAge_.back());
      byAge_.pop_back();
    }
    byAge_.push_front(application);
    return entries_.emplace(application, Entry{{}, byAge_.begin(), ItemAnswer::NotSeen})
        .first->second;
  }
  // Splicing moves the node without invalidating the iterator kept in the entry.
  byAge_.splice(byAge_.begin(), byAge_, found->second.age);
  return found->second;
}

void ApplicationTimings::record(const std::string& application, What what,
                                std::optional<Duration> after) {
  History& history = use(application).of[static_cast<std::size_t>(what)];
  // A gesture that showed nothing still takes a slot, as zero; four in a row bring the bound back
  // to zero.
  history.latest[history.next] =
      std::clamp(after.value_or(Duration::zero()), Duration::zero(), cap_);
  history.next = (history.next + 1) % kRemembered;
}

void ApplicationTimings::recordItemAnswer(const std::string& application,
                                          bool windowsBeforeAnswer) {
  ItemAnswer& answer = use(application).itemAnswer;
  if (!windowsBeforeAnswer) {
    answer = ItemAnswer::BeforeAWindow;
  } else if (answer == ItemAnswer::NotSeen) {
    answer = ItemAnswer::AfterItems;
  }
}

bool ApplicationTimings::answerFollowsItems(const std::string& application) const {
  const auto found = entries_.find(application);
  return found != entries_.end() && found->second.itemAnswer == ItemAnswer::AfterItems;
}

}  // namespace desktop
