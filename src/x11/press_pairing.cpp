#include "press_pairing.h"

#include <algorithm>
#include <utility>

namespace desktop {
namespace {

void remember(std::deque<PressPairing::Press>& presses, PressPairing::Press press) {
  presses.push_back(press);
  if (presses.size() > PressPairing::kMemory) presses.pop_front();
}

auto samePress(PressPairing::Press press) {
  return [press](const PressPairing::Press& other) {
    return other.keycode == press.keycode && other.time == press.time;
  };
}

}  // namespace

bool PressPairing::grabbed(Press press) {
  // Its raw event came first and waits for it; or, when this press was held
  // back, the raw event alone has been handled already; or this press was
  // read ahead of a click, before its raw event.
  if (const auto raw = std::ranges::find_if(unpaired_, samePress(press)); raw != unpaired_.end()) {
    unpaired_.erase(raw);
    return true;
  }
  if (std::ranges::any_of(handledAlone_, samePress(press))) return false;
  remember(grabbedAheadOf_, press);
  return true;
}

bool PressPairing::takeGrabbedAhead(Press press) {
  const auto grabbed = std::ranges::find_if(grabbedAheadOf_, samePress(press));
  if (grabbed == grabbedAheadOf_.end()) return false;
  grabbedAheadOf_.erase(grabbed);
  return true;
}

std::vector<PressPairing::Press> PressPairing::takeUnpaired() {
  return std::exchange(unpaired_, {});
}

void PressPairing::handledAlone(Press press) { remember(handledAlone_, press); }

}  // namespace desktop
