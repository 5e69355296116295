// Whole-file reading, and the one writer of whole files, over POSIX calls.
#include "host/files/whole_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "host/exchange/host_error_text.h"
#include "host/files/hangup_signals.h"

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
    return NotAFileError(info.st_mode);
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

thread_local std::shared_ptr<WholeFileWatch> currentWatch;

// The most links a destination's name is followed through.
constexpr int kMostLinksFollowed = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write replaces: where a symbolic link at `path` leads, so
// that the link stays in place and the file it names gets the new contents
// (renaming over the link itself would replace it by a file of its own and
// leave the linked file behind unchanged).  A link to nothing leads to the
// name the file is made under.  0, or ELOOP for links that lead round.
int FileToReplace(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < kMostLinksFollowed; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    std::string leads(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), leads.data(), leads.size());
    if (length < 0) return errno;
    leads.resize(size_t(length));
    target = leads.starts_with('/') ? leads : FolderOf(target) + "/" + leads;
  }
  return ELOOP;
}

// Six characters of a name's own, from the system's random source.
std::string OwnCharacters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t random[6] = {};
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  std::string own;
  for (const uint8_t r : random) own += kLetters[r % (sizeof kLetters - 1)];
  return own;
}

constexpr size_t kOwnCharacters = 6, kMarkDigits = 16;

// A temporary is owned by the process writing it through an exclusive lock
// on its open file, which the system lets go when the process ends however
// it ends; a temporary nobody holds is what a killed write left behind.
// It is made under a name without its mark, locked, and only then given
// the name with the mark (made from its inode): a cleaner takes only
// files with a true mark, so it never meets one its writer has not locked
// yet, and an ending between the two steps leaves a file nothing takes.
int MakeOwnedTemporary(WorkspaceFileCalls& io, const std::string& folder, mode_t mode, std::string& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string made = folder + "/" + std::string(kWholeFileTemporaryPrefix) + "XXXXXX";
    const int fd = io.MakeTemporary(made.data(), mode);
    if (fd < 0) return -1;
    struct stat info {};
    // Nobody else locks a file without its mark: the lock is had at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0) {
      const int error = errno;
      io.Unlink(made.c_str());
      io.Close(fd);
      errno = error;
      return -1;
    }
    const std::string own = made.substr(made.size() - kOwnCharacters);
    temporary = made + "." + TemporaryMark(uint64_t(info.st_ino), own);
    if (RenameWithoutReplacing(made, temporary)) return fd;
    const int error = errno;
    io.Unlink(made.c_str());
    io.Close(fd);
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// Whether a rename refused with EPERM was refused by a sticky folder: the
// file there is another's, and so is the folder.
bool RefusedByStickyFolder(const std::string& target) {
  struct stat file {}, folder {};
  if (::lstat(target.c_str(), &file) != 0 || ::stat(FolderOf(target).c_str(), &folder) != 0) return false;
  const uid_t self = ::geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && file.st_uid != self && folder.st_uid != self;
}

}  // namespace

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot rename so: a second name made only when
  // there is none, then the first taken away.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

