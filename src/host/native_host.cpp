// Operations over the native files' host layer shared by the tie table and
// the task link's file services.
#include "host/native_host.h"

#include <algorithm>

namespace zelk {

namespace {
constexpr int kLengthError = 20;
}  // namespace

int ResizeOpenFile(NativeHost& host, int descriptor, int64_t size, int64_t length,
                   int32_t& error) {
  if (length == size) return 0;
  const int64_t position = host.Seek(descriptor, 0, nativeseek::kCurrent, error);
  if (position < 0) return -1;
  if (length < size) {
    if (position > length && host.Seek(descriptor, length, nativeseek::kStart, error) < 0)
      return -1;
    return host.Truncate(descriptor, length, error);
  }
  if (host.Seek(descriptor, 0, nativeseek::kEnd, error) < 0) return -1;
  static constexpr uint8_t kZeros[kGrowPiece] = {};
  int result = 0;
  for (uint64_t left = uint64_t(length - size); left > 0 && result == 0;) {
    const uint64_t piece = std::min<uint64_t>(left, kGrowPiece);
    const int64_t n = host.Write(descriptor, kZeros, piece, error);
    if (n <= 0) {
      if (n == 0) error = 0;
      result = -1;
    } else {
      left -= uint64_t(n);
    }
  }
  int32_t seekError = 0;
  if (host.Seek(descriptor, position, nativeseek::kStart, seekError) < 0 && result == 0) {
    error = seekError;
    result = -1;
  }
  return result;
}

int GetTypeCreatorOfPath(NativeHost& host, const std::string& path, uint8_t type[4],
                         uint8_t creator[4], int32_t& error) {
  FileTypeCreator codes{};
  if (host.GetTypeCreator(path, codes, error) != 0) return -1;
  for (int i = 0; i < 4; ++i) {
    type[i] = host.HostToInternalChar(codes.type[i]);
    creator[i] = host.HostToInternalChar(codes.creator[i]);
  }
  return 0;
}

int SetTypeCreatorOfPath(NativeHost& host, const std::string& path, const uint8_t* type,
                         size_t typeLength, const uint8_t* creator, size_t creatorLength,
                         int32_t& error) {
  if ((typeLength != 0 && typeLength != 4) || (creatorLength != 0 && creatorLength != 4))
    return kLengthError;
  uint8_t hostType[4];
  uint8_t hostCreator[4];
  for (size_t i = 0; i < 4; ++i) {
    if (typeLength) hostType[i] = host.InternalToHostChar(type[i]);
    if (creatorLength) hostCreator[i] = host.InternalToHostChar(creator[i]);
  }
  return host.SetTypeCreator(path, typeLength ? hostType : nullptr,
                             creatorLength ? hostCreator : nullptr, error);
}

}  // namespace zelk
