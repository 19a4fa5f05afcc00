// A periodic clock on a Linux timerfd, watched by the Qt event loop. The
// kernel keeps the deadlines on an absolute grid to the nanosecond; Qt's own
// timers wait in whole milliseconds, so each of their ticks can come up to a
// millisecond late.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace desktop {

class TimerFdClock {
 public:
  // Needs a QCoreApplication for the rest of its life.
  explicit TimerFdClock(std::function<void()> onTick);
  ~TimerFdClock();
  TimerFdClock(const TimerFdClock&) = delete;
  TimerFdClock& operator=(const TimerFdClock&) = delete;

  // First tick periodMs (> 0) from now, then every periodMs. Restarts a
  // running clock. Ticks that pass while the loop is busy make one tick.
  void start(std::int32_t periodMs);
  // No tick is delivered after this returns, also none that was already due.
  void stop();
  [[nodiscard]] bool running() const { return running_; }

 private:
  void onReadable();

  int fd_ = -1;
  bool running_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onTick_;
};

}  // namespace desktop
