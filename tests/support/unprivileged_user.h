// A user without privileges, which tests run by root become to meet the
// permissions an ordinary user meets (root's own checks let it do more).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zelk::test {

constexpr uid_t kNobody = 65534;

// Gives up root's rights for the nobody user's; true when it could.
inline bool BecomeNobody() { return setgid(kNobody) == 0 && setuid(kNobody) == 0; }

// Whether the nobody user reaches every path with the access `mode` asks
// (R_OK, X_OK, …).  A build or checkout inside a folder only root may enter
// (one made by mktemp -d) leaves it nothing to run or read.
inline bool NobodyReaches(const std::vector<std::string>& paths, int mode) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    bool reached = BecomeNobody();
    for (const std::string& path : paths) reached = reached && access(path.c_str(), mode) == 0;
    _exit(reached ? 0 : 1);
  }
  int status = 1;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zelk::test
