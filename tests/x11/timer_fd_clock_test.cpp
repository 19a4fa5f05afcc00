#include "timer_fd_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace desktop {
namespace {

using namespace std::chrono_literals;

class TimerFdClockTest : public ::testing::Test {
 protected:
  // Runs the event loop until ticks reach count or a hang guard passes.
  void runUntilTicks(int count) {
    QElapsedTimer guard;
    guard.start();
    while (ticks < count && guard.elapsed() < 10'000) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
  }

  int argc = 1;
  char name[16] = "clock_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  int ticks = 0;
  TimerFdClock clock{[this] { ++ticks; }};
};

TEST_F(TimerFdClockTest, TicksUntilStopped) {
  clock.start(1);
  EXPECT_TRUE(clock.running());
  runUntilTicks(3);
  EXPECT_GE(ticks, 3);
  clock.stop();
  EXPECT_FALSE(clock.running());
  const int atStop = ticks;
  std::this_thread::sleep_for(20ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, atStop);
}

// Expirations that passed while the loop was busy are one tick, and a tick
// that was due when the clock stopped is never delivered.
TEST_F(TimerFdClockTest, MissedTicksMakeOneAndStopDropsADueTick) {
  clock.start(1);
  std::this_thread::sleep_for(20ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, 1);

  std::this_thread::sleep_for(20ms);  // due again
  clock.stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerFdClockTest, StartAgainReplacesThePeriod) {
  clock.start(60'000);
  std::this_thread::sleep_for(20ms);
  QCoreApplication::processEvents();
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
