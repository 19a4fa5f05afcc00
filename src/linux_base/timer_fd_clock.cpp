/*
 * Turns a non-blocking timerfd into ticks: start() arms it, and onReadable() reads the expiration
 * count and calls the callback once, whatever the count. If the descriptor could not be made,
 * start() and stop() do nothing.
 */
#include "timer_fd_clock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "warning.h"

namespace desktop {
namespace {

timespec fromMilliseconds(std::int32_t ms) {
  // 1500 ms gives 1 s and 500,000,000 ns.
  return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
}

}  // namespace

TimerFdClock::TimerFdClock(std::function<void()> onTick)
    : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)), onTick_(std::move(onTick)) {
  if (fd_ < 0) {
    warn("cannot create the repeat clock (timerfd: " + errorText(errno) +
         "): automatic mode does not run");
  }
}

TimerFdClock::~TimerFdClock() {
  if (fd_ >= 0) close(fd_);
}

void TimerFdClock::start(std::int32_t periodMs) {
  if (fd_ < 0 || periodMs <= 0) return;
  const timespec period = fromMilliseconds(periodMs);
  // The interval, then the first expiry, counted from now; a first expiry of zero would disarm the
  // clock instead.
  const itimerspec schedule{period, period};
  running_ = timerfd_settime(fd_, 0, &schedule, nullptr) == 0;
}

void TimerFdClock::stop() {
  if (fd_ < 0) return;
  // Disarming also clears the expirations counted so far, so a readiness a
  // waiter has already seen finds nothing to read.
  const itimerspec disarmed{};
  timerfd_settime(fd_, 0, &disarmed, nullptr);
  running_ = false;
}

void TimerFdClock::onReadable() {
  std::uint64_t expirations = 0;
  ssize_t got = 0;
  do {
    got = read(fd_, &expirations, sizeof expirations);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof expirations)) return;  // nothing due: stopped meanwhile
  // Comes last, so the callback may stop or restart the clock.
  onTick_();
}

}  // namespace desktop
