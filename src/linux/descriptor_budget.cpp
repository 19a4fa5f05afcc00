#include "descriptor_budget.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace desktop {

std::string descriptorShortage(int needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // kept as it was when refused
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  // Opened for real: descriptors inherited from the parent count too.
  std::vector<UniqueFd> probes;
  probes.reserve(static_cast<std::size_t>(needed));
  while (static_cast<int>(probes.size()) < needed) {
    UniqueFd probe(eventfd(0, EFD_CLOEXEC));
    if (!probe) {
      if (errno != EMFILE && errno != ENFILE) return {};  // not a matter of numbers
      return "too few file descriptors: the program needs " + std::to_string(needed) +
             " more than it starts with, and the limit of " + std::to_string(limit.rlim_cur) +
             " leaves " + std::to_string(probes.size()) + " (raise it, as with ulimit -n)";
    }
    probes.push_back(std::move(probe));
  }
  return {};
}

}  // namespace desktop
