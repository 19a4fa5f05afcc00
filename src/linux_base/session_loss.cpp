#include "session_loss.h"

#include <unistd.h>

#include <atomic>
#include <string>

namespace desktop {

void exitForLostSession(std::string_view what) {
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  // One write of the whole line: no stdio lock is taken on the way out.
  const std::string line = "banmacro: " + std::string(what) + "\n";
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  _exit(1);
}

}  // namespace desktop
