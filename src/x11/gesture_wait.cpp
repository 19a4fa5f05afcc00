#include "gesture_wait.h"

#include <algorithm>

namespace desktop {
namespace {

using Time = WaitFacts::Time;

constexpr Time kNow = Time::min();  // a decisive event: the wait is over

Time latest(Time first, const std::optional<Time>& a, const std::optional<Time>& b = {}) {
  return std::max({first, a.value_or(first), b.value_or(first)});
}

// The quiet bound: `settle` after the latest sign of life, but a client that
// has not answered its ping yet is given up to pingCap after the delivery.
Time quietEnd(const WaitFacts& f, const PacerTimings& t, Time signOfLife,
              std::chrono::milliseconds settle) {
  Time end = signOfLife + settle;
  if (f.pingOutstanding) end = std::max(end, *f.delivered + t.pingCap);
  return end;
}

Time afterClick(const WaitFacts& f, const PacerTimings& t) {
  if (f.menuGrabbed) return kNow;
  if (!f.delivered) return f.sentAt + t.deliveryCap;
  // Toolkits that grab do it as they map their popup; one that has not
  // grabbed a moment later is a menu that takes its keys through the
  // focused window (a browser's, say).
  if (f.popupMapped) return *f.popupMapped + t.settle;
  Time end = quietEnd(f, t, latest(*f.delivered, f.answered, f.focusMoved), t.settle);
  if (f.popupCreated) end = std::max(end, *f.popupCreated + t.afterSign);
  return std::max(end, *f.delivered + f.learned);
}

Time afterItem(const WaitFacts& f, const PacerTimings& t) {
  if (!f.delivered) return f.sentAt + t.deliveryCap;
  if (f.windowFocused)
    return *f.windowFocused + std::max<PacerClock::duration>(t.afterFocus, f.afterFocus);
  if (f.windowMapped) return *f.windowMapped + t.focusAfterMap;
  // A window created is on its way; a busy application maps it as late as
  // its items' windows came before (an office suite's, over a second).
  if (f.windowCreated) {
    return std::max(*f.windowCreated + t.afterSign,
                    f.menuClosed ? *f.menuClosed + f.learned : Time::min());
  }
  // Still open once the client has read the key: the key did not close it
  // (it opened a submenu, say).
  if (!f.menuClosed) {
    return std::max(quietEnd(f, t, latest(*f.delivered, f.answered), t.settle),
                    *f.delivered + f.menuCloses);
  }
  // Its paints say when it is done; its answers to pings say nothing of it.
  if (panelBeingBuilt(f, t)) return latest(*f.activated, f.lastDamage) + t.panelQuiet;
  // The client read the key, closed its menu and made nothing before it
  // answered: nothing is coming. An answer read before the menu closed says
  // the client closes it (and so runs the item) after reading on.
  if (f.answerFollowsItem && f.answered && *f.answered >= *f.menuClosed) return *f.answered;
  const Time end = quietEnd(f, t, latest(*f.menuClosed, f.answered, f.focusMoved), t.itemSettle);
  return std::max(end, *f.menuClosed + f.learned);
}

// Counted from the sending: the key's release is not watched for it. A menu
// that shows meanwhile makes it a wait after an item (the pacer changes its
// kind).
Time lateMenu(const WaitFacts& f) { return f.sentAt + f.learned; }

}  // namespace

PacerClock::time_point waitEnds(const WaitFacts& facts, const PacerTimings& timings) {
  Time end{};
  switch (facts.kind) {
    case WaitKind::AfterClick:
      end = afterClick(facts, timings);
      break;
    case WaitKind::AfterItem:
      end = afterItem(facts, timings);
      break;
    case WaitKind::LateMenu:
      end = lateMenu(facts);
      break;
  }
  return std::min(end, gestureBound(facts, timings));
}

bool panelBeingBuilt(const WaitFacts& facts, const PacerTimings& timings) {
  return facts.kind == WaitKind::AfterItem && facts.menuClosed && facts.activated &&
         *facts.activated - *facts.menuClosed > timings.itemSettle;
}

PacerClock::time_point gestureBound(const WaitFacts& facts, const PacerTimings& timings) {
  if (!panelBeingBuilt(facts, timings)) return facts.gestureDeadline;
  return std::max(facts.gestureDeadline, *facts.activated + timings.panelBound);
}

}  // namespace desktop
