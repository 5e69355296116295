// POSIX file services of the component-file layer.
#include "host/files/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "base/task_console.h"
#include "base/waits_on_others.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/file_identity.h"
#include "host/files/posix_native_host.h"

namespace zelk {

namespace {

// Lock bytes beyond the largest component file (2^31 bytes).
constexpr off_t kOpenModeByte = off_t(1) << 40;
constexpr off_t kUpdateByte = kOpenModeByte + 1;

// One open-file-description lock request on a single byte; false with errno,
// which is EAGAIN whenever another lock keeps this one out (the system may
// say EACCES for that, which an open also says for a file it may not write).
bool SetByteLock(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EACCES) errno = EAGAIN;
  return false;
}

bool IsBusy(int error) { return error == EAGAIN; }

bool OpenForReadingOnly(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// Whether an open for writing failed only because the file may not be
// written, where an open for reading may still succeed.
bool RefusesWriting(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// A name of five characters or more ending in ".aqf", in any case.
bool HasComponentExtension(const std::string& name) {
  if (name.size() < 5) return false;
  const std::string tail = name.substr(name.size() - 4);
  return tail[0] == '.' && std::tolower(uint8_t(tail[1])) == 'a' &&
         std::tolower(uint8_t(tail[2])) == 'q' && std::tolower(uint8_t(tail[3])) == 'f';
}

// Whether a file carries the component-file type in its attributes.
bool HasComponentFileType(int folderFd, const char* name) {
  const int fd = openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char type[4] = {};
  const bool typed = fgetxattr(fd, kTypeAttribute, type, sizeof type) == 4 &&
                     std::memcmp(type, "ZKFL", 4) == 0;
  close(fd);
  return typed;
}

// The folder part of a path: everything before its last "/" (empty when it
// has none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int OpenComponentTie(const std::string& path, bool exclusive, int& fd, bool followLastLink) {
  const int noLink = followLastLink ? 0 : O_NOFOLLOW;
  // A name that comes to stand for another file between the open and the
  // lock is opened again; a rename that keeps doing so is taken as busy.
  constexpr int kMostReopens = 100;
  for (int reopen = 0; reopen < kMostReopens; ++reopen) {
    int opened = open(path.c_str(), O_RDWR | O_CLOEXEC | noLink);
    if (opened < 0 && !exclusive && RefusesWriting(errno)) {
      const int refusal = errno;
      // Without waiting for a writer when the path is a named pipe, and
      // without taking a terminal for the process's own.
      opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noLink);
      if (opened < 0) return errno == ENOENT ? ENOENT : refusal;
    }
    if (opened < 0) return errno;
    // A name that holds no file (a pipe, a device) is refused by what it
    // holds, before anything is locked or read.
    if (const int noFile = NotAFileErrorOfOpen(opened); noFile != 0) {
      close(opened);
      return noFile;
    }
    if (!SetByteLock(opened, kOpenModeByte, exclusive ? F_WRLCK : F_RDLCK)) {
      const int error = errno;
      close(opened);
      return error;
    }
    // An erase may have removed the name between the open and the lock:
    // a file no name reaches any more is not tied.
    struct stat file {}, named {};
    if (fstat(opened, &file) == 0 && stat(path.c_str(), &named) != 0) {
      const int error = errno;
      close(opened);
      return error;
    }
    if (file.st_ino == named.st_ino && file.st_dev == named.st_dev) {
      fd = opened;
      return 0;
    }
    close(opened);
  }
  return EAGAIN;
}

int LockComponentUpdate(int fd) {
  return SetByteLock(fd, kUpdateByte, OpenForReadingOnly(fd) ? F_RDLCK : F_WRLCK) ? 0 : errno;
}

int UnlockComponentUpdate(int fd) { return SetByteLock(fd, kUpdateByte, F_UNLCK) ? 0 : errno; }

bool ComponentLockBusy(int error) { return IsBusy(error); }

int ComponentWriteRefusal(int fd) {
  if (!OpenForReadingOnly(fd)) return 0;
  struct statvfs disc {};
  return fstatvfs(fd, &disc) == 0 && (disc.f_flag & ST_RDONLY) ? EROFS : EACCES;
}

bool HeldByComponentTie(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kOpenModeByte;
  probe.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

PosixHostFiles::PosixHostFiles(TaskConsole* task, HostFileTiming timing,
                               LibraryFoldersSource folders)
    : task_(task), timing_(timing), folders_(std::move(folders)) {}

bool PosixHostFiles::Pause(uint32_t milliseconds) { return PauseForOthers(task_, milliseconds); }

int PosixHostFiles::CreateFile(const std::string& path, int32_t& osError) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A name taken by something that is no file says what it is.
    osError = NameTakenError(path, errno);
    return hostfile::kError;
  }
  // Type and creator are a courtesy to tools that look for them; a file
  // system without extended attributes still holds a good file.
  fsetxattr(fd, kTypeAttribute, "ZKFL", 4, 0);
  fsetxattr(fd, kCreatorAttribute, "DIVa", 4, 0);
  close(fd);
  osError = 0;
  return hostfile::kDone;
}