std::string TemporaryMark(uint64_t inode, std::string_view own) {
  // FNV-1a over a word of its own, the inode and the characters.
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (const char c : std::string_view("zelk-whole-file")) mix(uint8_t(c));
  for (int shift = 0; shift < 64; shift += 8) mix(uint8_t(inode >> shift));
  for (const char c : own) mix(uint8_t(c));
  char digits[kMarkDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

bool IsTemporaryName(std::string_view name) {
  const size_t prefix = kWholeFileTemporaryPrefix.size();
  if (name.size() != prefix + kOwnCharacters + 1 + kMarkDigits || !name.starts_with(kWholeFileTemporaryPrefix) ||
      name[prefix + kOwnCharacters] != '.')
    return false;
  for (const char c : name.substr(prefix + kOwnCharacters + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool IsOwnTemporary(std::string_view name, uint64_t inode) {
  if (!IsTemporaryName(name)) return false;
  const size_t prefix = kWholeFileTemporaryPrefix.size();
  return name.substr(prefix + kOwnCharacters + 1) == TemporaryMark(inode, name.substr(prefix, kOwnCharacters));
}

int MakeFileOfTemplate(char* pathTemplate, mode_t mode) {
  const size_t length = std::strlen(pathTemplate);
  if (length < kOwnCharacters || std::string_view(pathTemplate + length - kOwnCharacters) != "XXXXXX") {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string own = OwnCharacters();
    std::memcpy(pathTemplate + length - kOwnCharacters, own.data(), kOwnCharacters);
    const int fd = ::open(pathTemplate, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int RemoveStaleTemporaries(const std::string& folder) {
  const std::string where = folder.empty() ? "." : folder;
  // Closed however the listing ends: memory refused to a path leaves here.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(where.c_str()), &closedir);
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    const std::string path = where + "/" + std::string(name);
    // Opened without following a link or waiting on a pipe: only a
    // regular file of that name is a temporary.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // This user's, made by a writer (its mark is its own), and locked by
    // nobody: no running write owns it.  The name must still be this file
    // when it is removed.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        IsOwnTemporary(name, uint64_t(held.st_ino)) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

WholeFileWatchScope::WholeFileWatchScope(std::shared_ptr<WholeFileWatch> watch)
    : previous_(std::exchange(currentWatch, std::move(watch))) {}

WholeFileWatchScope::~WholeFileWatchScope() { currentWatch = std::move(previous_); }

WholeFileWriter::WholeFileWriter(std::string destination, Place place, mode_t newFileMode, WorkspaceFileCalls& io)
    : destination_(std::move(destination)), place_(place), newFileMode_(newFileMode), io_(io) {}

WholeFileWriter::~WholeFileWriter() {
  Abandon();
  if (keptOpen_ >= 0) io_.Close(std::exchange(keptOpen_, -1));
}

int WholeFileWriter::Keep(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return error_;
}

void WholeFileWriter::ExpectContent(std::string_view signature, size_t at) {
  signature_ = signature;
  signatureAt_ = at;
  expectsContent_ = true;
}

int WholeFileWriter::Begin() {
  if (destination_.empty()) return Keep(ENOENT);
  // A name only a temporary of a writer carries is never a destination:
  // a cleaner would take the file for a temporary left behind.
  if (IsTemporaryName(NameOf(destination_))) return Keep(EINVAL);
  if (place_ == Place::kReplace) {
    if (const int error = FileToReplace(destination_, target_); error != 0) return Keep(error);
  } else {
    target_ = destination_;
  }
  // What is there now: a file whose permissions the new one takes, or no
  // regular file at all, which is never replaced.
  struct stat old {};
  const bool replacing = place_ == Place::kReplace && ::stat(target_.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) return Keep(NotAFileError(old.st_mode));
  const std::string folder = FolderOf(target_);
  // What killed writers left here goes first.
  RemoveStaleTemporaries(folder);
  fd_ = MakeOwnedTemporary(io_, folder, replacing ? mode_t(0600) : newFileMode_, temporary_);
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
  if (replacing) {
    // The old file's group where the writer may give it, then its
    // permissions exactly (the set-id bits after the group, which a change
    // of group would clear).
    struct stat made {};
    if (::fstat(fd_, &made) == 0 && made.st_gid != old.st_gid) (void)::fchown(fd_, uid_t(-1), old.st_gid);
    if (io_.SetMode(fd_, old.st_mode & 07777) != 0) return Keep(errno);
  }
  if (!watch_ && currentWatch && currentWatch->Watches(target_)) watch_ = currentWatch;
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

int WholeFileWriter::Finish() {
  if (fd_ < 0 && error_ == 0) Keep(EBADF);
  errno = 0;
  if (const int error = CloseStream(); error != 0) Keep(error);
  if (error_ == 0) FollowTemporaryName();
  if (error_ == 0 && expectsContent_) {
    // What a library or a helper wrote is the format asked for, or nothing
    // is replaced by it.
    struct stat written {};
    std::string found(signature_.size(), '\0');
    if (::fstat(fd_, &written) == 0 && written.st_size == 0)
      Keep(own_error::kNothingWritten);
    else if (::pread(fd_, found.data(), found.size(), off_t(signatureAt_)) != ssize_t(found.size()) ||
             found != signature_)
      Keep(own_error::kNotTheFormatAsked);
  }
  if (error_ == 0 && io_.Sync(fd_) != 0) Keep(errno);
  return error_;
}

void WholeFileWriter::FollowTemporaryName() {
  // A helper handed the temporary's name may have put a file of its own
  // there: what the name holds is what takes the destination's name, so
  // it is what is checked, noted and flushed.
  struct stat open {}, named {};
  if (::lstat(temporary_.c_str(), &named) != 0) {
    Keep(errno);
    return;
  }
  if (::fstat(fd_, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino) return;
  if (!S_ISREG(named.st_mode)) {
    Keep(NotAFileError(named.st_mode));
    return;
  }
  const int again = ::open(temporary_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (again < 0) {
    Keep(errno);
    return;
  }
  io_.Close(std::exchange(fd_, again));
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (ownership_ >= 0) ::close(ownership_);
  ownership_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

int WholeFileWriter::TakeName() {
  if (error_ == 0 && keepOpen_) {
    // The descriptor goes on; the lock a cleaner looks for does not.
    keptOpen_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (keptOpen_ < 0) Keep(errno);
  }
  // Told before the name is taken, so that no ending leaves the file
  // placed and unnoted.
  bool noted = false;
  if (error_ == 0 && watch_) {
    hangup::HoldForTest(hangup::kHoldWatching);
    if (const int refused = watch_->BeforePlacing(target_, fd_); refused != 0) Keep(refused);
    else noted = true;
  }
  const std::optional<FileIdentity> finished = fd_ >= 0 ? IdentityOfOpenFile(fd_) : std::nullopt;
  if (fd_ >= 0 && io_.Close(fd_) != 0) Keep(errno);
  fd_ = -1;
  bool unplaced = false;
  if (error_ == 0) {
    if (hangup::PendingSignal() != 0) hangup::HoldForTest(hangup::kHoldNaming);
    const bool placed = place_ == Place::kReplace  ? io_.Rename(temporary_.c_str(), target_.c_str()) == 0
                        : place_ == Place::kNewOnly ? RenameWithoutReplacing(temporary_, target_)
                                                    : PlaceNewOrOwn();
    if (!placed) {
      Keep(errno == EPERM && RefusedByStickyFolder(target_) ? own_error::kOwnerOnlyFolder : errno);
      unplaced = true;
    }
  }
  if (error_ != 0) {
    if (noted) watch_->NotPlaced(target_);
    if (keptOpen_ >= 0) io_.Close(std::exchange(keptOpen_, -1));
    if (unplaced && keepWhenUnplaced_ && KeepAside()) return error_;
    Abandon();
    return error_;
  }
  placed_ = finished;
  temporary_.clear();
  underWay_.reset();
  if (ownership_ >= 0) {
    if (keptOpen_ >= 0) ::flock(ownership_, LOCK_UN);
    ::close(std::exchange(ownership_, -1));
  }
  return 0;
}

bool WholeFileWriter::PlaceNewOrOwn() {
  if (own_.empty()) return RenameWithoutReplacing(temporary_, target_);
  // A name nothing holds is taken without a turn: the rename never
  // replaces what another writer puts there first.
  if (RenameWithoutReplacing(temporary_, target_)) return true;
  if (errno != EEXIST) return false;
  // The writers that may replace a file here take turns: the look at what
  // the name holds and the rename are one step for them.  A turn that does
  // not come (a writer stopped while it held it) leaves only the names
  // nothing holds.  An ending waits for it a moment only, from whenever it
  // came: its saves go to free names.
  const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool turn = false;
  if (folder >= 0) {
    constexpr int kTurnLooks = 500;        // ten milliseconds apart: five seconds
    constexpr int kEndingTurnLooks = 25;   // a quarter of a second
    int endingLooks = -1;
    for (int look = 0; look < kTurnLooks && !(turn = ::flock(folder, LOCK_EX | LOCK_NB) == 0); ++look) {
      if (endingLooks < 0 && hangup::PendingSignal() != 0) endingLooks = 0;
      if (endingLooks >= 0 && ++endingLooks > kEndingTurnLooks) break;
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  bool placed = false;
  int error = 0;
  struct stat there {};
  if (!turn || ::lstat(target_.c_str(), &there) != 0) {
    placed = RenameWithoutReplacing(temporary_, target_);
    error = errno;
  } else if (const std::optional<FileIdentity> found = IdentityOfName(target_);
             found && std::find(own_.begin(), own_.end(), *found) != own_.end()) {
    placed = io_.Rename(temporary_.c_str(), target_.c_str()) == 0;
    error = errno;
  } else {
    error = EEXIST;
  }
  if (folder >= 0) ::close(folder);
  errno = error;
  return placed;
}

int WholeFileWriter::SyncFolder() {
  const int folder = io_.Open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (folder < 0) return Keep(errno);
  if (io_.Sync(folder) != 0) Keep(errno);
  io_.Close(folder);
  return error_;
}

int WholeFileWriter::Commit() {
  if (Finish() != 0) {
    Abandon();
    return error_;
  }
  if (TakeName() != 0) return error_;
  // The rename is durable only once the folder is on disk too.
  return SyncFolder();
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

// A second name for the file at `path` (a hard link), a temporary's beside
// it, marked as the file's own so that a cleaner takes it once it is left
// over: the name, or empty when none can be made.
std::string SecondName(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string own = OwnCharacters();
    const std::string second = FolderOf(path) + "/" + std::string(kWholeFileTemporaryPrefix) + own + "." +
                               TemporaryMark(uint64_t(info.st_ino), own);
    if (::link(path.c_str(), second.c_str()) == 0) return second;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

int CommitTogether(std::span<WholeFileWriter* const> writers, std::span<const std::string> removed) {
  // Every file written in full first: a full disc changes nothing.
  int error = 0;
  for (WholeFileWriter* writer : writers)
    if (error == 0) error = writer->Finish();
  if (error != 0) {
    for (WholeFileWriter* writer : writers) writer->Abandon();
    return error;
  }
  // Each file replaced keeps a second name until all have changed, so that
  // a later failure puts it back (a file system without second names
  // changes without one).
  std::vector<std::pair<std::string, std::string>> kept;  // target, second name
  for (WholeFileWriter* writer : writers)
    if (std::string second = SecondName(writer->Target()); !second.empty())
      kept.emplace_back(writer->Target(), std::move(second));
  size_t placed = 0;
  for (; placed < writers.size(); ++placed)
    if ((error = writers[placed]->TakeName()) != 0) break;
  if (error == 0)
    for (const std::string& path : removed) {
      if (::unlink(path.c_str()) == 0) {
        if (currentWatch && currentWatch->Watches(path)) currentWatch->Removed(path);
      } else if (errno != ENOENT) {
        error = errno;
        break;
      }
    }
  if (error != 0) {
    for (size_t i = 0; i < writers.size(); ++i) {
      WholeFileWriter& writer = *writers[i];
      if (i >= placed) {
        writer.Abandon();
        continue;
      }
      const auto old = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == writer.Target(); });
      if (old != kept.end()) ::rename(old->second.c_str(), writer.Target().c_str());
      else ::unlink(writer.Target().c_str());
      if (writer.watch_) writer.watch_->NotPlaced(writer.Target());
    }
  }
  for (const auto& k : kept) ::unlink(k.second.c_str());
  if (error != 0) return error;
  for (WholeFileWriter* writer : writers)
    if (const int synced = writer->SyncFolder(); synced != 0 && error == 0) error = synced;
  return error;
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
