// A task whose workspace files lie in a temporary library folder and go
// through file calls a test can make fail.
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host/files/workspace_files.h"
#include "interpreter/commands/workspace_task.h"
#include "support/temporary_folder.h"
#include "support/workspace_images.h"

namespace zelk::test {

// Fails every call of one kind ("Read", "Write", "Sync", "Rename", "Stat",
// "ReadWhole") from the n-th on (counted from 1) with `error` (EIO unless
// told).
class FaultyCalls : public WorkspaceFileCalls {
 public:
  FaultyCalls(std::string kind, int n, int error = EIO) : kind_(std::move(kind)), left_(n), error_(error) {}
  ssize_t Read(int fd, void* buffer, size_t count) override {
    return Fails("Read") ? -1 : WorkspaceFileCalls::Read(fd, buffer, count);
  }
  ssize_t Write(int fd, const void* data, size_t count) override {
    return Fails("Write") ? -1 : WorkspaceFileCalls::Write(fd, data, count);
  }
  int Sync(int fd) override { return Fails("Sync") ? -1 : WorkspaceFileCalls::Sync(fd); }
  int Rename(const char* from, const char* to) override {
    return Fails("Rename") ? -1 : WorkspaceFileCalls::Rename(from, to);
  }
  int Stat(int fd, struct stat& info) override {
    return Fails("Stat") ? -1 : WorkspaceFileCalls::Stat(fd, info);
  }
  int ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, int32_t& osError) override {
    if (!Fails("ReadWhole")) return WorkspaceFileCalls::ReadWhole(path, limit, bytes, osError);
    osError = error_;
    return wsfile::kFailed;
  }

 private:
  bool Fails(const char* kind) {
    if (kind_ != kind || --left_ > 0) return false;
    errno = error_;
    return true;
  }
  std::string kind_;
  int left_;
  int error_;
};

// A line task (heap checking on) whose libraries are all one temporary folder.
struct FileTask {
  TemporaryFolder folder;
  LineTask task;
  explicit FileTask(WorkspaceFileCalls& calls, size_t blockBytes = 1 << 20) : task(blockBytes, true) {
    const TemporaryFolder* where = &folder;
    InstallWorkspaceFiles(
        task.ws(),
        [where] {
          LibraryFolders f;
          f.defaultFolder = f.homeFolder = f.library10 = where->path();
          return f;
        },
        calls);
  }
  std::string Contents(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace zelk::test
