// The native files of a server session on the client's disc.
#include "server/client_native_host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/exchange/char_translation.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "interpreter/engine/errors.h"
#include "server/client_host_services.h"

namespace zelk {

namespace {
// The room a type-and-creator answer is given.
constexpr size_t kTypeRoom = 128;
}  // namespace

ClientNativeHost::ClientNativeHost(ClientHostServices& services, LibraryFoldersSource folders,
                                   int translationPair)
    : services_(&services), folders_(std::move(folders)), pair_(translationPair) {}

bool ClientNativeHost::Detached(int32_t& error) {
  if (services_ != nullptr) return false;
  error = ENOTCONN;
  return true;
}

int32_t ClientNativeHost::Failure() {
  const int32_t number = services_->ErrorNumber();
  if (number == ClientHostServices::kClientError) clientText_ = services_->GetClientErrorText();
  return number;
}

bool ClientNativeHost::PathExists(const std::string& path, int32_t& error) {
  if (Detached(error)) return false;
  uint8_t buffer[kTypeRoom];
  int32_t typeLength = 0, creatorLength = 0;
  if (services_->GetClientFileTypeCreator(path, buffer, sizeof buffer, typeLength,
                                          creatorLength) == 0)
    return true;
  error = Failure();
  return false;
}

int ClientNativeHost::OpenExisting(const std::string& path, int access, int32_t& error) {
  if (Detached(error)) return -1;
  const int32_t d = services_->ClientNativeOpen(path, access);
  if (d < 0) error = Failure();
  return d;
}

int ClientNativeHost::CreateTruncate(const std::string& path, uint32_t permissions,
                                     int32_t& error) {
  if (Detached(error)) return -1;
  const int32_t d = services_->ClientNativeCreate(path, permissions);
  if (d < 0) error = Failure();
  return d;
}

int ClientNativeHost::Close(int descriptor, int32_t& error) {
  // After the session the client has closed its files itself.
  if (services_ == nullptr) return 0;
  if (services_->ClientNativeClose(descriptor) == 0) return 0;
  error = Failure();
  return -1;
}

int64_t ClientNativeHost::Seek(int descriptor, int64_t offset, int origin, int32_t& error) {
  if (Detached(error)) return -1;
  const int64_t at = services_->ClientNativePosition(descriptor, offset, origin);
  if (at < 0) error = Failure();
  return at;
}

int64_t ClientNativeHost::Read(int descriptor, void* buffer, uint64_t count, int32_t& error) {
  if (Detached(error)) return -1;
  uint64_t done = 0;
  if (!services_->ClientNativeReadAll(descriptor, static_cast<uint8_t*>(buffer), count, done)) {
    const int32_t number = Failure();
    // What came before the failure is the read's.
    if (done > 0) return int64_t(done);
    error = number;
    return -1;
  }
  return int64_t(done);
}

int64_t ClientNativeHost::Write(int descriptor, const void* buffer, uint64_t count,
                                int32_t& error) {
  if (Detached(error)) return -1;
  uint64_t done = 0;
  if (!services_->ClientNativeWriteAll(descriptor, static_cast<const uint8_t*>(buffer), count,
                                       done)) {
    const int32_t number = Failure();
    if (done > 0) return int64_t(done);
    error = number;
    return -1;
  }
  return int64_t(done);
}

int ClientNativeHost::Truncate(int descriptor, int64_t length, int32_t& error) {
  if (Detached(error)) return -1;
  // The client resizes from a size it is told: the file's end, found
  // without moving the position.
  const int64_t position = Seek(descriptor, 0, nativeseek::kCurrent, error);
  if (position < 0) return -1;
  const int64_t end = Seek(descriptor, 0, nativeseek::kEnd, error);
  if (end < 0 || Seek(descriptor, position, nativeseek::kStart, error) < 0) return -1;
  return ResizeOpen(descriptor, end, length, error);
}

int ClientNativeHost::ResizeOpen(int descriptor, int64_t size, int64_t length,
                                 int32_t& error) {
  if (Detached(error)) return -1;
  const int status = services_->ClientNativeResize(descriptor, size, length);
  if (status == 0) return 0;
  error = status == errc::kFileIo ? Failure() : EFBIG;
  return -1;
}

int ClientNativeHost::Rename(const std::string& from, const std::string& to, int32_t& error) {
  if (Detached(error)) return -1;
  if (services_->RenameClientFile(from, to) == 0) return 0;
  error = Failure();
  return -1;
}

int ClientNativeHost::Remove(const std::string& path, int32_t& error) {
  if (Detached(error)) return -1;
  if (services_->ClientNativeErase(path) == 0) return 0;
  error = Failure();
  return -1;
}

int ClientNativeHost::GetTypeCreatorInternal(const std::string& path, uint8_t type[4],
                                             uint8_t creator[4], int32_t& error) {
  if (Detached(error)) return -1;
  uint8_t buffer[kTypeRoom];
  int32_t typeLength = 0, creatorLength = 0;
  if (services_->GetClientFileTypeCreator(path, buffer, sizeof buffer, typeLength,
                                          creatorLength) != 0) {
    error = Failure();
    return -1;
  }
  std::memcpy(type, buffer, 4);
  std::memcpy(creator, buffer + 5, 4);
  return 0;
}

int ClientNativeHost::SetTypeCreatorInternal(const std::string& path, const uint8_t* type,
                                             size_t typeLength, const uint8_t* creator,
                                             size_t creatorLength, int32_t& error) {
  if (Detached(error)) return -1;
  const int status =
      services_->SetClientFileTypeCreator(path, type, typeLength, creator, creatorLength);
  if (status == 0) return 0;
  if (status != errc::kFileIo) return status;
  error = Failure();
  return -1;
}

int ClientNativeHost::GetTypeCreator(const std::string& path, FileTypeCreator& out,
                                     int32_t& error) {
  // The client answers in internal characters.
  uint8_t type[4], creator[4];
  if (GetTypeCreatorInternal(path, type, creator, error) != 0) return -1;
  for (int i = 0; i < 4; ++i) {
    out.type[i] = InternalToHostChar(type[i]);
    out.creator[i] = InternalToHostChar(creator[i]);
  }
  return 0;
}

int ClientNativeHost::SetTypeCreator(const std::string& path, const uint8_t* type,
                                     const uint8_t* creator, int32_t& error) {
  uint8_t internalType[4], internalCreator[4];
  for (int i = 0; i < 4; ++i) {
    if (type != nullptr) internalType[i] = HostToInternalChar(type[i]);
    if (creator != nullptr) internalCreator[i] = HostToInternalChar(creator[i]);
  }
  const int status = SetTypeCreatorInternal(path, type != nullptr ? internalType : nullptr,
                                            type != nullptr ? 4 : 0,
                                            creator != nullptr ? internalCreator : nullptr,
                                            creator != nullptr ? 4 : 0, error);
  return status == 0 ? 0 : -1;
}

int ClientNativeHost::Lock(int descriptor, const int32_t arguments[4], std::string& message,
                           int32_t& error) {
  if (Detached(error)) return errc::kFileIo;
  const int status = services_->ClientNativeLock(descriptor, arguments, message);
  // A refusal without a reason is the client's usual one.
  if (status == errc::kNonce && message.empty()) message = kNoLockingMessage;
  if (status == errc::kFileIo && message.empty()) error = Failure();
  return status;
}

bool ClientNativeHost::NameToPath(const uint8_t* name, size_t length, std::string& path) {
  return WorkspaceNameToPath(name, length, folders_(), path);
}

std::string ClientNativeHost::PathToInternal(const std::string& path) {
  return HostTextToInternal(path);
}

std::string ClientNativeHost::NameShown(const std::string&, const uint8_t* name, size_t length) {
  return std::string(reinterpret_cast<const char*>(name), length);
}

std::string ClientNativeHost::ErrorText(int32_t number) {
  if (number == ClientHostServices::kClientError)
    return HostTextToInternal(clientText_.empty() ? HostErrorText(EIO) : clientText_);
  return HostTextToInternal(HostErrorText(number));
}

std::string ClientNativeHost::MessageToInternal(const std::string& message) {
  return HostTextToInternal(message);
}

uint8_t ClientNativeHost::InternalToHostChar(uint8_t c) {
  return zelk::InternalToHostChar(c, pair_);
}

uint8_t ClientNativeHost::HostToInternalChar(uint8_t c) {
  return zelk::HostToInternalChar(c, pair_);
}

}  // namespace zelk
