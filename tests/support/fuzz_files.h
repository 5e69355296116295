// The file a fuzz target writes each input to before a command reads it:
// private to the process (made once by mkstemp) and written afresh; and the
// user folders a target's commands see, private to the process too.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/temporary_folder.h"

namespace zelk::test {

// A new empty file from a template ending in XXXXXX; the run stops when none
// can be made.
inline std::string MakePrivateFuzzFile(std::string pathTemplate) {
  const int fd = mkstemp(pathTemplate.data());
  if (fd < 0) std::abort();
  close(fd);
  return pathTemplate;
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

// Points HOME and the XDG folders into a folder made for the process
// (removed when it ends) and empties that folder: a random line reaches
// system commands (typed to the tokenizer, through ⍎, after a definition's
// bracket command), and )SAVE, )DROP, )OUT or )LOAD must never touch the
// user's own workspaces; nor may one input find the files another left.
inline void IsolateUserFolders() {
  static const TemporaryFolder home;
  static const bool pointed = [] {
    if (home.path().empty()) std::abort();
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    return true;
  }();
  (void)pointed;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(home.path(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace zelk::test
