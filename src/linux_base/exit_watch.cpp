#include "exit_watch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

#include "warning.h"

namespace desktop {
namespace {

// A record's words are apart by NUL: no word this program takes holds one.
constexpr char kWordEnd = '\0';
constexpr std::size_t kLongestMessage = std::size_t{16} * 1024;
// Time enough for each desktop's give-back to answer or fail; a desktop
// that never answers must not keep the watcher for ever.
constexpr unsigned kGiveBackSeconds = 10;

std::string encoded(char change, const ExitWatch::Record& record) {
  std::string message(1, change);
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i > 0) message.push_back(kWordEnd);
    message += record[i];
  }
  return message;
}

ExitWatch::Record decoded(std::string_view text) {
  ExitWatch::Record record;
  for (;;) {
    const auto end = text.find(kWordEnd);
    record.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return record;
    text.remove_prefix(end + 1);
  }
}

// Leaves the program's terminal, folder and descriptors, all but `socket`,
// which it returns (moved to 3 or above).
int detach(int socket) {
  const int kept = ::fcntl(socket, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) ::_exit(1);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (null >= 0) ::dup2(null, stream);
  }
  ::close_range(3, kept - 1, 0);
  ::close_range(kept + 1, ~0U, 0);
  if (::chdir("/") != 0) ::_exit(1);
  ::prctl(PR_SET_NAME, "banmacro-watch");
  // The program's held signals stay held: a ^C or a logout ends the program,
  // which ends the watcher in turn once it is done.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGALRM, SIG_DFL);
  return kept;
}

// Locks lockPath's file until the process ends.
void lockGiveBacks(const std::string& lockPath) {
  if (lockPath.empty()) return;
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return;
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
}

[[noreturn]] void runWatcher(int socket, const ExitWatch::GiveBack& giveBack,
                             const std::string& lockPath) {
  socket = detach(socket);
  std::vector<std::string> held;  // encoded, the change taken off
  std::array<char, kLongestMessage> buffer{};
  for (;;) {
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the program has ended
    const std::string_view message(buffer.data(), static_cast<std::size_t>(got));
    const std::string words(message.substr(1));
    if (message.front() == '+') {
      held.push_back(words);
    } else if (const auto found = std::find(held.rbegin(), held.rend(), words);
               found != held.rend()) {
      held.erase(std::next(found).base());
    }
  }
  ::alarm(kGiveBackSeconds);
  if (!held.empty()) lockGiveBacks(lockPath);
  for (auto record = held.rbegin(); record != held.rend(); ++record) giveBack(decoded(*record));
  ::_exit(0);
}

}  // namespace

ExitWatch ExitWatch::start(const GiveBack& giveBack, const std::string& lockPath) {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0) return {};
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  const pid_t between = ::fork();
  if (between < 0) return {};
  if (between == 0) {
    // The watcher is this go-between's child, and init's once it is gone: the
    // program has no child to wait for.
    ::close(ours.get());
    if (::setsid() < 0) ::_exit(1);
    const pid_t watcher = ::fork();
    if (watcher == 0) runWatcher(theirs.get(), giveBack, lockPath);
    ::_exit(watcher < 0 ? 1 : 0);
  }
  theirs.reset();
  int status = 0;
  while (::waitpid(between, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return ExitWatch(std::move(ours));
}

void ExitWatch::waitForGiveBacks(const std::string& lockPath, std::chrono::milliseconds longest) {
  const UniqueFd lock(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!lock) return;  // no run has had a watcher give back yet
  const auto deadline = std::chrono::steady_clock::now() + longest;
  while (::flock(lock.get(), LOCK_SH | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ExitWatch::remember(const Record& record) const { tell('+', record); }

void ExitWatch::forget(const Record& record) const { tell('-', record); }

void ExitWatch::tell(char change, const Record& record) const {
  if (!socket_) return;
  const std::string message = encoded(change, record);
  if (message.size() > kLongestMessage) {
    warn("too long to be watched for the program's end: " + record.front());
    return;
  }
  // One message each, whole: several threads may tell at once. A watcher
  // that is gone can be told nothing more; the program goes on.
  while (::send(socket_.get(), message.data(), message.size(), MSG_NOSIGNAL) < 0 &&
         errno == EINTR) {
  }
}

}  // namespace desktop