int PosixHostFiles::OpenFileRead(const std::string& path, HostFileRef& ref, int32_t& osError) {
  // Without waiting for a writer when the path is a named pipe: it reads as
  // empty, which is no component file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    osError = errno;
    return errno == ENOENT ? hostfile::kNotFound : hostfile::kError;
  }
  if (const int noFile = NotAFileErrorOfOpen(fd); noFile != 0) {
    osError = noFile;
    close(fd);
    return hostfile::kError;
  }
  ref = fd;
  osError = 0;
  return hostfile::kDone;
}

int PosixHostFiles::OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                                      int32_t& osError) {
  for (int attempt = 1;; ++attempt) {
    int fd = -1;
    osError = OpenComponentTie(path, exclusive, fd);
    if (osError == 0) {
      ref = fd;
      return hostfile::kDone;
    }
    if (osError == ENOENT) return hostfile::kNotFound;
    if (!IsBusy(osError)) return hostfile::kError;
    // Every busy attempt is followed by its pause, the last one too.
    if (!Pause(timing_.openPauseMs)) {
      osError = EINTR;
      return hostfile::kInterrupted;
    }
    if (attempt >= timing_.openAttempts) return hostfile::kBusy;
  }
}

int PosixHostFiles::ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
                           int32_t& osError) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = pread(ref, at, count, off_t(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      osError = n < 0 ? errno : EIO;  // a short read is an error of its own
      return hostfile::kError;
    }
    at += n;
    position += uint64_t(n);
    count -= size_t(n);
  }
  return hostfile::kDone;
}

int PosixHostFiles::WriteAt(HostFileRef ref, uint64_t position, const void* buffer, size_t count,
                            int32_t& osError) {
  // A write past the end leaves a gap that reads as zero bytes.
  const auto* at = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = pwrite(ref, at, count, off_t(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      osError = n < 0 ? errno : EIO;
      // A shared tie of a file it could only read: the cause, not the
      // descriptor's mode.
      if (osError == EBADF && ComponentWriteRefusal(ref) != 0) osError = ComponentWriteRefusal(ref);
      return hostfile::kError;
    }
    at += n;
    position += uint64_t(n);
    count -= size_t(n);
  }
  return hostfile::kDone;
}

int PosixHostFiles::Truncate(HostFileRef ref, uint64_t length, int32_t& osError) {
  if (length > uint64_t(INT64_MAX)) {
    osError = EFBIG;
    return hostfile::kError;
  }
  while (ftruncate(ref, off_t(length)) != 0) {
    if (errno == EINTR) continue;
    osError = errno;
    return hostfile::kError;
  }
  return hostfile::kDone;
}

int PosixHostFiles::CloseFile(HostFileRef& ref, int32_t& osError) {
  const int fd = ref;
  ref = kNoFile;
  if (close(fd) != 0) {
    osError = errno;
    return hostfile::kError;
  }
  return hostfile::kDone;
}

