// A thread of the desktop's own, for every Linux backend: it waits on file
// descriptors (the backend's connections, X or Wayland or sway's IPC, and
// the repeat clocks) and on work handed to it by other threads, and runs
// every handler one at a time, in the order things arrive.
//
// Threads: start(), stop() and the destructor belong to the thread that
// owns the loop; post() and call() may come from any thread; watch(),
// unwatch() and setBeforeWait() come before start() or from the loop's own
// thread. Every handler, gate and hook runs on the loop's thread.
#pragma once

#include <poll.h>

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
  // Lets the handler under way and the work posted before finish, then ends
  // the thread. Not from the loop's own thread.
  void stop();

  // Runs work on the loop's thread, after what came before it; false, and
  // the work dropped, once the loop has ended or is ending.
  bool post(Handler work);
  // Runs work on the loop's thread and returns when it is done; on the
  // loop's thread, or before the first start(), at once in place. False, the
  // work not run, once the loop has ended or is ending.
  bool call(const Handler& work);

 private:
  void run();
  // Waits until a descriptor can be read, work is posted or `until`; false
  // when the thread cannot wait at all.
  bool waitOnce(std::vector<pollfd>& fds, std::optional<Clock::time_point> until);
  void dispatch(const std::vector<pollfd>& fds);
  // Runs the posted work; with `last`, takes no more and runs all of it.
  void runPosted(bool last);
  void wake();
  [[nodiscard]] bool onLoopThread() const;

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
  bool ended_ = false;  // run() has returned, or is about to

  std::thread thread_;
};

}  // namespace desktop
