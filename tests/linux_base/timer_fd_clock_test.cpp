#include "timer_fd_clock.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;

class TimerFdClockTest : public ::testing::Test {
 protected:
  // Waits on the clock's descriptor and hands what is readable to it, until
  // ticks reach count or a hang guard passes.
  void runUntilTicks(int count) {
    const auto guard = std::chrono::steady_clock::now() + 10s;
    while (ticks < count && std::chrono::steady_clock::now() < guard) serveOnce(100);
  }
  // One wait of up to timeoutMs, as the desktop's thread makes it.
  void serveOnce(int timeoutMs) {
    pollfd readable{clock.fd(), POLLIN, 0};
    if (poll(&readable, 1, timeoutMs) > 0) clock.onReadable();
  }

  int ticks = 0;
  TimerFdClock clock{[this] { ++ticks; }};
};

TEST_F(TimerFdClockTest, TicksUntilStopped) {
  ASSERT_GE(clock.fd(), 0);
  clock.start(1);
  EXPECT_TRUE(clock.running());
  runUntilTicks(3);
  EXPECT_GE(ticks, 3);
  clock.stop();
  EXPECT_FALSE(clock.running());
  const int atStop = ticks;
  serveOnce(20);
  EXPECT_EQ(ticks, atStop);
}

// Expirations that passed while nobody read are one tick, and a tick that
// was due when the clock stopped is never delivered, also to a waiter that
// saw the descriptor readable before the stop.
TEST_F(TimerFdClockTest, MissedTicksMakeOneAndStopDropsADueTick) {
  clock.start(1);
  std::this_thread::sleep_for(20ms);
  serveOnce(0);
  EXPECT_EQ(ticks, 1);

  std::this_thread::sleep_for(20ms);  // due again
  pollfd readable{clock.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&readable, 1, 0), 1);
  clock.stop();
  clock.onReadable();
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerFdClockTest, StartAgainReplacesThePeriod) {
  clock.start(60'000);
  serveOnce(20);
  EXPECT_EQ(ticks, 0);
  clock.start(1);
  runUntilTicks(1);
  EXPECT_GE(ticks, 1);
}

TEST_F(TimerFdClockTest, NonPositivePeriodDoesNotStart) {
  clock.start(0);
  EXPECT_FALSE(clock.running());
}

}  // namespace
}  // namespace desktop
