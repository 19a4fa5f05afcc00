// A small process that outlives the program however it ends, SIGKILL
// included, and then gives back what the program took from the desktop and
// had not given back itself: the program tells it each thing as it takes
// it (remember) and again once it has given it back (forget). The watcher
// notices the end at once: the program holds the only other end of its
// socket, which the kernel closes as the program ends.
//
// The watcher keeps nothing of the program's: its standard streams are
// /dev/null and it has a session of its own, so no terminal, pipe or
// process group waits for it, and a signal to the program's group misses
// it. It gives back within a few seconds at most, then ends. While it gives
// back it holds a lock file: the next run waits for it before it takes the
// same things, or a give-back that came late would take them from that run.
//
// Threads: start() before any thread exists (it forks, and the watcher
// runs on the copy); remember() and forget() from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace desktop {

class ExitWatch {
 public:
  // One thing taken: its kind and its words, as the give-back reads them.
  using Record = std::vector<std::string>;
  // Runs in the watcher, once for each record left at the program's end,
  // the last remembered first.
  using GiveBack = std::function<void(const Record&)>;

  // Nothing watched: remember() and forget() do nothing.
  ExitWatch() = default;
  // The watcher started; nothing watched when it cannot be (see watching()).
  // lockPath: the file it locks while it gives back (none: empty).
  [[nodiscard]] static ExitWatch start(const GiveBack& giveBack, const std::string& lockPath);
  // Until no watcher gives back under lockPath, `longest` at most.
  static void waitForGiveBacks(const std::string& lockPath, std::chrono::milliseconds longest);
  // The watcher then gives back what is still remembered and ends.
  ~ExitWatch() = default;
  ExitWatch(ExitWatch&&) noexcept = default;
  ExitWatch& operator=(ExitWatch&&) noexcept = default;
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;

  [[nodiscard]] bool watching() const { return static_cast<bool>(socket_); }
  // Before the thing is taken: a record given back that was never taken
  // harms nothing, a thing taken and not recorded stays taken.
  void remember(const Record& record) const;
  // Once the thing is given back; a record remembered twice stays once.
  void forget(const Record& record) const;

 private:
  explicit ExitWatch(UniqueFd socket) : socket_(std::move(socket)) {}
  void tell(char change, const Record& record) const;

  UniqueFd socket_;
};

}  // namespace desktop
