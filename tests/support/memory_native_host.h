// A native-file host whose files live in memory, for fuzz targets: nothing
// a random line does can reach the real file system.  Files are named by
// their paths as given; each may hold at most kLargestFile bytes (a longer
// one fails with ENOSPC, as a full disk would).  One-byte host characters
// are the internal ones with a fixed pattern of bits flipped, so that a
// missing translation shows.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host/files/native_host.h"

namespace zelk::test {

class MemoryNativeHost : public NativeHost {
 public:
  static constexpr int64_t kLargestFile = int64_t(1) << 20;
  static constexpr uint8_t kHostBits = 0x5A;

  // A file's bytes, made empty when it does not exist.
  std::string& File(const std::string& path) {
    auto& file = files_[path];
    if (!file) file = std::make_shared<std::string>();
    return *file;
  }

  bool PathExists(const std::string& path, int32_t& error) override {
    if (files_.count(path)) return true;
    error = ENOENT;
    return false;
  }
  int OpenExisting(const std::string& path, int access, int32_t& error) override {
    if (!PathExists(path, error)) return -1;
    return Open(path, access);
  }
  int CreateTruncate(const std::string& path, uint32_t, int32_t&) override {
    File(path).clear();
    return Open(path, nativeaccess::kReadWrite);
  }
  int Close(int descriptor, int32_t& error) override {
    if (open_.erase(descriptor) == 1) return 0;
    error = EBADF;
    return -1;
  }
  int64_t Seek(int descriptor, int64_t offset, int origin, int32_t& error) override {
    Open_* d = Find(descriptor, error);
    if (!d) return -1;
    const int64_t base = origin == nativeseek::kCurrent ? d->position
                         : origin == nativeseek::kEnd   ? int64_t(d->file->size())
                                                        : 0;
    if (offset < -base) {
      error = EINVAL;
      return -1;
    }
    return d->position = base + offset;
  }
  int64_t Read(int descriptor, void* buffer, uint64_t count, int32_t& error) override {
    Open_* d = Find(descriptor, error);
    if (!d) return -1;
    if (d->access == nativeaccess::kWrite) {
      error = EBADF;
      return -1;
    }
    if (d->position >= int64_t(d->file->size())) return 0;
    const uint64_t n = std::min<uint64_t>(count, d->file->size() - uint64_t(d->position));
    std::memcpy(buffer, d->file->data() + d->position, n);
    d->position += int64_t(n);
    return int64_t(n);
  }
  int64_t Write(int descriptor, const void* buffer, uint64_t count, int32_t& error) override {
    Open_* d = Find(descriptor, error);
    if (!d) return -1;
    if (d->access == nativeaccess::kRead) {
      error = EBADF;
      return -1;
    }
    if (d->position + int64_t(count) > kLargestFile || count > uint64_t(kLargestFile)) {
      error = ENOSPC;
      return -1;
    }
    std::string& file = *d->file;
    if (file.size() < uint64_t(d->position) + count) file.resize(uint64_t(d->position) + count);
    std::memcpy(file.data() + d->position, buffer, count);
    d->position += int64_t(count);
    return int64_t(count);
  }
  int Truncate(int descriptor, int64_t length, int32_t& error) override {
    Open_* d = Find(descriptor, error);
    if (!d) return -1;
    if (length < 0 || length > kLargestFile) {
      error = length < 0 ? EINVAL : ENOSPC;
      return -1;
    }
    d->file->resize(uint64_t(length));
    return 0;
  }
  int Rename(const std::string& from, const std::string& to, int32_t& error) override {
    auto found = files_.find(from);
    if (found == files_.end()) {
      error = ENOENT;
      return -1;
    }
    if (files_.count(to)) {  // never over another file, as the real host
      error = EEXIST;
      return -1;
    }
    auto file = found->second;
    files_.erase(found);
    files_[to] = file;
    return 0;
  }
  int Remove(const std::string& path, int32_t& error) override {
    if (files_.erase(path) == 1) return 0;
    error = ENOENT;
    return -1;
  }
  int GetTypeCreator(const std::string& path, FileTypeCreator& out, int32_t& error) override {
    if (!PathExists(path, error)) return -1;
    std::memset(&out, ' ', sizeof out);
    return 0;
  }
  int SetTypeCreator(const std::string& path, const uint8_t*, const uint8_t*,
                     int32_t& error) override {
    return PathExists(path, error) ? 0 : -1;
  }
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override {
    if (length == 0 || length > 255) return false;
    path.assign(reinterpret_cast<const char*>(name), length);
    return true;
  }
  std::string PathToInternal(const std::string& path) override { return path; }
  std::string ErrorText(int32_t number) override { return "error " + std::to_string(number); }
  std::string MessageToInternal(const std::string& message) override { return message; }
  uint8_t InternalToHostChar(uint8_t c) override { return uint8_t(c ^ kHostBits); }
  uint8_t HostToInternalChar(uint8_t c) override { return uint8_t(c ^ kHostBits); }

 private:
  struct Open_ {
    std::shared_ptr<std::string> file;
    int access;
    int64_t position = 0;
  };
  int Open(const std::string& path, int access) {
    File(path);
    open_[next_] = Open_{files_[path], access, 0};
    return next_++;
  }
  Open_* Find(int descriptor, int32_t& error) {
    auto found = open_.find(descriptor);
    if (found != open_.end()) return &found->second;
    error = EBADF;
    return nullptr;
  }

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<int, Open_> open_;
  int next_ = 3;
};

}  // namespace zelk::test
