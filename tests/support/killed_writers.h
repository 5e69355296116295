// Temporaries left as a killed process leaves them: writers that began and
// wrote in a child process, which then ended at once (nothing of theirs
// ran to its end, as under kill -9).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/whole_files.h"

namespace zelk::test {

// The names of the temporaries `count` such writers left in `folder`.
inline std::vector<std::string> TemporariesOfKilledWriters(const std::string& folder, int count) {
  std::vector<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) before.push_back(entry.path().filename());
  const pid_t child = fork();
  if (child == 0) {
    for (int k = 0; k < count; ++k) {
      // Never ended: the process is.
      auto* writer = new WholeFileWriter(folder + "/killed" + std::to_string(k));
      if (writer->Begin() != 0 || writer->Write("partial", 7) != 0) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
  }
  return left;
}

}  // namespace zelk::test