int PosixHostFiles::LockFile(HostFileRef ref, int retries, int32_t& osError) {
  if (retries < 0) return hostfile::kBusy;
  for (int attempt = 0;; ++attempt) {
    osError = LockComponentUpdate(ref);
    if (osError == 0) return hostfile::kDone;
    if (!IsBusy(osError)) return hostfile::kError;
    if (retries == 0) return hostfile::kBusy;
    if (!Pause(timing_.lockPauseMs)) {
      osError = EINTR;
      return hostfile::kInterrupted;
    }
    if (attempt >= retries) return hostfile::kBusy;
  }
}

int PosixHostFiles::UnlockFile(HostFileRef ref, int32_t& osError) {
  osError = UnlockComponentUpdate(ref);
  return osError == 0 ? hostfile::kDone : hostfile::kError;
}

bool PosixHostFiles::SameFile(HostFileRef a, HostFileRef b) {
  struct stat first {}, second {};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int64_t PosixHostFiles::FileSize(HostFileRef ref, int32_t& osError) {
  struct stat info {};
  if (fstat(ref, &info) != 0) {
    osError = errno;
    return -1;
  }
  return int64_t(info.st_size);
}

int PosixHostFiles::DeleteFile(const std::string& path, int32_t& osError) {
  // A file tied anywhere, by another task or another process, is not
  // deleted: its holder would go on writing to a file no name reaches and
  // lose everything when it unties.  The open-mode byte, taken for writing
  // as an exclusive tie takes it, tells; it is held until the name is gone
  // so that no tie comes in between.  A file that cannot be opened (no such
  // file, no permission) is left to unlink, which says why.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0 && !SetByteLock(fd, kOpenModeByte, F_WRLCK)) {
    osError = IsBusy(errno) ? EBUSY : errno;
    close(fd);
    return hostfile::kError;
  }
  const int result = unlink(path.c_str());
  osError = result != 0 ? errno : 0;
  if (fd >= 0) close(fd);
  return result != 0 ? hostfile::kError : hostfile::kDone;
}

int PosixHostFiles::RenameFile(const std::string& oldPath, const std::string& newPath,
                               int32_t& osError) {
  if (FolderOf(oldPath) != FolderOf(newPath)) {
    osError = EIO;
    return hostfile::kError;
  }
  // Never over an existing file: a rename does not destroy another file.
  // A name taken by something that is no file says what it is.
  if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
    osError = NameTakenError(newPath, errno);
    return hostfile::kError;
  }
  return hostfile::kDone;
}

std::string PosixHostFiles::ErrorText(int32_t osError) { return HostErrorText(osError); }

LibraryFolders PosixHostFiles::Folders() const {
  static const LibraryFolders kWorkingFolder{{}, ".", ".", ".", {}};
  return folders_ ? folders_() : kWorkingFolder;
}

bool PosixHostFiles::NameToPath(const uint8_t* name, size_t length, std::string& path) {
  return WorkspaceNameToPath(name, length, Folders(), path);
}

bool PosixHostFiles::FolderPath(int64_t library, const uint8_t* text, size_t length,
                                std::string& path) {
  if (library >= 0) {
    path = LibraryToPath(library, Folders());
    return true;
  }
  if (length == 0) {
    path = ".";
    return true;
  }
  return InternalToHostText(text, length, path);
}

std::vector<std::string> PosixHostFiles::ListComponentFolder(const std::string& folder) {
  std::vector<std::string> names;
  // Closed however the listing ends: memory refused to a name leaves here.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.empty() ? "." : folder.c_str()), &closedir);
  if (listing == nullptr) return names;
  const int folderFd = dirfd(listing.get());
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (fstatat(folderFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    if (!HasComponentExtension(name) && !HasComponentFileType(folderFd, entry->d_name)) continue;
    // A four-character extension goes: "DATA.AQF" lists as "DATA".
    const bool extension = name.size() >= 5 && name[name.size() - 4] == '.';
    names.push_back(extension ? name.substr(0, name.size() - 4) : name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelk
