// A native-file host that passes every call to a real one, except that it
// records the size of every write and the length of every truncate, and
// fails writes and truncates on purpose once armed: with an error number,
// or (writes) by moving nothing.
#pragma once

#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/files/native_host.h"

namespace zelk::test {

class FaultyNativeHost : public NativeHost {
 public:
  explicit FaultyNativeHost(NativeHost& real) : real_(real) {}

  // The n-th write from now on (counting from 1) and every one after it
  // fail with `error` (0: they move no byte and report no error).
  void FailWritesFrom(uint64_t n, int32_t error = EIO) {
    failFrom_ = n;
    failError_ = error;
    writesSinceArmed_ = 0;
  }
  // Every read from now on fails with `error` (0: reads go through).
  void FailReadsWith(int32_t error) { readError_ = error; }
  void Heal() {
    failFrom_ = 0;
    readError_ = 0;
  }
  // Sizes asked of every write, and lengths of every truncate, since the
  // last clear.
  std::vector<uint64_t> writes;
  std::vector<int64_t> truncates;

  bool PathExists(const std::string& path, int32_t& error) override {
    return real_.PathExists(path, error);
  }
  int OpenExisting(const std::string& path, int access, int32_t& error) override {
    return real_.OpenExisting(path, access, error);
  }
  int CreateTruncate(const std::string& path, uint32_t permissions, int32_t& error) override {
    return real_.CreateTruncate(path, permissions, error);
  }
  int Close(int descriptor, int32_t& error) override { return real_.Close(descriptor, error); }
  int64_t Seek(int descriptor, int64_t offset, int origin, int32_t& error) override {
    return real_.Seek(descriptor, offset, origin, error);
  }
  int64_t Read(int descriptor, void* buffer, uint64_t count, int32_t& error) override {
    if (readError_ != 0) {
      error = readError_;
      return -1;
    }
    return real_.Read(descriptor, buffer, count, error);
  }
  int64_t Write(int descriptor, const void* buffer, uint64_t count, int32_t& error) override {
    writes.push_back(count);
    if (failFrom_ != 0 && ++writesSinceArmed_ >= failFrom_) {
      if (failError_ == 0) return 0;
      error = failError_;
      return -1;
    }
    return real_.Write(descriptor, buffer, count, error);
  }
  int Truncate(int descriptor, int64_t length, int32_t& error) override {
    truncates.push_back(length);
    if (failFrom_ != 0 && failError_ != 0) {
      error = failError_;
      return -1;
    }
    return real_.Truncate(descriptor, length, error);
  }
  int Rename(const std::string& from, const std::string& to, int32_t& error) override {
    return real_.Rename(from, to, error);
  }
  int Remove(const std::string& path, int32_t& error) override { return real_.Remove(path, error); }
  int GetTypeCreator(const std::string& path, FileTypeCreator& out, int32_t& error) override {
    return real_.GetTypeCreator(path, out, error);
  }
  int SetTypeCreator(const std::string& path, const uint8_t* type, const uint8_t* creator,
                     int32_t& error) override {
    return real_.SetTypeCreator(path, type, creator, error);
  }
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override {
    return real_.NameToPath(name, length, path);
  }
  std::string PathToInternal(const std::string& path) override { return real_.PathToInternal(path); }
  std::string ErrorText(int32_t number) override { return real_.ErrorText(number); }
  std::string MessageToInternal(const std::string& message) override {
    return real_.MessageToInternal(message);
  }
  uint8_t InternalToHostChar(uint8_t c) override { return real_.InternalToHostChar(c); }
  uint8_t HostToInternalChar(uint8_t c) override { return real_.HostToInternalChar(c); }

 private:
  NativeHost& real_;
  uint64_t failFrom_ = 0;
  uint64_t writesSinceArmed_ = 0;
  int32_t readError_ = 0;
  int32_t failError_ = EIO;
};

}  // namespace zelk::test
