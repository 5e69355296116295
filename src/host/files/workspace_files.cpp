// Workspace files on POSIX: atomic whole-file saves, the header probe,
// sizes, deletion, library listings and the task's workspace stream.
#include "host/files/workspace_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/posix_native_host.h"
#include "host/files/whole_files.h"

namespace zelk {

namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr size_t kLargestWorkspaceTransfer = size_t(1) << 30;  // one read or write call
constexpr uint32_t kMatrixHeaderBytes = 20;            // tag, length, type and two shape words
constexpr uint32_t kCharacterMatrixType = 0x8000B;

bool AttributeUnsupported(int error) { return error == ENOTSUP || error == ENODATA; }

// Reads up to count bytes; the number read (short only at the end of the
// file), or -1 with errno.
int64_t ReadAll(WorkspaceFileCalls& io, int fd, uint8_t* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = io.Read(fd, buffer + done, std::min(count - done, kLargestWorkspaceTransfer));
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
// A name that holds no file (a pipe, a device, a folder) is refused by
// what it holds (-1, and `osError` says what), never read as a file of no
// bytes.
int OpenForReading(WorkspaceFileCalls& io, const std::string& path, int32_t& osError) {
  const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    osError = errno;
    return fd;
  }
  struct stat info {};
  if (io.Stat(fd, info) == 0 && !S_ISREG(info.st_mode)) {
    osError = NotAFileError(info.st_mode);
    io.Close(fd);
    return -1;
  }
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

}  // namespace

int WorkspaceFileCalls::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
int WorkspaceFileCalls::MakeTemporary(char* pathTemplate, mode_t mode) {
  return MakeFileOfTemplate(pathTemplate, mode);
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
                                  int32_t& osError, const SaveBeforeRename& beforeRename, SavePlace* place) {
  const bool newOrOwn = place != nullptr && place->newOrOwn;
  WholeFileWriter writer(named, newOrOwn ? WholeFileWriter::Place::kNewOrOwn : WholeFileWriter::Place::kReplace,
                         kNewFileMode, *this);
  if (newOrOwn) writer.MayReplace(place->own);
  if (beforeRename) writer.Watch(beforeRename);
  int error = writer.Begin();
  for (const std::span<const uint8_t>& piece : pieces)
    if (error == 0) error = writer.Write(piece);
  if (error == 0 && !MarkAsWorkspace(*this, writer.Descriptor())) writer.Fail(errno);
  error = writer.Commit();
  if (place != nullptr) {
    place->placed = writer.Placed();
    place->nameTaken = newOrOwn && error == EEXIST;
  }
  if (error == 0) return wsfile::kDone;
  osError = error;
  return wsfile::kFailed;
}

std::optional<FileIdentity> WorkspaceFileCalls::IdentityOf(const std::string& path) { return IdentityOfName(path); }

bool WorkspaceFileCalls::NameHolds(const std::string& path) {
  struct stat there {};
  return ::lstat(path.c_str(), &there) == 0;
}

bool AcceptableWorkspaceHeader(std::span<const uint8_t> header) {
  if (header.size() < 7 || header[6] < 1 || header[6] > 11) return false;
  if (header[2] == '2' && header[3] == '2') return true;
  if (header[2] == 'd' && header[3] == 'd') return false;
  return (uint32_t(header[0]) << 8 | header[1]) <= 799;
}

int WorkspaceFileCalls::ProbeWhole(const std::string& path, size_t count, uint8_t* buffer,
                                   int32_t& osError, const std::function<bool()>& stop) {
  WorkspaceFileCalls& io = *this;
  const int fd = OpenForReading(io, path, osError);
  if (fd < 0) return osError == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
  // A long read goes in slices, each followed by a look at `stop`.
  constexpr size_t kSlice = size_t(16) << 20;
  int64_t got = 0;
  int readError = 0;
  while (uint64_t(got) < count) {
    if (stop && got > 0 && stop()) {
      io.Close(fd);
      osError = EINTR;
      return wsfile::kFailed;
    }
    errno = 0;
    const int64_t part = ReadAll(io, fd, buffer + got, std::min(count - size_t(got), kSlice));
    readError = errno;
    if (part < 0) {
      got = -1;
      break;
    }
    got += part;
    if (part == 0) break;
  }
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
  errno = 0;
  const bool status = io.Stat(fd, info) == 0;
  const bool known = status && S_ISREG(info.st_mode);
  // What the name holds when it is no file says why.
  if (!known) osError = status ? NotAFileError(info.st_mode) : errno ? errno : EIO;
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
  // Closed however the listing ends: memory refused to a name leaves here.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.empty() ? "." : folder.c_str()), &closedir);
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || IsTemporaryName(name)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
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

int WorkspaceFileCalls::WriteWhole(const std::string& path, std::span<const uint8_t> bytes, int32_t& osError) {
  const int error = WriteWholeFileReplacing(path, bytes);
  if (error == 0) return wsfile::kDone;
  osError = error;
  return wsfile::kFailed;
}

int WorkspaceFileCalls::ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                                  int32_t& osError) {
  const int error = ReadWholeFile(path, limit, &bytes);
  if (error == 0) return wsfile::kDone;
  osError = error;
  return error == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
}

int SaveWorkspaceFile(WorkspaceFileCalls& io, const std::string& path,
                      std::span<const std::span<const uint8_t>> pieces, int32_t& osError,
                      const SaveBeforeRename& beforeRename, SavePlace* place) {
  return io.SaveWhole(path, pieces, osError, beforeRename, place);
}

int ProbeWorkspaceFile(WorkspaceFileCalls& io, const std::string& path, size_t count,
                       uint8_t* buffer, int32_t& osError, const std::function<bool()>& stop) {
  return io.ProbeWhole(path, count, buffer, osError, stop);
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

int WorkspaceStream::OpenForRead(const std::string& path, int32_t& osError) {
  Close(osError);
  fd_ = OpenForReading(io_, path, osError);
  if (fd_ >= 0) return wsfile::kDone;
  return osError == ENOENT ? wsfile::kNotFound : wsfile::kFailed;
}

int WorkspaceStream::Read(size_t count, uint8_t* buffer, int32_t& osError) {
  if (fd_ < 0) {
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

int WorkspaceStream::Close(int32_t& osError) {
  if (fd_ < 0) return wsfile::kDone;
  const bool closed = io_.Close(fd_) == 0;
  if (!closed) osError = errno;
  fd_ = -1;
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
