// Host file services of component files kept in memory, for fuzz targets:
// nothing a random line does can reach the real file system.  Files are
// named by their paths; each may hold at most kLargestFile bytes (a longer
// write fails with ENOSPC, as a full disk would).  Opens and locks exclude
// one another as the real ones do, without waiting: a busy file answers
// busy at once.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/exchange/host_error_text.h"
#include "host/files/host_file_access.h"
#include "host/files/workspace_paths.h"

namespace zelk::test {

class MemoryComponentHost : public HostFileAccess {
 public:
  static constexpr uint64_t kLargestFile = uint64_t(1) << 20;
  // The files by path; a target may share them with the host, to lay a file
  // out before the session ties it or to take what the session wrote.
  using Files = std::map<std::string, std::shared_ptr<std::string>>;

  MemoryComponentHost() : files_(std::make_shared<Files>()) {}
  explicit MemoryComponentHost(std::shared_ptr<Files> files) : files_(std::move(files)) {}

  int CreateFile(const std::string& path, int32_t& osError) override {
    if (files_->count(path)) return Fail(osError, EEXIST);
    (*files_)[path] = std::make_shared<std::string>();
    return hostfile::kDone;
  }
  int OpenFileRead(const std::string& path, HostFileRef& ref, int32_t& osError) override {
    return Open(path, false, false, ref, osError);
  }
  int OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                        int32_t& osError) override {
    return Open(path, true, exclusive, ref, osError);
  }
  int ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
             int32_t& osError) override {
    const Opened* file = Find(ref);
    if (!file) return Fail(osError, EBADF);
    if (position > file->data->size() || count > file->data->size() - position)
      return Fail(osError, EIO);
    std::memcpy(buffer, file->data->data() + position, count);
    return hostfile::kDone;
  }
  int WriteAt(HostFileRef ref, uint64_t position, const void* buffer, size_t count,
              int32_t& osError) override {
    Opened* file = Find(ref);
    if (!file || !file->update) return Fail(osError, EBADF);
    if (position > kLargestFile || count > kLargestFile - position) return Fail(osError, ENOSPC);
    std::string& data = *file->data;
    if (data.size() < position + count) data.resize(position + count, '\0');
    std::memcpy(data.data() + position, buffer, count);
    return hostfile::kDone;
  }
  int Truncate(HostFileRef ref, uint64_t length, int32_t& osError) override {
    Opened* file = Find(ref);
    if (!file || !file->update) return Fail(osError, EBADF);
    if (length > kLargestFile) return Fail(osError, EFBIG);
    file->data->resize(length, '\0');
    return hostfile::kDone;
  }
  int CloseFile(HostFileRef& ref, int32_t& osError) override {
    if (!opened_.erase(ref)) return Fail(osError, EBADF);
    ref = kNoFile;
    return hostfile::kDone;
  }
  int LockFile(HostFileRef ref, int /*retries*/, int32_t& osError) override {
    Opened* file = Find(ref);
    if (!file) return Fail(osError, EBADF);
    for (const auto& [other, opened] : opened_)
      if (other != ref && opened.data == file->data && opened.locked) return Fail(osError, EAGAIN, hostfile::kBusy);
    file->locked = true;
    return hostfile::kDone;
  }
  int UnlockFile(HostFileRef ref, int32_t& osError) override {
    Opened* file = Find(ref);
    if (file == nullptr) {
      osError = EBADF;
      return hostfile::kError;
    }
    file->locked = false;
    return hostfile::kDone;
  }
  bool SameFile(HostFileRef a, HostFileRef b) override {
    const Opened* first = Find(a);
    const Opened* second = Find(b);
    return first && second && first->data == second->data;
  }
  int64_t FileSize(HostFileRef ref, int32_t& osError) override {
    const Opened* file = Find(ref);
    if (!file) {
      osError = EBADF;
      return -1;
    }
    return int64_t(file->data->size());
  }
  int DeleteFile(const std::string& path, int32_t& osError) override {
    return files_->erase(path) ? hostfile::kDone : Fail(osError, ENOENT);
  }
  int RenameFile(const std::string& oldPath, const std::string& newPath,
                 int32_t& osError) override {
    if (FolderOf(oldPath) != FolderOf(newPath)) return Fail(osError, EXDEV);
    auto found = files_->find(oldPath);
    if (found == files_->end()) return Fail(osError, ENOENT);
    if (files_->count(newPath)) return Fail(osError, EEXIST);
    (*files_)[newPath] = found->second;
    files_->erase(oldPath);
    return hostfile::kDone;
  }
  std::string ErrorText(int32_t osError) override { return HostErrorText(osError); }
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override {
    return WorkspaceNameToPath(name, length, Folders(), path);
  }
  bool FolderPath(int64_t library, const uint8_t* text, size_t length,
                  std::string& path) override {
    if (library >= 0) {
      path = LibraryToPath(library, Folders());
      return true;
    }
    path = std::string(reinterpret_cast<const char*>(text), length);
    return true;
  }
  std::vector<std::string> ListComponentFolder(const std::string& folder) override {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::vector<std::string> names;
    for (const auto& [path, data] : *files_) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string name = path.substr(prefix.size());
      if (name.find('/') == std::string::npos && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".aqf") == 0)
        names.push_back(name.substr(0, name.size() - 4));
    }
    return names;
  }

 private:
  struct Opened {
    std::shared_ptr<std::string> data;
    bool update = false;
    bool exclusive = false;
    bool locked = false;
  };

  static LibraryFolders Folders() { return LibraryFolders{{}, "/memory", "/memory/home", "/memory/10"}; }
  static std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  static int Fail(int32_t& osError, int32_t error, int result = hostfile::kError) {
    osError = error;
    return result;
  }
  Opened* Find(HostFileRef ref) {
    auto found = opened_.find(ref);
    return found == opened_.end() ? nullptr : &found->second;
  }
  int Open(const std::string& path, bool update, bool exclusive, HostFileRef& ref,
           int32_t& osError) {
    auto found = files_->find(path);
    if (found == files_->end()) return Fail(osError, ENOENT, hostfile::kNotFound);
    if (update) {
      for (const auto& [other, opened] : opened_)
        if (opened.data == found->second && opened.update && (exclusive || opened.exclusive))
          return Fail(osError, EAGAIN, hostfile::kBusy);
    }
    ref = next_++;
    opened_[ref] = Opened{found->second, update, exclusive, false};
    return hostfile::kDone;
  }

  std::shared_ptr<Files> files_;
  std::map<HostFileRef, Opened> opened_;
  HostFileRef next_ = 3;
};

}  // namespace zelk::test
