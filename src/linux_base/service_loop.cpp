/*
 * Runs one background thread around ppoll(): each round calls the hook, collects the descriptors
 * whose gate is open, waits, then runs the handlers of the ready ones and last the posted work.
 * Other threads reach it through the queue and two flags, guarded by mutex_, and an eventfd that
 * ends a wait under way. The watched descriptors and the hook have no lock and rely on the
 * header's thread rules.
 */
#include "service_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "warning.h"

namespace desktop {

ServiceLoop::ServiceLoop() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) {
    warn("cannot create the desktop thread's wake-up (eventfd: " + errorText(errno) + ")");
  }
}

ServiceLoop::~ServiceLoop() {
  stop();
  // The thread polls this descriptor, so it is closed only after the join; closed sooner, its
  // number could be reused under the poll.
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ServiceLoop::watch(int fd, Handler onReadable, Gate gate) {
  for (Watched& watched : watched_) {
    // Replaced in place, so a descriptor watched again keeps its turn in dispatch().
    if (watched.fd == fd) {
      watched.onReadable = std::move(onReadable);
      watched.gate = std::move(gate);
      return;
    }
  }
  watched_.push_back({fd, std::move(onReadable), std::move(gate)});
}

void ServiceLoop::unwatch(int fd) {
  std::erase_if(watched_, [fd](const Watched& watched) { return watched.fd == fd; });
}

const ServiceLoop::Handler* ServiceLoop::handlerOf(int fd) const {
  for (const Watched& watched : watched_) {
    if (watched.fd == fd) return &watched.onReadable;
  }
  return nullptr;
}

void ServiceLoop::setBeforeWait(BeforeWait beforeWait) { beforeWait_ = std::move(beforeWait); }

void ServiceLoop::start() {
  if (thread_.joinable() || wakeFd_ < 0) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = ended_ = false;
  }
  thread_ = std::thread([this] { run(); });
}

void ServiceLoop::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag alone would not end a ppoll() without a deadline; set first, it is seen when run()
  // comes round.
  wake();
  thread_.join();
}

bool ServiceLoop::post(Handler work) {
  {
    const std::lock_guard lock(mutex_);
    if (ended_ || stopping_) return false;
    posted_.push_back(std::move(work));
  }
  wake();
  return true;
}

bool ServiceLoop::call(const Handler& work) {
  {
    const std::lock_guard lock(mutex_);
    if (ended_) return false;
  }
  // Waiting here on the loop's own thread would block the one thread that could run the work.
  if (!thread_.joinable() || onLoopThread()) {
    work();
    return true;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  const bool taken = post([&] {
    work();
    const std::lock_guard lock(doneMutex);
    done = true;
    // Notified with the lock held: the signal lives on the caller's stack, and the caller cannot
    // return and destroy it before the lock is released.
    doneSignal.notify_one();
  });
  if (!taken) return false;
  // Work taken is run before the loop ends.
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
  return true;
}

bool ServiceLoop::onLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void ServiceLoop::wake() {
  const std::uint64_t one = 1;
  while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ServiceLoop::runPosted(bool last) {
  std::uint64_t count = 0;
  // Resets the counter before the queue is looked at: a post() that comes later makes it readable
  // again, so its work is not left waiting.
  while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  for (;;) {
    Handler work;
    {
      const std::lock_guard lock(mutex_);
      // Set under the queue's lock before the draining: what post() added earlier is run, what
      // comes later is refused.
      if (last) ended_ = true;
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

void ServiceLoop::run() {
  std::vector<pollfd> fds;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    const std::optional<Clock::time_point> until = beforeWait_ ? beforeWait_() : std::nullopt;
    if (!waitOnce(fds, until)) break;
    dispatch(fds);
  }
  runPosted(true);
}

bool ServiceLoop::waitOnce(std::vector<pollfd>& fds, std::optional<Clock::time_point> until) {
  fds.clear();
  fds.push_back({wakeFd_, POLLIN, 0});
  for (const Watched& watched : watched_) {
    if (!watched.gate || watched.gate()) fds.push_back({watched.fd, POLLIN, 0});
  }
  timespec timeout{};
  if (until) {
    // A deadline already passed gives zero, so the poll returns at once. With 1.25 s left, seconds
    // is 1 and the rest 250,000,000 ns.
    const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout = {static_cast<time_t>(seconds.count()),
               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
  }
  if (ppoll(fds.data(), fds.size(), until ? &timeout : nullptr, nullptr) >= 0) return true;
  if (errno == EINTR) {
    for (pollfd& fd : fds) fd.revents = 0;
    return true;  // round again: the hook says anew how long to wait
  }
  warn("the desktop thread cannot wait (poll: " + errorText(errno) + ")");
  return false;
}

void ServiceLoop::dispatch(const std::vector<pollfd>& fds) {
  // In the order watched, so a backend's connections, watched at start,
  // come before the clocks: a hotkey read there that came with a tick is
  // not put behind the tick's gesture. A handler may watch or unwatch
  // descriptors, so each is looked up again.
  for (std::size_t i = 1; i < fds.size(); ++i) {
    // Hang-ups and errors set revents unasked, so a handler runs for those too.
    if (fds[i].revents == 0) continue;
    if (const Handler* const found = handlerOf(fds[i].fd)) {
      const Handler handler = *found;  // it may unwatch itself
      handler();
    }
  }
  if (fds[0].revents != 0) runPosted(false);
}

}  // namespace desktop
