// A fresh folder under /tmp for a test, removed with its contents when the
// test ends, and the host folders of a user whose home it is.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/files/host_folders.h"

namespace zelk::test {

class TemporaryFolder {
 public:
  TemporaryFolder() {
    char name[] = "/tmp/zelk-test-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Host folders inside this one, as XDG_CONFIG_HOME and XDG_DATA_HOME
  // would give them.
  HostFolders Folders() const {
    return {path_ + "/config/ZELK", path_ + "/data/ZELK/workspaces", path_ + "/app"};
  }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zelk::test
