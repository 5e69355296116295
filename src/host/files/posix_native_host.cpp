// POSIX file calls, extended attributes and host texts of the native files.
#include "host/files/posix_native_host.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_files.h"

namespace zelk {

namespace {

// The most one read or write call is asked to move.
constexpr uint64_t kLargestTransfer = uint64_t(1) << 30;

int OpenFlagsOf(int access) {
  switch (access) {
    case nativeaccess::kRead: return O_RDONLY;
    case nativeaccess::kWrite: return O_WRONLY;
    default: return O_RDWR;
  }
}

int WhenceOf(int origin) {
  switch (origin) {
    case nativeseek::kCurrent: return SEEK_CUR;
    case nativeseek::kEnd: return SEEK_END;
    default: return SEEK_SET;
  }
}

// A file system that keeps no such attribute, or a file that has none.
bool AttributeMissing(int error) { return error == ENOTSUP || error == ENODATA; }

// Reads one four-character code; four blanks where there is none.
int GetCode(const std::string& path, const char* name, uint8_t out[4], bool follow, int32_t& error) {
  std::memset(out, ' ', 4);
  char value[64];
  const ssize_t n = follow ? getxattr(path.c_str(), name, value, sizeof value)
                           : lgetxattr(path.c_str(), name, value, sizeof value);
  if (n >= 0) {
    std::memcpy(out, value, size_t(std::min<ssize_t>(n, 4)));
    return 0;
  }
  if (AttributeMissing(errno) || errno == ERANGE) return 0;
  error = errno;
  return -1;
}

int SetCode(const std::string& path, const char* name, const uint8_t* code, bool follow, int32_t& error) {
  if (code == nullptr) return 0;
  const int set = follow ? setxattr(path.c_str(), name, code, 4, 0) : lsetxattr(path.c_str(), name, code, 4, 0);
  if (set == 0 || errno == ENOTSUP) return 0;
  error = errno;
  return -1;
}

}  // namespace

PosixNativeHost::PosixNativeHost(LibraryFoldersSource folders, int translationPair)
    : folders_(std::move(folders)), pair_(translationPair) {}

void PosixNativeHost::OpenNoLastLink() {
  openFlags_ = O_NOFOLLOW;
  followLastLink_ = false;
}

bool PosixNativeHost::PathExists(const std::string& path, int32_t& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return true;
  error = errno;
  return false;
}

int PosixNativeHost::OpenExisting(const std::string& path, int access, int32_t& error) {
  // Opens without waiting: a named pipe opened for reading only or writing
  // only would hold the open (and the session) until its other end came.
  // The flag goes again at once, so that the reads and writes of the file
  // opened behave as usual; a regular file never knew it.
  // A pipe is known before the open, which would fail for writing with a
  // reason about a reader, and a socket, which would fail with one about
  // a device.
  struct stat named {};
  if (stat(path.c_str(), &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode))) {
    error = NotAFileError(named.st_mode);
    return -1;
  }
  const int d = open(path.c_str(), OpenFlagsOf(access) | O_CLOEXEC | O_NONBLOCK | openFlags_);
  if (d < 0) {
    error = errno;
    return d;
  }
  // A name that holds no file (a folder, a pipe, a device, a socket) is
  // refused at the tie by what it holds, as every road that takes a file
  // name refuses it, rather than at every size asked or read made.
  if (const int noFile = NotAFileErrorOfOpen(d); noFile != 0) {
    close(d);
    error = noFile;
    return -1;
  }
  if (access != nativeaccess::kRead && HeldByComponentTie(d)) {
    close(d);
    error = EBUSY;
    return -1;
  }
  const int flags = fcntl(d, F_GETFL);
  if (flags != -1) fcntl(d, F_SETFL, flags & ~O_NONBLOCK);
  return d;
}

