#include "descriptor_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Leaves the standard three and `keep` (moved to 3) open, so that the
// descriptors in use are 0 to 3 with no gap: the limit counts numbers.
int onlyStandardAnd(int keep) {
  if (keep != 3) {
    dup2(keep, 3);
    close(keep);
  }
  for (int fd = 4; fd < 1024; ++fd) close(fd);
  return 3;
}

struct Limits {
  const char* what;
  int softAbove;  // the soft limit: the descriptors open now and this many
  int hardAbove;
  bool enough;
};

// The check under limits set in a child process, as prlimit sets them for
// a start: what it says comes back through a pipe.
std::string shortageUnder(const Limits& limits, int needed) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const int out = onlyStandardAnd(ends[1]);
    const int open = 4;
    rlimit limit{static_cast<rlim_t>(open + limits.softAbove),
                 static_cast<rlim_t>(open + limits.hardAbove)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    const std::string said = desktop::descriptorShortage(needed);
    if (write(out, said.data(), said.size()) < 0) _exit(3);
    _exit(0);
  }
  close(ends[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

TEST(DescriptorShortage, SaysSoOnlyWhenTheLimitLeavesTooFew) {
  constexpr int kNeeded = 32;
  const Limits cases[] = {
      {"exactly enough", kNeeded, kNeeded, true},
      {"one short", kNeeded - 1, kNeeded - 1, false},
      {"none left", 0, 0, false},
      {"a soft limit below a hard one that has room", 3, kNeeded + 10, true},
      {"a hard limit one short", 3, kNeeded - 1, false},
  };
  for (const Limits& limits : cases) {
    SCOPED_TRACE(limits.what);
    const std::string said = shortageUnder(limits, kNeeded);
    if (limits.enough) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find("too few file descriptors"), std::string::npos) << said;
      EXPECT_NE(said.find("leaves " + std::to_string(limits.hardAbove) + " ("), std::string::npos)
          << said;
    }
  }
}

}  // namespace
