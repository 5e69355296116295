// Operations over the native files' host layer shared by the tie table and
// the task link's file services.
#include "host/files/native_host.h"

#include "base/error_codes.h"

namespace zelk {

int ResizeOpenFile(NativeHost& host, int descriptor, int64_t size, int64_t length,
                   int32_t& error) {
  return host.ResizeOpen(descriptor, size, length, error);
}

int GetTypeCreatorOfPath(NativeHost& host, const std::string& path, uint8_t type[4],
                         uint8_t creator[4], int32_t& error) {
  return host.GetTypeCreatorInternal(path, type, creator, error);
}

int SetTypeCreatorOfPath(NativeHost& host, const std::string& path, const uint8_t* type,
                         size_t typeLength, const uint8_t* creator, size_t creatorLength,
                         int32_t& error) {
  return host.SetTypeCreatorInternal(path, type, typeLength, creator, creatorLength, error);
}

int NativeHost::Lock(int /*descriptor*/, const int32_t* /*arguments*/, std::string& message,
                     int32_t& /*error*/) {
  message = kNoLockingMessage;
  return errc::kNonce;
}

int NativeHost::ResizeOpen(int descriptor, int64_t size, int64_t length, int32_t& error) {
  NativeHost& host = *this;
  if (length == size) return 0;
  if (length < size) {
    const int64_t position = host.Seek(descriptor, 0, nativeseek::kCurrent, error);
    if (position < 0) return -1;
    if (position > length && host.Seek(descriptor, length, nativeseek::kStart, error) < 0)
      return -1;
  }
  // The host lengthens a file with zero bytes itself, at once however far
  // and leaving the position alone; writing the zeros ourselves took
  // minutes per gigabyte (and the disk) for one mistyped length.
  return host.Truncate(descriptor, length, error);
}

int NativeHost::GetTypeCreatorInternal(const std::string& path, uint8_t type[4],
                                       uint8_t creator[4], int32_t& error) {
  NativeHost& host = *this;
  FileTypeCreator codes{};
  if (host.GetTypeCreator(path, codes, error) != 0) return -1;
  for (int i = 0; i < 4; ++i) {
    type[i] = host.HostToInternalChar(codes.type[i]);
    creator[i] = host.HostToInternalChar(codes.creator[i]);
  }
  return 0;
}

int NativeHost::SetTypeCreatorInternal(const std::string& path, const uint8_t* type,
                                       size_t typeLength, const uint8_t* creator,
                                       size_t creatorLength, int32_t& error) {
  NativeHost& host = *this;
  if ((typeLength != 0 && typeLength != 4) || (creatorLength != 0 && creatorLength != 4))
    return errc::kLength;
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
