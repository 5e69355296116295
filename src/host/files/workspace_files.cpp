// Workspace files on POSIX: atomic whole-file saves, the header probe,
// sizes, deletion, library listings and the task's workspace stream.
#include "host/files/workspace_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/posix_native_host.h"

namespace zelk {

namespace {

// The file a save replaces: a symbolic link's target, so that the link
// stays in place and the file it names gets the new contents (renaming over
// the link itself would replace it by a file of its own and leave the
// linked file behind unchanged).  A link to nothing, or any path that
// cannot be resolved, is saved as it is.
std::string FileToReplace(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// A temporary of a save: hidden, in the folder of the file it replaces (a
// rename never crosses file systems), short enough for any folder.
constexpr char kTemporaryName[] = "/.zelk-save-XXXXXX";
// What the name of every such temporary begins with, once mkstemp has
// replaced the X's.
constexpr std::string_view kTemporaryPrefix(kTemporaryName + 1, sizeof kTemporaryName - 8);
constexpr mode_t kNewFileMode = 0644;
constexpr size_t kLargestTransfer = size_t(1) << 30;  // one read or write call
constexpr uint32_t kMatrixHeaderBytes = 20;            // tag, length, type and two shape words
constexpr uint32_t kCharacterMatrixType = 0x8000B;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool AttributeUnsupported(int error) { return error == ENOTSUP || error == ENODATA; }

// Writes every byte, going on after short writes and interruptions.
bool WriteAll(WorkspaceFileCalls& io, int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t n = io.Write(fd, data, std::min(count, kLargestTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    count -= size_t(n);
  }
  return true;
}

// Reads up to count bytes; the number read (short only at the end of the
// file), or -1 with errno.
int64_t ReadAll(WorkspaceFileCalls& io, int fd, uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = io.Read(fd, buffer + done, std::min(count - done, kLargestTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

// Opens without waiting: a named pipe with no writer would hold the open
// (and the session) until one came; it opens at once and reads as empty,
// which is no workspace.  The flag changes nothing for a regular file.
int OpenForReading(WorkspaceFileCalls& io, const std::string& path, int32_t& osError) {
  const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) osError = errno;
  return fd;
}

// The attributes that mark a saved workspace; a file system without
// extended attributes keeps none, which is no failure.
bool MarkAsWorkspace(WorkspaceFileCalls& io, int fd) {
  if (io.SetAttribute(fd, kTypeAttribute, kWorkspaceFileType, 4) != 0 &&
      !AttributeUnsupported(errno))
    return false;
  if (io.SetAttribute(fd, kCreatorAttribute, kWorkspaceCreator, 4) != 0 &&
      !AttributeUnsupported(errno))
    return false;
  return true;
}

// A temporary is owned by the process writing it through an exclusive lock
// on its open file, which the system lets go when the process ends however
// it ends; a temporary nobody holds is what a killed save left behind.
// The lock is taken after the file is made, so one that a cleaner removed
// in between is made again (it has no name any more once locked).
constexpr int kOwnedTemporaryAttempts = 8;
int MakeOwnedTemporary(WorkspaceFileCalls& io, const std::string& folder, std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    temporary = folder + kTemporaryName;
    const int fd = io.MakeTemporary(temporary.data());
    if (fd < 0) return fd;
    struct stat info {};
    // A file system without locks keeps the temporary unowned: a cleaner
    // cannot lock it either, and so leaves it alone.
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink > 0 ||
        attempt + 1 == kOwnedTemporaryAttempts)
      return fd;
    io.Close(fd);
  }
}

// The mode a saved file gets: the old file's, or the usual one.
mode_t ModeFor(WorkspaceFileCalls& io, const std::string& path) {
  const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return kNewFileMode;
  struct stat info {};
  const mode_t mode = io.Stat(fd, info) == 0 ? (info.st_mode & 07777) : kNewFileMode;
  io.Close(fd);
  return mode;
}

}  // namespace

int WorkspaceFileCalls::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
int WorkspaceFileCalls::MakeTemporary(char* pathTemplate) {
  return ::mkostemp(pathTemplate, O_CLOEXEC);
}
ssize_t WorkspaceFileCalls::Read(int fd, void* buffer, size_t count) {
  return ::read(fd, buffer, count);
}
ssize_t WorkspaceFileCalls::Write(int fd, const void* data, size_t count) {
  return ::write(fd, data, count);
}
int WorkspaceFileCalls::Stat(int fd, struct stat& info) { return ::fstat(fd, &info); }
int WorkspaceFileCalls::SetMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int WorkspaceFileCalls::SetAttribute(int fd, const char* name, const void* value, size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}
int WorkspaceFileCalls::Sync(int fd) { return ::fsync(fd); }
int WorkspaceFileCalls::Close(int fd) { return ::close(fd); }
int WorkspaceFileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }
int WorkspaceFileCalls::Unlink(const char* path) { return ::unlink(path); }

WorkspaceFileCalls& PosixWorkspaceFileCalls() {
  static WorkspaceFileCalls calls;  // holds no state
  return calls;
}

int WorkspaceFileCalls::SaveWhole(const std::string& named,
                                  std::span<const std::span<const uint8_t>> pieces,
                                  int32_t& osError, const SaveBeforeRename& beforeRename) {
  WorkspaceFileCalls& io = *this;
  const std::string path = FileToReplace(named);
  const std::string folder = FolderOf(path);
  std::string temporary;
  const mode_t mode = ModeFor(io, path);
  const int fd = MakeOwnedTemporary(io, folder, temporary);
  if (fd < 0) {
    osError = errno;
    return wsfile::kFailed;
  }
  // An ending that cannot wait for this save removes the temporary.
  const hangup::SaveUnderWay underWay(temporary);
  // The lock goes with the last descriptor of the open file: this one
  // keeps it until the temporary has its own name.
  const int ownership = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  bool written = io.SetMode(fd, mode) == 0;
  for (const std::span<const uint8_t>& piece : pieces)
    written = written && WriteAll(io, fd, piece.data(), piece.size());
  written = written && MarkAsWorkspace(io, fd) && io.Sync(fd) == 0;
  if (!written) osError = errno;
  if (io.Close(fd) != 0 && written) {
    written = false;
    osError = errno;
  }
  if (written && beforeRename) {
    if (const int refused = beforeRename(temporary, path); refused != 0) {
      written = false;
      osError = refused;
    }
  }
  if (written && io.Rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    osError = errno;
  }
  if (!written) io.Unlink(temporary.c_str());
  if (ownership >= 0) ::close(ownership);
  if (!written) return wsfile::kFailed;
  // The rename is durable only once the folder is on disk too.
  const int folderFd = io.Open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (folderFd < 0) {
    osError = errno;
    return wsfile::kFailed;
  }
  const bool synced = io.Sync(folderFd) == 0;
  if (!synced) osError = errno;
  io.Close(folderFd);
  return synced ? wsfile::kDone : wsfile::kFailed;
}

bool AcceptableWorkspaceHeader(std::span<const uint8_t> header) {
  if (header.size() < 7 || header[6] < 1 || header[6] > 11) return false;
  if (header[2] == '2' && header[3] == '2') return true;
  if (header[2] == 'd' && header[3] == 'd') return false;
  return (uint32_t(header[0]) << 8 | header[1]) <= 799;
}

int WorkspaceFileCalls::ProbeWhole(const std::string& path, size_t count, uint8_t* buffer,
                                   int32_t& osError) {
  WorkspaceFileCalls& io = *this;
  const int fd = OpenForReading(io, path, osError);
  if (fd < 0) return osError == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
  errno = 0;
  const int64_t got = ReadAll(io, fd, buffer, count);
  const int readError = errno;
  io.Close(fd);
  if (got < 0) {
    osError = readError;
    return wsfile::kFailed;
  }
  if (uint64_t(got) < count) return wsfile::kNotWorkspace;
  return AcceptableWorkspaceHeader({buffer, count}) ? wsfile::kDone : wsfile::kNotWorkspace;
}

int64_t WorkspaceFileCalls::WholeSize(const std::string& path, int32_t& osError) {
  WorkspaceFileCalls& io = *this;
  const int fd = OpenForReading(io, path, osError);
  if (fd < 0) return -1;
  struct stat info {};
  const bool known = io.Stat(fd, info) == 0 && S_ISREG(info.st_mode);
  if (!known) osError = errno ? errno : EISDIR;
  io.Close(fd);
  return known ? int64_t(info.st_size) : -1;
}

int WorkspaceFileCalls::DeleteWhole(const std::string& path, int32_t& osError) {
  if (Unlink(path.c_str()) == 0) return wsfile::kDone;
  osError = errno;
  return osError == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
}

std::vector<std::string> FolderEntryNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.starts_with(kTemporaryPrefix)) continue;
    names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

int RemoveStaleTemporaries(const std::string& folder) {
  const std::string where = folder.empty() ? "." : folder;
  DIR* listing = opendir(where.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + 6) continue;
    const std::string path = where + "/" + std::string(name);
    // Opened without following a link or waiting on a pipe: only a
    // regular file of that name is a temporary.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Locked by nobody: no running save owns it.  The name must still be
    // this file when it is removed.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  closedir(listing);
  return removed;
}

std::vector<std::string> WorkspaceFileCalls::WorkspaceNames(const std::string& folder,
                                                           char firstLetter) {
  WorkspaceFileCalls& io = *this;
  std::vector<std::string> names;
  const std::string where = folder.empty() ? "." : folder;
  for (const std::string& name : FolderEntryNames(where)) {
    if (firstLetter != 0 && name[0] != firstLetter) continue;
    const std::string path = where + "/" + name;
    int32_t osError = 0;
    const int fd = OpenForReading(io, path, osError);
    if (fd < 0) continue;
    struct stat info {};
    bool workspace = false;
    if (io.Stat(fd, info) == 0 && S_ISREG(info.st_mode)) {
      char type[4] = {};
      const ssize_t n = fgetxattr(fd, kTypeAttribute, type, sizeof type);
      if (n == 4) {
        workspace = std::memcmp(type, kWorkspaceFileType, 4) == 0 ||
                    std::memcmp(type, kOlderWorkspaceFileType, 4) == 0;
      } else {
        uint8_t header[kWorkspaceProbeBytes];
        workspace = ReadAll(io, fd, header, sizeof header) == int64_t(sizeof header) &&
                    AcceptableWorkspaceHeader(header);
      }
    }
    io.Close(fd);
    if (workspace) names.push_back(name);
  }
  return names;
}

int WorkspaceFileCalls::FolderMatrix(const std::string& folder, uint8_t* destination,
                                     int64_t room) {
  return ListWorkspaceFolder(folder, destination, room);
}

std::string WorkspaceFileCalls::ErrorText(int32_t osError) { return HostErrorText(osError); }

int SaveWorkspaceFile(WorkspaceFileCalls& io, const std::string& path,
                      std::span<const std::span<const uint8_t>> pieces, int32_t& osError,
                      const SaveBeforeRename& beforeRename) {
  return io.SaveWhole(path, pieces, osError, beforeRename);
}

int ProbeWorkspaceFile(WorkspaceFileCalls& io, const std::string& path, size_t count,
                       uint8_t* buffer, int32_t& osError) {
  return io.ProbeWhole(path, count, buffer, osError);
}

int64_t WorkspaceFileSize(WorkspaceFileCalls& io, const std::string& path, int32_t& osError) {
  return io.WholeSize(path, osError);
}

int DeleteWorkspaceFile(WorkspaceFileCalls& io, const std::string& path, int32_t& osError) {
  return io.DeleteWhole(path, osError);
}

std::vector<std::string> ListWorkspaceNames(WorkspaceFileCalls& io, const std::string& folder,
                                            char firstLetter) {
  return io.WorkspaceNames(folder, firstLetter);
}

int ListWorkspaceFolder(const std::string& folder, uint8_t* destination, int64_t room) {
  // The names are gathered in half the room, each with a NUL after it, and
  // at least a kilobyte of that half stays spare after every name; the
  // matrix must fit the same half.
  constexpr int64_t kSpare = 1024;
  const int64_t half = room / 2;
  if (half < kSpare) return xarray::kWsFull;
  std::vector<std::string> names;
  int64_t gathered = 0;
  uint64_t columns = 0;
  for (const std::string& name : FolderEntryNames(folder)) {
    gathered += int64_t(name.size()) + 1;
    if (half - gathered < kSpare) return xarray::kWsFull;
    names.push_back(HostTextToInternal(name));
    columns = std::max<uint64_t>(columns, names.back().size());
  }
  const uint64_t cells = uint64_t(names.size()) * columns;
  if (cells > uint64_t(half)) return xarray::kWsFull;
  const uint32_t words[5] = {0, uint32_t(kMatrixHeaderBytes + (cells + 3) / 4 * 4),
                             kCharacterMatrixType, uint32_t(names.size()), uint32_t(columns)};
  std::memcpy(destination, words, sizeof words);
  uint8_t* row = destination + kMatrixHeaderBytes;
  for (const std::string& name : names) {
    std::memcpy(row, name.data(), name.size());
    std::memset(row + name.size(), ' ', size_t(columns - name.size()));
    row += columns;
  }
  return xarray::kOk;
}

std::string ListLibraryText(const std::vector<std::string>& names, int width) {
  constexpr int kColumn = 12;
  std::string text;
  int column = 0;
  for (const std::string& name : names) {
    if (column > width - kColumn) {
      text += '\n';
      column = 0;
    }
    text += name;
    const int length = int(name.size());
    if (length >= kColumn) {
      text += ' ';
      column += length + 1;
    } else {
      text.append(size_t(kColumn - length), ' ');
      column += kColumn;
    }
  }
  text += '\n';
  return text;
}

WorkspaceStream::~WorkspaceStream() {
  int32_t ignored = 0;
  Close(ignored);
}

int WorkspaceStream::OpenForWrite(const std::string& path, int32_t& osError) {
  Close(osError);
  fd_ = io_.Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kNewFileMode);
  if (fd_ < 0) {
    osError = errno;
    return wsfile::kFailed;
  }
  writing_ = true;
  return wsfile::kDone;
}

