/*
 * Runs work, clock ticks and named hotkeys on the service loop's thread. Work handed over from
 * another thread and each tick end with afterHandler().
 */
#include "linux_desktop_services.h"

#include <algorithm>
#include <utility>

#include "timer_fd_clock.h"

namespace desktop {

LinuxDesktopServices::LinuxDesktopServices() = default;

LinuxDesktopServices::~LinuxDesktopServices() { loop_.stop(); }

void LinuxDesktopServices::serve() { loop_.start(); }

void LinuxDesktopServices::stopServing() { loop_.stop(); }

void LinuxDesktopServices::call(const std::function<void()>& work) {
  // Capturing work by reference holds because the caller waits here until it has run.
  loop_.call([this, &work] {
    work();
    afterHandler();
  });
}

void LinuxDesktopServices::postFromQt(std::function<void()> work) {
  loop_.post([this, work = std::move(work)] {
    work();
    afterHandler();
  });
}

void LinuxDesktopServices::startClock(TimerControl& timer, std::int32_t periodMs) {
  // Each timer gets one clock, made at its first start and reused later, so its descriptor is
  // watched only once.
  auto& clock = clocks_[&timer];
  if (!clock) {
    clock = std::make_unique<TimerFdClock>([this, &timer] {
      timer.raisePeriodic();
      afterHandler();
    });
    if (clock->fd() >= 0) {
      loop_.watch(
          clock->fd(), [clock = clock.get()] { clock->onReadable(); },
          [this] { return gestureIdle(); });
    }
  }
  clock->start(periodMs);
}

void LinuxDesktopServices::stopClock(TimerControl& timer) {
  if (const auto found = clocks_.find(&timer); found != clocks_.end()) found->second->stop();
}

bool LinuxDesktopServices::clockRunning() const {
  return std::any_of(clocks_.begin(), clocks_.end(),
                     [](const auto& entry) { return entry.second->running(); });
}

void LinuxDesktopServices::nameHotkey(HotkeyId id, std::string name) {
  names_.push_back({id, std::move(name)});
}

void LinuxDesktopServices::deliverNamed(std::string_view name) {
  // The search goes on after a match, as several ids may share one name.
  for (const NamedHotkey& named : names_) {
    if (named.name == name) deliverHotkey(named.id);
  }
}

void LinuxDesktopServices::deliverNamedFromQt(std::string name) {
  postFromQt([this, name = std::move(name)] { deliverNamed(name); });
}

}  // namespace desktop
