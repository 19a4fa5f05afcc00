/*
 * Starts Xvfb as a child process and learns through a pipe which display number it took. The
 * constructor blocks until the line is complete, the pipe closes or one byte takes longer than 20
 * seconds, and display_ stays empty if nothing was read. The destructor ends the child and waits
 * for it, so no zombie stays behind.
 */
#include "private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

extern char** environ;

namespace desktop {

PrivateXServer::PrivateXServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string writeEnd = std::to_string(fds[1]);
  std::array<const char*, 7> args{"Xvfb", "-displayfd", writeEnd.c_str(), "-nolisten",
                                  "tcp",  "-noreset",   nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                   const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read below would see no end of file when
  // Xvfb exits early.
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  // Xvfb writes the display's number once it takes connections.
  std::string number;
  pollfd readable{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&readable, 1, 20'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace desktop