int WorkspaceStream::OpenForRead(const std::string& path, int32_t& osError) {
  Close(osError);
  fd_ = OpenForReading(io_, path, osError);
  writing_ = false;
  if (fd_ >= 0) return wsfile::kDone;
  return osError == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
}

int WorkspaceStream::Read(size_t count, uint8_t* buffer, int32_t& osError) {
  if (fd_ < 0 || writing_) {
    osError = EBADF;
    return wsfile::kFailed;
  }
  const int64_t got = ReadAll(io_, fd_, buffer, count);
  if (got < 0) {
    osError = errno;
    return wsfile::kFailed;
  }
  return uint64_t(got) == count ? wsfile::kDone : wsfile::kEndOfData;
}

int WorkspaceStream::Write(size_t count, const uint8_t* data, int32_t& osError) {
  if (fd_ < 0 || !writing_) {
    osError = EBADF;
    return wsfile::kFailed;
  }
  if (WriteAll(io_, fd_, data, count)) return wsfile::kDone;
  osError = errno;
  return wsfile::kFailed;
}

int WorkspaceStream::Close(int32_t& osError) {
  if (fd_ < 0) return wsfile::kDone;
  bool closed = !writing_ || io_.Sync(fd_) == 0;
  if (!closed) osError = errno;
  if (io_.Close(fd_) != 0 && closed) {
    closed = false;
    osError = errno;
  }
  fd_ = -1;
  writing_ = false;
  return closed ? wsfile::kDone : wsfile::kFailed;
}

int SeekStream(std::FILE* stream, int32_t high, int32_t low, int origin) {
  if (stream == nullptr || high != 0 || low < 0) return -1;
  return fseeko(stream, off_t(low), origin) == 0 ? 0 : -1;
}

int TellStream(std::FILE* stream, int32_t& high, int32_t& low) {
  if (stream == nullptr) return -1;
  const off_t at = ftello(stream);
  if (at < 0 || at > off_t(INT32_MAX)) return -1;
  high = 0;
  low = int32_t(at);
  return 0;
}

}  // namespace zelk
