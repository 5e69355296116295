// Host file services that fail on purpose: every call goes to the real
// services, except that the n-th real write (counted from when the fault is
// armed) fails, alone or with every write after it, as if the disk had
// failed or the process had been killed at that write.
#pragma once

#include <cerrno>
#include <cstdint>

#include "host/files/host_file_access.h"

namespace zelk::test {

class FaultyHostFiles : public HostFileAccess {
 public:
  enum class Mode {
    kOnlyThat,   // the n-th write fails, later ones succeed
    kFromThen,   // the n-th write and every later one fail
  };

  explicit FaultyHostFiles(HostFileAccess& real) : real_(real) {}

  // Fails the n-th write from now on (n counts from 1); 0 disarms.
  void Arm(uint64_t n, Mode mode) {
    failAt_ = n;
    mode_ = mode;
    writes_ = 0;
  }
  void Disarm() {
    failAt_ = 0;
    readError_ = 0;
  }
  // Every read from now on fails with `error` (0: reads go through).
  void FailReadsWith(int32_t error) { readError_ = error; }
  // Writes attempted since the fault was armed.
  uint64_t writes() const { return writes_; }
  bool fired() const { return failAt_ != 0 && writes_ >= failAt_; }

  int CreateFile(const std::string& path, int32_t& osError) override {
    return real_.CreateFile(path, osError);
  }
  int OpenFileRead(const std::string& path, HostFileRef& ref, int32_t& osError) override {
    return real_.OpenFileRead(path, ref, osError);
  }
  int OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                        int32_t& osError) override {
    return real_.OpenFileReadWrite(path, exclusive, ref, osError);
  }
  int ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
             int32_t& osError) override {
    if (readError_ != 0) {
      osError = readError_;
      return hostfile::kError;
    }
    return real_.ReadAt(ref, position, buffer, count, osError);
  }
  int WriteAt(HostFileRef ref, uint64_t position, const void* buffer, size_t count,
              int32_t& osError) override {
    ++writes_;
    if (failAt_ != 0 && (writes_ == failAt_ || (mode_ == Mode::kFromThen && writes_ > failAt_))) {
      osError = EIO;
      return hostfile::kError;
    }
    return real_.WriteAt(ref, position, buffer, count, osError);
  }
  int Truncate(HostFileRef ref, uint64_t length, int32_t& osError) override {
    return real_.Truncate(ref, length, osError);
  }
  int CloseFile(HostFileRef& ref, int32_t& osError) override { return real_.CloseFile(ref, osError); }
  int LockFile(HostFileRef ref, int retries, int32_t& osError) override {
    return real_.LockFile(ref, retries, osError);
  }
  int UnlockFile(HostFileRef ref, int32_t& osError) override {
    return real_.UnlockFile(ref, osError);
  }
  bool SameFile(HostFileRef a, HostFileRef b) override { return real_.SameFile(a, b); }
  int64_t FileSize(HostFileRef ref, int32_t& osError) override { return real_.FileSize(ref, osError); }
  int DeleteFile(const std::string& path, int32_t& osError) override {
    return real_.DeleteFile(path, osError);
  }
  int RenameFile(const std::string& oldPath, const std::string& newPath, int32_t& osError) override {
    return real_.RenameFile(oldPath, newPath, osError);
  }
  std::string ErrorText(int32_t osError) override { return real_.ErrorText(osError); }
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override {
    return real_.NameToPath(name, length, path);
  }
  bool FolderPath(int64_t library, const uint8_t* text, size_t length, std::string& path) override {
    return real_.FolderPath(library, text, length, path);
  }
  std::vector<std::string> ListComponentFolder(const std::string& folder) override {
    return real_.ListComponentFolder(folder);
  }

 private:
  HostFileAccess& real_;
  uint64_t failAt_ = 0;
  uint64_t writes_ = 0;
  Mode mode_ = Mode::kOnlyThat;
  int32_t readError_ = 0;
};

}  // namespace zelk::test
