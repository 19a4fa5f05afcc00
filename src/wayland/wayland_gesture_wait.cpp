#include "wayland_gesture_wait.h"

#include <algorithm>

namespace desktop {
namespace {

using Time = WaylandWaitFacts::Time;
using Duration = WaylandPacing::Duration;

Time hold(const WaylandWaitFacts& f, const WaylandPacing& p) {
  const Time bound = f.sentAt + p.hold;
  if (f.sight.menus && f.menuShown) return std::min(bound, *f.menuShown + p.menuSettle);
  return bound;
}

Time afterClick(const WaylandWaitFacts& f, const WaylandPacing& p) {
  if (f.sight.menus && f.menuShown) return std::max(f.sentAt, *f.menuShown + p.menuSettle);
  return f.sentAt + std::max(p.afterClick, f.learned);
}

Time afterItem(const WaylandWaitFacts& f, const WaylandPacing& p) {
  if (!f.sight.windows) {
    // Nothing shows the item's window: a fixed wait, from the menu's going
    // where that is seen.
    if (f.sight.menus && f.menuGone) return *f.menuGone + p.afterItem;
    return f.sentAt + p.afterItem;
  }
  if (f.windowFocused) return *f.windowFocused + p.afterActivation;
  if (f.windowShown) return *f.windowShown + p.focusAfterShown;
  const Duration quiet = std::max(p.itemQuiet, f.learned);
  if (!f.sight.menus) return f.sentAt + quiet;
  // Still there: the item's window comes after the menu goes, if at all.
  if (!f.menuGone) return f.sentAt + std::max(p.menuGoes, f.learned);
  return *f.menuGone + quiet;
}

}  // namespace

Time waylandWaitEnds(const WaylandWaitFacts& facts, const WaylandPacing& pacing) {
  Time end{};
  switch (facts.kind) {
    case WaylandWaitKind::Hold:
      end = hold(facts, pacing);
      break;
    case WaylandWaitKind::AfterClick:
      end = afterClick(facts, pacing);
      break;
    case WaylandWaitKind::AfterItem:
      end = afterItem(facts, pacing);
      break;
  }
  return std::min(end, facts.gestureDeadline);
}

}  // namespace desktop
