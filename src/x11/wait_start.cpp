#include "wait_start.h"

#include <algorithm>

namespace desktop {
namespace {

// Java's AWT: older releases name every window's WM_CLASS instance so;
// newer ones name windows after the main class, but give each frame a focus
// proxy child of this instance.
constexpr std::string_view kJavaAwtInstance = "sun-awt-X11-";
constexpr std::string_view kJavaFocusProxy = "Focus-Proxy-Window/";

using What = ApplicationTimings::What;

// The bounds of a wait after an item: the windows the application's items
// opened before; Java makes that window on its event thread, tens of
// milliseconds after the item when it is cold, and closes its menu and
// hands the focus on from there too.
void boundItemWait(WaitFacts& wait, const GestureTarget& target, const ApplicationTimings& learned,
                   const PacerTimings& timings) {
  // A panel built inside the clicked window shows nothing before its
  // activation, which is waited for as long as it took before.
  wait.learned = std::max(learned.bound(target.application, What::ItemWindow),
                          learned.bound(target.application, What::ItemActivation));
  // Java answers pings on a thread of its own: its answer says nothing of
  // its event thread.
  wait.answerFollowsItem = !target.javaAwt && learned.answerFollowsItems(target.application);
  if (!target.javaAwt) return;
  wait.learned = std::max<PacerClock::duration>(wait.learned, timings.javaItemWindow);
  wait.menuCloses = timings.javaMenuCloses;
  wait.afterFocus = timings.javaAfterFocus;
}

}  // namespace

bool isJavaAwt(std::string_view wmClass, std::span<const std::string> childClasses) {
  return wmClass.starts_with(kJavaAwtInstance) ||
         std::ranges::any_of(childClasses, [](const std::string& child) {
           return child.starts_with(kJavaFocusProxy);
         });
}

std::optional<WaitKind> keyWait(const GestureStep& key, const std::deque<GestureStep>& queue,
                                std::size_t next, const KeySituation& situation) {
  if (!key.mayCloseMenu || situation.gestureOver) return std::nullopt;
  if (situation.menuOpen) return WaitKind::AfterItem;
  // Java at times shows its popup only once the gesture's keys have woken it.
  if (situation.menuSeen || !situation.javaAwt) return std::nullopt;
  for (; next < queue.size() && !queue[next].click; ++next) {
    if (queue[next].mayCloseMenu) return WaitKind::LateMenu;
  }
  return std::nullopt;
}

bool deliveryWaitMayCome(const std::deque<GestureStep>& queued, const KeySituation& situation) {
  for (std::size_t i = 0; i < queued.size() && !queued[i].click; ++i) {
    if (keyWait(queued[i], queued, i + 1, situation) == WaitKind::AfterItem) return true;
  }
  return false;  // the next gesture prepares its own
}

WaitFacts startWait(WaitKind kind, WaitFacts::Time sentAt, WaitFacts::Time gestureDeadline,
                    const GestureTarget& target, const ApplicationTimings& learned,
                    const PacerTimings& timings) {
  WaitFacts wait;
  wait.kind = kind;
  wait.sentAt = sentAt;
  wait.gestureDeadline = gestureDeadline;
  switch (kind) {
    case WaitKind::AfterClick:
      wait.learned = learned.bound(target.application, What::Menu);
      // Java shows nothing of its event thread, which maps the popup: on a
      // busy machine it comes later than any quiet bound.
      if (target.javaAwt)
        wait.learned = std::max<PacerClock::duration>(wait.learned, timings.javaMenu);
      break;
    case WaitKind::AfterItem:
      boundItemWait(wait, target, learned, timings);
      break;
    case WaitKind::LateMenu:
      // A popup the keys woke comes tens of milliseconds later when Java is
      // cold.
      wait.learned = timings.javaLateMenu;
      break;
  }
  return wait;
}

void lateMenuShowed(WaitFacts& wait, const GestureTarget& target, const ApplicationTimings& learned,
                    const PacerTimings& timings) {
  wait.kind = WaitKind::AfterItem;
  // The key's release was not watched: it counts from its sending.
  if (!wait.delivered) wait.delivered = wait.sentAt;
  boundItemWait(wait, target, learned, timings);
}

}  // namespace desktop
