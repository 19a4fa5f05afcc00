#include "service_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "thread_log.h"

namespace desktop {
namespace {

using namespace std::chrono_literals;

// A pipe whose read end the loop watches.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] int readEnd() const { return fds_[0]; }
  void put(char c) const { ASSERT_EQ(write(fds_[1], &c, 1), 1); }
  [[nodiscard]] char take() const {
    char c = 0;
    EXPECT_EQ(read(fds_[0], &c, 1), 1);
    return c;
  }

 private:
  int fds_[2] = {-1, -1};
};

using Log = ThreadLog;

TEST(ServiceLoopTest, RunsPostedWorkAndReadableHandlersInOrderOnItsOwnThread) {
  Log log;
  Pipe pipe;
  ServiceLoop loop;
  loop.watch(pipe.readEnd(), [&] { log.add(std::string("read ") + pipe.take()); });
  loop.start();
  loop.post([&] { log.add("first"); });
  loop.post([&] { log.add("second"); });
  EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"first", "second"}));
  pipe.put('a');
  EXPECT_EQ(log.waitFor(3).back(), "read a");
  loop.post([&] { log.add("third"); });
  EXPECT_EQ(log.waitFor(4).back(), "third");

  const std::thread::id loopThread = log.threads().front();
  EXPECT_NE(loopThread, std::this_thread::get_id());
  for (const std::thread::id id : log.threads()) EXPECT_EQ(id, loopThread);
}

// A handler that takes long holds back what comes meanwhile; nothing runs
// beside it, and what came runs after it, in the order it came.
TEST(ServiceLoopTest, WhatArrivesDuringALongHandlerRunsAfterItInOrder) {
  Log log;
  Pipe pipe;
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  const auto handler = [&](const std::string& name, std::chrono::milliseconds takes) {
    mostAtOnce = std::max(mostAtOnce.load(), ++running);
    std::this_thread::sleep_for(takes);
    log.add(name);
    --running;
  };
  std::promise<void> slowBegun;
  // Last: its thread ends before what its handlers use goes, though a
  // handler may still be finishing when the test has seen its entry.
  ServiceLoop loop;
  loop.watch(pipe.readEnd(), [&] { handler(std::string("read ") + pipe.take(), 0ms); });
  loop.start();
  loop.post([&] {
    slowBegun.set_value();
    handler("slow", 50ms);
  });
  // What follows comes while the slow one is under way, however late the
  // loop's thread got to it.
  slowBegun.get_future().wait();
  loop.post([&] { handler("posted", 0ms); });
  pipe.put('b');
  const auto entries = log.waitFor(3);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "slow");
  EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(ServiceLoopTest, CallReturnsWhenTheWorkIsDone) {
  ServiceLoop loop;
  int value = 0;
  loop.call([&] { value = 1; });  // not started: runs in place
  EXPECT_EQ(value, 1);
  loop.start();
  std::thread::id ranOn;
  loop.call([&] {
    std::this_thread::sleep_for(20ms);
    value = 2;
    ranOn = std::this_thread::get_id();
    loop.call([&] { value = 3; });  // from the loop itself: in place, no wait for itself
  });
  EXPECT_EQ(value, 3);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

// What work leaves buffered (Xlib's queue, for one) is handed out before
// the loop waits again: beforeWait runs before the first wait and after
// every piece of work.
TEST(ServiceLoopTest, BeforeWaitRunsBeforeEveryWait) {
  Log log;
  ServiceLoop loop;
  loop.setBeforeWait([&]() -> std::optional<ServiceLoop::Clock::time_point> {
    log.add("wait");
    return std::nullopt;
  });
  loop.start();
  loop.post([&] { log.add("one"); });
  EXPECT_EQ(log.waitFor(3), (std::vector<std::string>{"wait", "one", "wait"}));
  loop.post([&] { log.add("two"); });
  EXPECT_EQ(log.waitFor(5), (std::vector<std::string>{"wait", "one", "wait", "two", "wait"}));
}

// The hook says how long the next wait may last: with nothing arriving, the
// loop comes back at that time, not before.
TEST(ServiceLoopTest, AWaitEndsWhenTheBeforeWaitHookSays) {
  Log log;
  std::atomic<int> calls{0};
  ServiceLoop::Clock::time_point due;
  ServiceLoop loop;  // last: its hook uses the above until its thread ends
  loop.setBeforeWait([&]() -> std::optional<ServiceLoop::Clock::time_point> {
    if (++calls == 1) {
      due = ServiceLoop::Clock::now() + 30ms;
      return due;
    }
    log.add(ServiceLoop::Clock::now() >= due ? "woke in time" : "woke early");
    return std::nullopt;
  });
  loop.start();
  EXPECT_EQ(log.waitFor(1), (std::vector<std::string>{"woke in time"}));
}

// A closed gate leaves the descriptor unread, whatever it holds; once the
// gate opens (and the loop comes round), its handler runs.
TEST(ServiceLoopTest, AGatedDescriptorWaitsUntilItsGateOpens) {
  Log log;
  Pipe pipe;
  std::atomic<bool> open{false};
  ServiceLoop loop;  // last: its gate uses the above until its thread ends
  loop.watch(
      pipe.readEnd(), [&] { log.add(std::string("read ") + pipe.take()); },
      [&] { return open.load(); });
  loop.start();
  pipe.put('a');
  loop.post([&] { log.add("posted"); });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(log.waitFor(1), (std::vector<std::string>{"posted"}));
  open = true;
  loop.post([] {});  // the loop comes round
  EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"posted", "read a"}));
}

// Work handed over before the loop ends is run; a caller is never left
// waiting on a loop that has ended: its call returns false, its work not run.
TEST(ServiceLoopTest, WorkPostedBeforeTheEndRunsAndLaterCallsReturn) {
  Log log;
  ServiceLoop loop;
  loop.start();
  loop.post([&] { std::this_thread::sleep_for(20ms); });  // the loop is busy
  for (const char* name : {"a", "b", "c"}) loop.post([&log, name] { log.add(name); });
  std::atomic<int> calls{0};
  std::atomic<bool> refused{false};
  std::thread caller([&] {
    while (loop.call([&] { ++calls; })) {
    }
    refused = true;
  });
  std::this_thread::sleep_for(5ms);
  loop.stop();
  caller.join();  // would hang if a call waited on the ended loop
  EXPECT_EQ(log.waitFor(3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(refused.load());
  EXPECT_FALSE(loop.post([&] { log.add("late"); }));
  EXPECT_FALSE(loop.call([&] { log.add("late"); }));
  EXPECT_EQ(log.waitFor(3).size(), 3u);
}

TEST(ServiceLoopTest, StopEndsAnIdleLoopAndAHandlerUnderWayFinishesFirst) {
  ServiceLoop loop;
  std::atomic<bool> finished{false};
  loop.start();
  loop.post([&] {
    std::this_thread::sleep_for(30ms);
    finished = true;
  });
  std::this_thread::sleep_for(5ms);
  loop.stop();
  EXPECT_TRUE(finished.load());
  loop.stop();  // a second stop is harmless
}

}  // namespace
}  // namespace desktop
