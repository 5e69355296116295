// Whole-file reading, and the one writer of whole files, over POSIX calls.
#include "host/files/whole_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zelk {

int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  // Without waiting: a named pipe would hold the open until a writer came;
  // opened at once, it is refused below as no regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (uint64_t(info.st_size) > limit) {
    close(fd);
    return EFBIG;
  }
  bytes->resize(size_t(info.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bytes->resize(done);
  close(fd);
  return 0;
}

int ReadFileOfSize(const std::string& path, uint64_t size, std::vector<uint8_t>* bytes) {
  const int error = ReadWholeFile(path, size, bytes);
  if (error != 0) return error;
  // A file that shrank while it was read is as short as one that was.
  if (bytes->size() != size) {
    bytes->clear();
    return EINVAL;
  }
  return 0;
}

namespace {

// The file a write replaces: a symbolic link's target, so that the link
// stays in place and the file it names gets the new contents (renaming over
// the link itself would replace it by a file of its own and leave the
// linked file behind unchanged).  A link to nothing, or any path that
// cannot be resolved, is written as it is.
std::string FileToReplace(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A temporary is owned by the process writing it through an exclusive lock
// on its open file, which the system lets go when the process ends however
// it ends; a temporary nobody holds is what a killed write left behind.
// The lock is taken after the file is made, so one that a cleaner removed
// in between is made again (it has no name any more once locked).
constexpr int kOwnedTemporaryAttempts = 8;
int MakeOwnedTemporary(WorkspaceFileCalls& io, const std::string& folder, std::string& temporary) {
  for (int attempt = 0;; ++attempt) {
    temporary = folder + "/" + std::string(kWholeFileTemporaryPrefix) + "XXXXXX";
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

// The mode a written file gets: the old file's, or the one for new files.
mode_t ModeFor(WorkspaceFileCalls& io, const std::string& path, mode_t newFileMode) {
  const int fd = io.Open(path.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return newFileMode;
  struct stat info {};
  const mode_t mode = io.Stat(fd, info) == 0 ? (info.st_mode & 07777) : newFileMode;
  io.Close(fd);
  return mode;
}

// Gives the file at `from` the name `to` unless something (a link
// included) is there already; errno EEXIST when it is.  The one step that
// looks and moves, so that a file come in between is never replaced.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot rename so: a second name made only when
  // there is none, then the first taken away.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace

WholeFileWriter::WholeFileWriter(std::string destination, Place place, mode_t newFileMode, WorkspaceFileCalls& io)
    : destination_(std::move(destination)), place_(place), newFileMode_(newFileMode), io_(io) {}

WholeFileWriter::~WholeFileWriter() { Abandon(); }

int WholeFileWriter::Keep(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return error_;
}

int WholeFileWriter::Begin() {
  if (destination_.empty()) return Keep(ENOENT);
  target_ = place_ == Place::kReplace ? FileToReplace(destination_) : destination_;
  const mode_t mode = place_ == Place::kReplace ? ModeFor(io_, target_, newFileMode_) : newFileMode_;
  fd_ = MakeOwnedTemporary(io_, FolderOf(target_), temporary_);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return Keep(error);
  }
  // An ending that cannot wait for this write removes the temporary.
  underWay_ = std::make_unique<hangup::SaveUnderWay>(temporary_);
  // The lock goes with the last descriptor of the open file: this one
  // keeps it until the temporary has its own name.
  ownership_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (io_.SetMode(fd_, mode) != 0) return Keep(errno);
  return 0;
}

std::FILE* WholeFileWriter::Stream() {
  if (stream_ != nullptr || fd_ < 0) return stream_;
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  stream_ = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
  if (stream_ == nullptr) {
    Keep(errno);
    if (copy >= 0) ::close(copy);
  }
  return stream_;
}

int WholeFileWriter::Write(const void* data, size_t count) {
  if (error_ != 0) return error_;
  if (fd_ < 0) return Keep(EBADF);
  const auto* bytes = static_cast<const uint8_t*>(data);
  constexpr size_t kLargestTransfer = size_t(1) << 30;  // one write call
  while (count > 0) {
    const ssize_t n = io_.Write(fd_, bytes, std::min(count, kLargestTransfer));
    if (n < 0 && errno == EINTR) continue;
    // A write that stores nothing is a full disc.
    if (n <= 0) return Keep(n < 0 ? errno : ENOSPC);
    bytes += n;
    count -= size_t(n);
  }
  return 0;
}

void WholeFileWriter::Fail(int error) { Keep(error); }

int WholeFileWriter::CloseStream() {
  if (stream_ == nullptr) return 0;
  std::FILE* stream = std::exchange(stream_, nullptr);
  const bool failed = std::ferror(stream) != 0;
  const int closed = std::fclose(stream);
  if (failed) return EIO;
  return closed == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int WholeFileWriter::Commit() {
  if (fd_ < 0 && error_ == 0) Keep(EBADF);
  errno = 0;
  if (const int error = CloseStream(); error != 0) Keep(error);
  if (error_ == 0 && io_.Sync(fd_) != 0) Keep(errno);
  if (fd_ >= 0 && io_.Close(fd_) != 0) Keep(errno);
  fd_ = -1;
  if (error_ == 0) {
    const bool placed = place_ == Place::kReplace ? io_.Rename(temporary_.c_str(), target_.c_str()) == 0
                                                  : RenameWithoutReplacing(temporary_, target_);
    if (!placed) {
      Keep(errno);
      if (keepWhenUnplaced_ && KeepAside()) return error_;
    }
  }
  if (error_ != 0) {
    Abandon();
    return error_;
  }
  temporary_.clear();
  underWay_.reset();
  if (ownership_ >= 0) ::close(std::exchange(ownership_, -1));
  // The rename is durable only once the folder is on disk too.
  const int folder = io_.Open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (folder < 0) return Keep(errno);
  if (io_.Sync(folder) != 0) Keep(errno);
  io_.Close(folder);
  return error_;
}

bool WholeFileWriter::KeepAside() {
  std::string kept = target_ + ".XXXXXX";
  const int fd = ::mkostemp(kept.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  if (io_.Rename(temporary_.c_str(), kept.c_str()) != 0) {
    ::unlink(kept.c_str());
    return false;
  }
  kept_ = std::move(kept);
  temporary_.clear();
  underWay_.reset();
  if (ownership_ >= 0) ::close(std::exchange(ownership_, -1));
  return true;
}

void WholeFileWriter::Abandon() {
  if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
  if (fd_ >= 0) io_.Close(std::exchange(fd_, -1));
  if (!temporary_.empty()) io_.Unlink(temporary_.c_str());
  temporary_.clear();
  underWay_.reset();
  if (ownership_ >= 0) ::close(std::exchange(ownership_, -1));
}

namespace {

int WriteWhole(const std::string& path, std::span<const uint8_t> bytes, WholeFileWriter::Place place,
               mode_t newFileMode) {
  WholeFileWriter writer(path, place, newFileMode);
  if (const int error = writer.Begin(); error != 0) return error;
  if (const int error = writer.Write(bytes); error != 0) return error;
  return writer.Commit();
}

}  // namespace

int WriteWholeFileReplacing(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode) {
  return WriteWhole(path, bytes, WholeFileWriter::Place::kReplace, newFileMode);
}

int WriteNewWholeFile(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode) {
  return WriteWhole(path, bytes, WholeFileWriter::Place::kNewOnly, newFileMode);
}

}  // namespace zelk
