// A periodic clock on a Linux timerfd. The kernel keeps the deadlines on an
// absolute grid to the nanosecond; whoever waits on fd() calls onReadable()
// when it can be read, and the clock raises its tick from there.
//
// Threads: one thread uses it (the desktop's); the tick runs on the thread
// that calls onReadable().
#pragma once

#include <cstdint>
#include <functional>

namespace desktop {

class TimerFdClock {
 public:
  explicit TimerFdClock(std::function<void()> onTick);
  ~TimerFdClock();
  TimerFdClock(const TimerFdClock&) = delete;
  TimerFdClock& operator=(const TimerFdClock&) = delete;

  // First tick periodMs (> 0) from now, then every periodMs. Restarts a
  // running clock. Ticks that pass while nobody reads make one tick.
  void start(std::int32_t periodMs);
  // No tick is delivered after this returns, also none that was already due.
  void stop();
  [[nodiscard]] bool running() const { return running_; }

  // The descriptor to wait on; -1 when the clock could not be made.
  [[nodiscard]] int fd() const { return fd_; }
  // Raises the tick if one is due; nothing when none is (stopped meanwhile).
  void onReadable();

 private:
  int fd_ = -1;
  bool running_ = false;
  std::function<void()> onTick_;
};

}  // namespace desktop