int PosixNativeHost::CreateTruncate(const std::string& path, uint32_t permissions,
                                    int32_t& error) {
  // Emptied only once it is known that no component tie has it open.
  const int d = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | openFlags_, mode_t(permissions & 07777));
  if (d < 0) {
    error = errno;
    return d;
  }
  if (HeldByComponentTie(d)) {
    close(d);
    error = EBUSY;
    return -1;
  }
  // A file there is emptied, as the function asks; a name that holds no
  // file (a pipe, a device, a socket) is refused by what it holds: nothing
  // is made there, and nothing is tied.
  if (const int noFile = NotAFileErrorOfOpen(d); noFile != 0) {
    error = noFile;
    close(d);
    return -1;
  }
  if (ftruncate(d, 0) != 0) {
    error = errno;
    close(d);
    return -1;
  }
  return d;
}

int PosixNativeHost::Close(int descriptor, int32_t& error) {
  if (close(descriptor) == 0) return 0;
  error = errno;
  return -1;
}

int64_t PosixNativeHost::Seek(int descriptor, int64_t offset, int origin, int32_t& error) {
  const off_t at = lseek(descriptor, off_t(offset), WhenceOf(origin));
  if (at < 0) error = errno;
  return int64_t(at);
}

int64_t PosixNativeHost::Read(int descriptor, void* buffer, uint64_t count, int32_t& error) {
  for (;;) {
    const ssize_t n = read(descriptor, buffer, size_t(std::min(count, kLargestTransfer)));
    if (n >= 0) return int64_t(n);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

int64_t PosixNativeHost::Write(int descriptor, const void* buffer, uint64_t count,
                               int32_t& error) {
  for (;;) {
    const ssize_t n = write(descriptor, buffer, size_t(std::min(count, kLargestTransfer)));
    if (n >= 0) return int64_t(n);
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

int PosixNativeHost::Truncate(int descriptor, int64_t length, int32_t& error) {
  if (ftruncate(descriptor, off_t(length)) == 0) return 0;
  error = errno;
  return -1;
}

int PosixNativeHost::Rename(const std::string& from, const std::string& to, int32_t& error) {
  // Never over an existing file: rename would destroy it without a word.
  // A name taken by something that is no file says what it is.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  error = NameTakenError(to, errno);
  return -1;
}

int PosixNativeHost::Remove(const std::string& path, int32_t& error) {
  // Not from under a component tie, whose writes would then go to a file no
  // name reaches.  A path that cannot be opened is left to unlink.
  const int d = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | openFlags_);
  const bool held = d >= 0 && HeldByComponentTie(d);
  if (d >= 0) close(d);
  if (held) {
    error = EBUSY;
    return -1;
  }
  if (unlink(path.c_str()) == 0) return 0;
  error = errno;
  return -1;
}

int PosixNativeHost::GetTypeCreator(const std::string& path, FileTypeCreator& out,
                                    int32_t& error) {
  if (!PathExists(path, error)) return -1;
  if (GetCode(path, kTypeAttribute, out.type, followLastLink_, error) != 0) return -1;
  return GetCode(path, kCreatorAttribute, out.creator, followLastLink_, error);
}

int PosixNativeHost::SetTypeCreator(const std::string& path, const uint8_t* type,
                                    const uint8_t* creator, int32_t& error) {
  if (!PathExists(path, error)) return -1;
  if (SetCode(path, kTypeAttribute, type, followLastLink_, error) != 0) return -1;
  return SetCode(path, kCreatorAttribute, creator, followLastLink_, error);
}

bool PosixNativeHost::NameToPath(const uint8_t* name, size_t length, std::string& path) {
  return WorkspaceNameToPath(name, length, folders_(), path);
}

std::string PosixNativeHost::PathToInternal(const std::string& path) {
  return HostTextToInternal(path);
}

std::string PosixNativeHost::ErrorText(int32_t number) {
  return HostTextToInternal(HostErrorText(number));
}

std::string PosixNativeHost::MessageToInternal(const std::string& message) {
  return HostTextToInternal(message);
}

uint8_t PosixNativeHost::InternalToHostChar(uint8_t c) { return zelk::InternalToHostChar(c, pair_); }

uint8_t PosixNativeHost::HostToInternalChar(uint8_t c) { return zelk::HostToInternalChar(c, pair_); }

}  // namespace zelk
