// The exit watch in a process of the test's own that plays the program:
// the watcher gives back what that process left, however it ended, and
// keeps nothing of the process's.
#include "exit_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace desktop {
namespace {

namespace fs = std::filesystem;

class ExitWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "exit-watch-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    log_ = folder_ / "given-back";
    lock_ = folder_ / "give-back.lock";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // What the watcher writes for each record it gives back: its words, and
  // what it holds of the program's (its open descriptors, and whether its
  // session is the program's), one line a record. Its own are its socket
  // and the lock it holds while it gives back.
  [[nodiscard]] ExitWatch::GiveBack writer() const {
    return [log = log_, lock = lock_, programSession = getsid(0)](const ExitWatch::Record& record) {
      std::ostringstream out;
      for (const std::string& word : record) out << word << ' ';
      std::set<std::string> names;  // in order: the listing's is the kernel's
      for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        std::error_code ignored;
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        // The descriptor the listing itself reads through is not the program's.
        if (fd > 2 && target.string().starts_with("/proc/")) continue;
        // Which numbers the watcher's own have is its affair.
        std::string name = target.string();
        if (fd <= 2) {
          name.insert(0, std::to_string(fd) + "=");
        } else if (name.starts_with("socket:")) {
          name = "socket";
        } else if (target == lock) {
          name = "lock";
        }
        names.insert(name);
      }
      out << "| fds";
      for (const std::string& name : names) out << ' ' << name;
      out << " | own session " << (getsid(0) != programSession) << '\n';
      std::ofstream(log, std::ios::app) << out.str();
    };
  }

  // Runs `program` in a child process with a watch started there (with
  // `giveBack`, or writer()); the child's status.
  int runProgram(const std::function<void(const ExitWatch&)>& program,
                 const ExitWatch::GiveBack& giveBack = {}) const {
    const pid_t child = fork();
    if (child == 0) {
      const ExitWatch watch = ExitWatch::start(giveBack ? giveBack : writer(), lock_.string());
      if (!watch.watching()) _exit(3);
      program(watch);
      _exit(0);  // without the watch's destructor: the watcher sees the end all the same
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // The watcher's lines, once it has written `count` of them.
  [[nodiscard]] std::vector<std::string> givenBack(std::size_t count) const {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  fs::path folder_;
  fs::path log_;
  fs::path lock_;
};

constexpr const char* kHeldNothing =
    "| fds 0=/dev/null 1=/dev/null 2=/dev/null lock socket | own session 1";

TEST_F(ExitWatchTest, GivesBackWhatIsLeftLastFirstAfterAKillAndKeepsNothingOfTheProgram) {
  const int status = runProgram([](const ExitWatch& watch) {
    watch.remember({"sway binding", "unbindsym F1"});
    watch.remember({"sway binding", "bindsym --no-warn F2 exec touch mark"});
    watch.remember({"kwin script", "banmacro-window-watch"});
    watch.forget({"sway binding", "bindsym --no-warn F2 exec touch mark"});
    // Remembered twice and forgotten once: still held once.
    watch.remember({"gnome custom shortcut", "/path/banmacro-f5/"});
    watch.remember({"gnome custom shortcut", "/path/banmacro-f5/"});
    watch.forget({"gnome custom shortcut", "/path/banmacro-f5/"});
    // Forgotten without having been remembered: nothing.
    watch.forget({"sway binding", "unbindsym F9"});
    // A record with an empty word and one with many keep their words.
    watch.remember({"kglobalaccel action", "banmacro", "", "banmacro", "F5"});
    kill(getpid(), SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::vector<std::string> lines = givenBack(4);
  const std::vector<std::string> expected = {
      std::string("kglobalaccel action banmacro  banmacro F5 ") + kHeldNothing,
      std::string("gnome custom shortcut /path/banmacro-f5/ ") + kHeldNothing,
      std::string("kwin script banmacro-window-watch ") + kHeldNothing,
      std::string("sway binding unbindsym F1 ") + kHeldNothing,
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ExitWatchTest, AProgramThatGaveEverythingBackLeavesTheWatcherNothingToDo) {
  const int status = runProgram([](const ExitWatch& watch) {
    watch.remember({"sway binding", "unbindsym F1"});
    watch.forget({"sway binding", "unbindsym F1"});
    // Told last: the watcher has read what came before when it writes this.
    watch.remember({"end mark"});
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(givenBack(1), std::vector<std::string>{std::string("end mark ") + kHeldNothing});
}

TEST_F(ExitWatchTest, TheNextRunWaitsUntilTheWatcherHasGivenBack) {
  const fs::path started = folder_ / "started";
  const auto slowGiveBack = [started, log = log_](const ExitWatch::Record& record) {
    std::ofstream(started) << "started\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(log) << record.front() << '\n';
  };
  runProgram([](const ExitWatch& watch) { watch.remember({"slow"}); }, slowGiveBack);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(started));
  ExitWatch::waitForGiveBacks(lock_.string(), std::chrono::seconds(10));
  std::ifstream in(log_);
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "slow");
}

TEST_F(ExitWatchTest, AnEmptyWatchRemembersNothingAndEndsNothing) {
  const ExitWatch nothing;
  EXPECT_FALSE(nothing.watching());
  nothing.remember({"sway binding", "unbindsym F1"});
  nothing.forget({"sway binding", "unbindsym F1"});
}

}  // namespace
}  // namespace desktop
