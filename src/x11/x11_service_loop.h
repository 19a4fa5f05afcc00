// A thread of the desktop's own: it waits on file descriptors (the X
// connection, the repeat clocks) and on work handed to it by other threads,
// and runs every handler one at a time, in the order things arrive.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace desktop {

class ServiceLoop {
 public:
  using Handler = std::function<void()>;
  using Clock = std::chrono::steady_clock;
  // Whether a watched descriptor is waited on this time round.
  using Gate = std::function<bool()>;
  // Runs before each wait; returns when the wait must end at the latest
  // (none: once something comes).
  using BeforeWait = std::function<std::optional<Clock::time_point>()>;

  ServiceLoop();
  ~ServiceLoop();  // stops and joins the thread
  ServiceLoop(const ServiceLoop&) = delete;
  ServiceLoop& operator=(const ServiceLoop&) = delete;

  // Before start(), or on the loop's thread. onReadable runs when fd can be
  // read; a descriptor watched again gets the new handler. With a gate, fd
  // is waited on only while the gate says so: what it holds meanwhile waits
  // in the kernel (a timerfd's ticks add up to one).
  void watch(int fd, Handler onReadable, Gate gate = {});
  void unwatch(int fd);
  // Runs on the loop's thread each time before it waits, to hand out what
  // is already buffered in user space (Xlib's queue, for one) and to say
  // how long the wait may last.
  void setBeforeWait(BeforeWait beforeWait);

  void start();
  // Lets the handler under way finish, then ends the thread. Not from the
  // loop's own thread.
  void stop();

  // From any thread: runs work on the loop's thread, after what came before it.
  void post(Handler work);
  // From any thread: runs work on the loop's thread and returns when it is
  // done; on the loop's thread, or when it does not run, at once in place.
  void call(const Handler& work);

  [[nodiscard]] bool onLoopThread() const;

 private:
  void run();
  void runPosted();
  void wake();

  struct Watched {
    int fd;
    Handler onReadable;
    Gate gate;
  };

  int wakeFd_ = -1;               // an eventfd: posted work and stop
  std::vector<Watched> watched_;  // in the order first watched
  [[nodiscard]] const Handler* handlerOf(int fd) const;
  BeforeWait beforeWait_;

  std::mutex mutex_;
  std::deque<Handler> posted_;
  bool stopping_ = false;

  std::thread thread_;
};

}  // namespace desktop
