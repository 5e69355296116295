// The native-file services a client offers the interpreter server of a
// remote task (task-link requests 2040 to 2051): thin operations on host
// paths and descriptors.  Each failure keeps its error number, which the
// link returns to the server; who may call them, and on which paths, is the
// link's to decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/files/native_host.h"

namespace zelk {

class LinkFileServices {
 public:
  // The texts and translations come from the same host.
  explicit LinkFileServices(NativeHost& host) : host_(host) {}

  // The error number of the last failure (0 after ClearHostErrno).
  int32_t lastError() const { return lastError_; }
  void ClearHostErrno() { lastError_ = 0; }

  // 2040: opens for reading and writing, creating the file or emptying it:
  // a descriptor or -1.
  int NativeCreateOpen(const std::string& path, uint32_t permissions);
  // 2041: the file must exist; opened by mode AND 3 as ⎕NTIE opens it.
  int NativeOpenExisting(const std::string& path, int32_t mode);
  // 2042, 2043: 0 or -1.
  int NativeCloseDescriptor(int descriptor);
  int NativeRemovePath(const std::string& path);
  // 2044: -1 when the link has failed or the offset is negative; else the
  // new position from the origin (0 start, 1 current, 2 end), or -1.
  int64_t NativeSeekChecked(int descriptor, bool linkFailed, int64_t offset, int origin);
  // A seek by a 32-bit offset.
  int64_t NativeSeek(int descriptor, int32_t offset, int origin);
  // 2045, 2046: bytes moved, or -1.
  int64_t NativeReadDescriptor(int descriptor, void* buffer, uint64_t count);
  int64_t NativeWriteDescriptor(int descriptor, const void* data, uint64_t count);
  // 2047: 0 or -1.
  int NativeRenamePath(const std::string& from, const std::string& to);
  // 2048: as ⎕NRESIZE: 0, or 68 when a write, a seek or the truncation fails.
  int NativeResizeDescriptor(int descriptor, int64_t currentSize, int64_t newSize);
  // 2049: type and creator in internal characters, each of length 0 (kept)
  // or 4: 0, 20 for another length, 68 on failure.
  int NativeSetTypeCreator(const std::string& path, const uint8_t* type, size_t typeLength,
                           const uint8_t* creator, size_t creatorLength);
  // 2050: type, NUL, creator, NUL in internal characters into `buffer`; both
  // lengths become 4.  0, 4 when `room` is too small, 68 on failure.
  int NativeGetTypeCreator(const std::string& path, uint8_t* buffer, size_t room,
                           int32_t& typeLength, int32_t& creatorLength);
  // 2051: no lock is taken: the error number becomes -1, the text (host
  // characters, NUL-terminated, cut to `room`) says why, and the answer is
  // 24 (NONCE ERROR).
  int RefuseNativeLock(int descriptor, char* text, size_t room);

 private:
  int64_t Kept(int64_t result, int32_t error);

  NativeHost& host_;
  int32_t lastError_ = 0;
};

}  // namespace zelk
