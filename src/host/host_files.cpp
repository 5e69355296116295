// POSIX file services of the component-file layer.
#include "host/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "host/host_error_text.h"
#include "host/posix_native_host.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

namespace {

// Lock bytes beyond the largest component file (2^31 bytes).
constexpr off_t kOpenModeByte = off_t(1) << 40;
constexpr off_t kUpdateByte = kOpenModeByte + 1;

// One open-file-description lock request on a single byte; false with errno.
bool SetByteLock(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool IsBusy(int error) { return error == EAGAIN || error == EACCES; }

// The folder part of a path: everything before its last "/" (empty when it
// has none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

PosixHostFiles::PosixHostFiles(TaskServices* task, HostFileTiming timing,
                               std::function<LibraryFolders()> folders)
    : task_(task), timing_(timing), folders_(std::move(folders)) {}

void PosixHostFiles::Pause(uint32_t milliseconds) {
  if (task_) {
    task_->PollInterpreter();
    task_->SleepTask(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

int PosixHostFiles::CreateFile(const std::string& path, int32_t& osError) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    osError = errno;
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
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    osError = errno;
    return errno == ENOENT ? hostfile::kNotFound : hostfile::kError;
  }
  ref = fd;
  osError = 0;
  return hostfile::kDone;
}

int PosixHostFiles::OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                                      int32_t& osError) {
  for (int attempt = 1;; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      osError = errno;
      return errno == ENOENT ? hostfile::kNotFound : hostfile::kError;
    }
    if (SetByteLock(fd, kOpenModeByte, exclusive ? F_WRLCK : F_RDLCK)) {
      ref = fd;
      osError = 0;
      return hostfile::kDone;
    }
    osError = errno;
    close(fd);
    if (!IsBusy(osError)) return hostfile::kError;
    // Every busy attempt is followed by its pause, the last one too.
    Pause(timing_.openPauseMs);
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
      return hostfile::kError;
    }
    at += n;
    position += uint64_t(n);
    count -= size_t(n);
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
    if (SetByteLock(ref, kUpdateByte, F_WRLCK)) return hostfile::kDone;
    osError = errno;
    if (!IsBusy(osError)) return hostfile::kError;
    if (retries == 0) return hostfile::kBusy;
    Pause(timing_.lockPauseMs);
    if (attempt >= retries) return hostfile::kBusy;
  }
}

int PosixHostFiles::UnlockFile(HostFileRef ref) {
  SetByteLock(ref, kUpdateByte, F_UNLCK);
  return hostfile::kDone;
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
  if (unlink(path.c_str()) != 0) {
    osError = errno;
    return hostfile::kError;
  }
  return hostfile::kDone;
}

int PosixHostFiles::RenameFile(const std::string& oldPath, const std::string& newPath,
                               int32_t& osError) {
  if (FolderOf(oldPath) != FolderOf(newPath)) {
    osError = EIO;
    return hostfile::kError;
  }
  // Never over an existing file: a rename does not destroy another file.
  if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
    osError = errno;
    return hostfile::kError;
  }
  return hostfile::kDone;
}

std::string PosixHostFiles::ErrorText(int32_t osError) { return HostErrorText(osError); }

bool PosixHostFiles::NameToPath(const uint8_t* name, size_t length, std::string& path) {
  static const LibraryFolders kWorkingFolder{{}, ".", ".", "."};
  return WorkspaceNameToPath(name, length, folders_ ? folders_() : kWorkingFolder, path);
}

}  // namespace zelk
