// A thread of the desktop's own: it waits on file descriptors (the X
// connection, the repeat clocks) and on work handed to it by other threads,
// and runs every handler one at a time, in the order things arrive.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace desktop {

class ServiceLoop {
 public:
  using Handler = std::function<void()>;

  ServiceLoop();
  ~ServiceLoop();  // stops and joins the thread
  ServiceLoop(const ServiceLoop&) = delete;
  ServiceLoop& operator=(const ServiceLoop&) = delete;

  // Before start(), or on the loop's thread. onReadable runs when fd can be
  // read; a descriptor watched again gets the new handler.
  void watch(int fd, Handler onReadable);
  void unwatch(int fd);
  // Runs on the loop's thread each time before it waits, to hand out what
  // is already buffered in user space (Xlib's queue, for one).
  void setBeforeWait(Handler beforeWait);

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

  int wakeFd_ = -1;                               // an eventfd: posted work and stop
  std::vector<std::pair<int, Handler>> watched_;  // in the order first watched
  [[nodiscard]] const Handler* handlerOf(int fd) const;
  Handler beforeWait_;

  std::mutex mutex_;
  std::deque<Handler> posted_;
  bool stopping_ = false;

  std::thread thread_;
};

}  // namespace desktop
