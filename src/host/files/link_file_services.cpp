// Native-file services of the task link.
#include "host/files/link_file_services.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"

namespace zelk {

namespace {
constexpr size_t kTypeCreatorBytes = 10;  // type, NUL, creator, NUL
}  // namespace

int64_t LinkFileServices::Kept(int64_t result, int32_t error) {
  if (result < 0) lastError_ = error;
  return result;
}

int LinkFileServices::NativeCreateOpen(const std::string& path, uint32_t permissions) {
  int32_t error = 0;
  const int64_t result = host_.CreateTruncate(path, permissions, error);
  return int(Kept(result, error));
}

int LinkFileServices::NativeOpenExisting(const std::string& path, int32_t mode) {
  int32_t error = 0;
  if (!host_.PathExists(path, error)) return int(Kept(-1, error));
  const int64_t result = host_.OpenExisting(path, mode & 3, error);
  return int(Kept(result, error));
}

int LinkFileServices::NativeCloseDescriptor(int descriptor) {
  int32_t error = 0;
  const int64_t result = host_.Close(descriptor, error);
  return int(Kept(result, error));
}

int LinkFileServices::NativeRemovePath(const std::string& path) {
  int32_t error = 0;
  const int64_t result = host_.Remove(path, error);
  return int(Kept(result, error));
}

int64_t LinkFileServices::NativeSeekChecked(int descriptor, bool linkFailed, int64_t offset,
                                            int origin) {
  if (linkFailed || offset < 0) return -1;
  int32_t error = 0;
  const int64_t result = host_.Seek(descriptor, offset, origin, error);
  return Kept(result, error);
}

int64_t LinkFileServices::NativeSeek(int descriptor, int32_t offset, int origin) {
  int32_t error = 0;
  const int64_t result = host_.Seek(descriptor, offset, origin, error);
  return Kept(result, error);
}

int64_t LinkFileServices::NativeReadDescriptor(int descriptor, void* buffer, uint64_t count) {
  int32_t error = 0;
  const int64_t result = host_.Read(descriptor, buffer, count, error);
  return Kept(result, error);
}

int64_t LinkFileServices::NativeWriteDescriptor(int descriptor, const void* data,
                                                uint64_t count) {
  int32_t error = 0;
  const int64_t result = host_.Write(descriptor, data, count, error);
  return Kept(result, error);
}

int LinkFileServices::NativeRenamePath(const std::string& from, const std::string& to) {
  int32_t error = 0;
  const int64_t result = host_.Rename(from, to, error);
  return int(Kept(result, error));
}

int LinkFileServices::NativeResizeDescriptor(int descriptor, int64_t currentSize,
                                             int64_t newSize) {
  int32_t error = 0;
  if (ResizeOpenFile(host_, descriptor, currentSize, newSize, error) == 0) return 0;
  lastError_ = error;
  return errc::kFileIo;
}

int LinkFileServices::NativeSetTypeCreator(const std::string& path, const uint8_t* type,
                                           size_t typeLength, const uint8_t* creator,
                                           size_t creatorLength) {
  int32_t error = 0;
  const int result =
      SetTypeCreatorOfPath(host_, path, type, typeLength, creator, creatorLength, error);
  if (result >= 0) return result;
  lastError_ = error;
  return errc::kFileIo;
}

int LinkFileServices::NativeGetTypeCreator(const std::string& path, uint8_t* buffer, size_t room,
                                           int32_t& typeLength, int32_t& creatorLength) {
  if (room < kTypeCreatorBytes) return errc::kWsFull;
  int32_t error = 0;
  if (GetTypeCreatorOfPath(host_, path, buffer, buffer + 5, error) != 0) {
    lastError_ = error;
    return errc::kFileIo;
  }
  buffer[4] = 0;
  buffer[9] = 0;
  typeLength = 4;
  creatorLength = 4;
  return 0;
}

int LinkFileServices::RefuseNativeLock(int /*descriptor*/, char* text, size_t room) {
  lastError_ = kOwnMessageNumber;
  if (room > 0) {
    const size_t n = std::min(room - 1, std::strlen(kNoLockingMessage));
    std::memcpy(text, kNoLockingMessage, n);
    text[n] = '\0';
  }
  return errc::kNonce;
}

}  // namespace zelk
