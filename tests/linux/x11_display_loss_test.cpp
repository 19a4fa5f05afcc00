#include "x11_display_loss.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// A write to a peer that is gone, as to a killed X server: while the display
// loss is handled it fails with EPIPE, where SIGPIPE would end the process
// with no word and no status 1. Afterwards SIGPIPE is as it was.
TEST(DisplayLossExit, AWriteToAClosedPeerFailsInsteadOfEndingTheProcess) {
  struct sigaction inherited {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &inherited), 0);
  std::signal(SIGPIPE, SIG_DFL);  // as a program starts, whatever ran this test
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  {
    const desktop::DisplayLossExit handling;
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  close(ends[1]);
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGPIPE, &inherited, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
