// Runs one test of this program (a DISABLED_ one, which runs only so) in a
// child process that first enters file systems of its own
// (private_mounts.h): a full disc or a read-only one that a test inside the
// child writes to, while nothing outside sees them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/private_mounts.h"

namespace zelk::test {

// Runs the test named `filter` ("Suite.DISABLED_Name") in a child inside
// `mounts` (none: as it is), with the settings `environment` ("NAME=VALUE")
// added.  Empty when the test passed, else what the child said (and how it
// ended).
inline std::string RunInMountedChild(const std::vector<PrivateMount>& mounts, const std::string& filter,
                                     const std::vector<std::string>& environment) {
  int output[2];
  if (pipe(output) != 0) return "no pipe";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(output[0]);
    close(output[1]);
    if (!mounts.empty() && !EnterPrivateMounts(mounts)) _exit(3);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    // A shard's settings would pick no test at all in the child.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    unsetenv("GTEST_SHARD_STATUS_FILE");
    const std::string only = "--gtest_filter=" + filter;
    execl(self.c_str(), self.c_str(), only.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(4);
  }
  close(output[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(output[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "lost the child\n" + said;
  const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                      said.find("[  PASSED  ] 1 test") != std::string::npos;
  if (passed) return {};
  return said + "\n[the child ended with status " + std::to_string(status) + "]";
}

}  // namespace zelk::test
