// The native-file services a remote task gives its server's interpreter on
// this machine: streams and workspace files (2025 to 2039) and native files
// and component ties (2040 to 2051), each confined to the folders the task's
// gate allows and to the descriptors and streams the server opened here.
// A file the session did not make here is the user's: it is replaced,
// written into, renamed, retyped or deleted only as the gate allows (the
// user's setting, or his answer), and a file named CONTINUE never; a
// refusal is the system's "Permission denied".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/apl_task_remote_internal.h"
#include "base/error_codes.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_files.h"
#include "host/files/link_file_services.h"
#include "host/files/native_host.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/files/workspace_files.h"
#include "link/link_file_locks.h"

namespace zelk {
namespace {

using remote_task::kNonceError;
constexpr size_t kTypeCreatorBlock = 20;
constexpr size_t kLockTextRoom = 256;
// The permission bits a server may give a file it creates: never set-id or
// sticky bits, nor the bits that make it a program (nothing a server
// session leaves here is run by opening it).
constexpr uint32_t kPermissionBits = 0666;

// Workspace names as a character matrix exchange array in `buffer`, one
// row a name, blank-padded: 0, or 4 when they do not fit.
int NameMatrix(const std::vector<std::string>& names, std::vector<uint8_t>& buffer) {
  constexpr uint64_t kMatrixHeader = 20;
  uint64_t columns = 0;
  std::vector<std::string> internal;
  for (const std::string& name : names) {
    internal.push_back(HostTextToInternal(name));
    columns = std::max<uint64_t>(columns, internal.back().size());
  }
  const uint64_t cells = uint64_t(internal.size()) * columns;
  const uint64_t length = kMatrixHeader + (cells + 3) / 4 * 4;
  if (length > buffer.size()) return xarray::kWsFull;
  std::fill(buffer.begin(), buffer.begin() + int64_t(length), uint8_t(0));
  const uint32_t words[5] = {0, uint32_t(length), xarray::kCharacterMatrixType, uint32_t(internal.size()),
                             uint32_t(columns)};
  std::memcpy(buffer.data(), words, sizeof words);
  uint8_t* row = buffer.data() + kMatrixHeader;
  for (const std::string& name : internal) {
    std::memcpy(row, name.data(), name.size());
    std::memset(row + name.size(), ' ', size_t(columns - name.size()));
    row += columns;
  }
  return xarray::kOk;
}

// A stream for reading a confined path, opened without following a link
// at its end: the path was checked where it lies, and a link put there
// since would lead elsewhere.
std::FILE* OpenReadStream(const std::string& path) {
  const int d = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (d < 0) return nullptr;
  std::FILE* stream = fdopen(d, "rb");
  if (stream == nullptr) close(d);
  return stream;
}

// Why the name `path` holds nothing the session may make, empty, write or
// give a file's name to: what it holds instead (a folder, a named pipe, a
// device, a socket), as a session of this machine is told; 0 where nothing
// or a regular file is.  Asked before the gate, which would otherwise ask
// the user about the name, or refuse it as his, for want of the reason.
int NoFileAt(const std::string& path) {
  struct stat there {};
  if (lstat(path.c_str(), &there) != 0 || S_ISLNK(there.st_mode)) return 0;
  return NotAFileError(there.st_mode);
}

}  // namespace

bool APLTaskRemote::MayWriteThrough(int descriptor) {
  const auto unasked = unaskedWrites_.find(descriptor);
  if (unasked == unaskedWrites_.end()) return true;
  if (!gate_.MayChange(unasked->second, FileChange::kWrite) || !gate_.MayChangeOpen(unasked->second, descriptor))
    return false;
  unaskedWrites_.erase(unasked);
  return true;
}

void APLTaskRemote::ReleaseOperationLocks() {
  for (const int fd : operationLocks_) UnlockComponentUpdate(fd);
  operationLocks_.clear();
}

bool APLTaskRemote::MayHoldThrough(int descriptor) {
  const auto unasked = unaskedHolds_.find(descriptor);
  if (unasked == unaskedHolds_.end()) return true;
  // A tie that may already write the file may hold it too.
  if (unaskedWrites_.count(descriptor) != 0 &&
      (!gate_.MayChange(unasked->second, FileChange::kHold) || !gate_.MayChangeOpen(unasked->second, descriptor)))
    return false;
  unaskedHolds_.erase(unasked);
  return true;
}

int32_t APLTaskRemote::ChangeRefusedError() const {
  switch (gate_.LastChangeRefusal()) {
    case ChangeRefusal::kUserFiles: return kRefusedBySetting;
    case ChangeRefusal::kUserAnswer: return kRefusedByUser;
    case ChangeRefusal::kStartUpPlace: return kRefusedStartUpPlace;
    case ChangeRefusal::kProgram: return kRefusedProgram;
    case ChangeRefusal::kOtherNames: return kRefusedOtherNames;
    default: return EACCES;
  }
}

std::string APLTaskRemote::WorkspacePath(const char* name) const {
  if (name == nullptr || *name == 0) return {};
  std::string path = name;
  // "~/" begins a path in the home folder.
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == 0) return {};
    path = std::string(home) + path.substr(1);
  }
  return ConfinedPath(path);
}

int APLTaskRemote::MakeForSession(const std::string& path, uint32_t permissions, bool checkTies, int32_t& error) {
  // A file there already: opened as it is (without waiting on a pipe, and
  // never through a link put there since), noted, and only then emptied.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    // A name that holds no file (a pipe, a device, a socket put there since
    // the name was looked at) is refused by what it holds: nothing is
    // written there, noted or emptied.
    struct stat info {};
    if (const int noFile = fstat(fd, &info) != 0 ? errno : NotAFileError(info.st_mode); noFile != 0) {
      error = noFile;
      close(fd);
      return -1;
    }
    // The file opened is the one emptied: one of more names is refused
    // however it came there.
    if (!gate_.MayChangeOpen(path, fd)) {
      close(fd);
      error = ChangeRefusedError();
      return -1;
    }
    if (checkTies && HeldByComponentTie(fd)) {
      close(fd);
      error = EBUSY;
      return -1;
    }
    if (!gate_.NoteMade(path, fd)) {
      close(fd);
      error = EACCES;
      return -1;
    }
    if (ftruncate(fd, 0) != 0) {
      error = errno;
      close(fd);
      return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  if (errno != ENOENT) {
    error = errno;
    return -1;
  }
  // A new file: noted just before it takes the name, which it takes only
  // where nothing has come since.
  WholeFileWriter writer(path, WholeFileWriter::Place::kNewOnly, mode_t(permissions & kPermissionBits));
  writer.Watch(gate_.WatchWrites());
  writer.KeepOpen();
  if (const int made = writer.Begin() != 0 ? writer.Error() : writer.Commit(); made != 0) {
    error = made;
    return -1;
  }
  return writer.TakeDescriptor();
}

APLTaskRemote::PendingSave* APLTaskRemote::SaveOfHandle(int32_t handle) {
  for (auto& [temporary, save] : pendingSaves_)
    if (save.handle == handle) return &save;
  return nullptr;
}

void APLTaskRemote::AbandonSave(const std::string& temporary) {
  const auto save = pendingSaves_.find(temporary);
  if (save == pendingSaves_.end()) return;
  // The stream is the writer's: no longer the server's to use.
  streams_.erase(save->second.handle);
  pendingSaves_.erase(save);
  gate_.NoteRemoved(temporary);
}

std::string APLTaskRemote::RefusalText(int32_t error) {
  switch (error) {
    case kRefusedBySetting: return "Refused by the client's setting server_user_files";
    case kRefusedByUser: return "Refused by the client's user";
    case kRefusedStartUpPlace: return kStartUpPlaceRefusal;
    case kRefusedProgram: return kProgramRefusal;
    case kRefusedOtherNames: return kOtherNamesRefusal;
    default: return HostErrorText(error);
  }
}

void APLTaskRemote::ServeDatabaseFile() {
  const char* given = link_.GetString(0);
  const std::string p = given != nullptr ? ConfinedPath(given) : std::string();
  int32_t error = 0;
  if (p.empty()) {
    error = EACCES;
  } else if (const int noFile = NoFileAt(p); noFile != 0) {
    error = noFile;
  } else if (!gate_.MayChange(p, FileChange::kWrite)) {
    error = ChangeRefusedError();
  } else if (struct stat there {}; lstat(p.c_str(), &there) != 0) {
    // Made here, empty (a database of no tables), noted just before it
    // takes its name, so that the record notes the very file the server's
    // library then opens.
    WholeFileWriter writer(p, WholeFileWriter::Place::kNewOnly, kPermissionBits);
    writer.Watch(gate_.WatchWrites());
    error = writer.Begin() != 0 ? writer.Error() : writer.Commit();
  } else {
    // Only a plain file is a database; the server's library writes into it
    // (and beside it) as it likes, so the file is the session's from now on.
    const int d = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (d < 0 || fstat(d, &info) != 0) error = EACCES;
    else if (!S_ISREG(info.st_mode)) error = NotAFileError(info.st_mode);
    else if (!gate_.MayChangeOpen(p, d)) error = ChangeRefusedError();
    else if (!gate_.NoteMade(p, d)) error = EACCES;
    if (d >= 0) close(d);
  }
  link_.StartReply();
  link_.AddInt(error);
  link_.AddString(error == 0 ? p : RefusalText(error));
  Reply();
}

// --- the native-file services ---------------------------------------------------------------

void APLTaskRemote::ServeStreamRequest(const LinkHeader& h) {
  enum : int32_t { kDone = 0, kNotFound = 1, kFailed = 3, kEndOfFile = 5 };
  // A failure keeps its error number; a missing file is "not found".
  auto failed = [&](int32_t error, bool missingIsNotFound) {
    lastError_ = error;
    return missingIsNotFound && (error == ENOENT || error == 0) ? kNotFound : kFailed;
  };
  auto stream = [&](int32_t handle) -> std::FILE* {
    const auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second;
  };
  link_.StartReply();
  switch (h.code) {
    case 2025: {
      const char* given = link_.GetString(0);
      const char* mode = link_.GetString(1);
      const std::string p = given ? ConfinedPath(given) : std::string();
      int32_t status = kDone, handle = 0;
      const bool writing = mode != nullptr && std::strcmp(mode, "wb") == 0;
      if (mode == nullptr || (std::strcmp(mode, "rb") != 0 && !writing)) {
        status = failed(EINVAL, false);
      } else if (p.empty()) {
        status = failed(EACCES, false);
      } else if (const int noFile = writing ? NoFileAt(p) : 0; noFile != 0) {
        status = failed(noFile, false);
      } else if (writing && !gate_.MayChange(p, FileChange::kReplace)) {
        status = failed(ChangeRefusedError(), false);
      } else if (writing) {
        // Noted as the session's before it is made or emptied.
        int32_t error = 0;
        const int fd = MakeForSession(p, 0666, false, error);
        std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (f == nullptr) {
          if (fd >= 0) close(fd);
          status = failed(fd >= 0 ? errno : error, false);
        } else {
          handle = nextStream_++;
          streams_[handle] = f;
        }
      } else if (std::FILE* f = OpenReadStream(p)) {
        handle = nextStream_++;
        streams_[handle] = f;
      } else {
        status = failed(errno, true);
      }
      link_.AddInt(status);
      link_.AddInt(handle);
      break;
    }
    case 2026: {
      std::FILE* f = stream(link_.GetInt(0));
      const int32_t wanted = link_.GetInt(1);
      if (f == nullptr || wanted < 0 || uint32_t(wanted) > kLargestRead) {
        link_.AddInt(failed(f ? EINVAL : EBADF, false));
        break;
      }
      std::vector<uint8_t> buffer(static_cast<size_t>(wanted));
      const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
      int32_t status = kDone;
      if (got < buffer.size()) status = std::feof(f) ? kEndOfFile : failed(errno, false);
      link_.AddInt(status);
      if (status == kDone || status == kEndOfFile) link_.AddBlock(buffer.data(), uint32_t(got));
      break;
    }
    case 2027: {
      std::FILE* f = stream(link_.GetInt(0));
      uint32_t count = 0;
      const uint8_t* data = link_.GetBlock(1, count);
      if (f == nullptr || count > kLargestRead)
        link_.AddInt(failed(f ? EINVAL : EBADF, false));
      else
        link_.AddInt(std::fwrite(data, 1, count, f) == count ? kDone : failed(errno, false));
      break;
    }
    case 2028: {
      std::FILE* f = stream(link_.GetInt(0));
      const int32_t high = link_.GetInt(1), low = link_.GetInt(2);
      if (f == nullptr) link_.AddInt(failed(EBADF, false));
      else if (SeekStream(f, high, low, SEEK_SET) != 0) link_.AddInt(failed(errno ? errno : EINVAL, false));
      else link_.AddInt(kDone);
      break;
    }
    case 2029: {
      const int32_t handle = link_.GetInt(0);
      std::FILE* f = stream(handle);
      if (f == nullptr) {
        link_.AddInt(failed(EBADF, false));
        break;
      }
      streams_.erase(handle);
      // A save's stream is its writer's, which closes it when the save
      // takes its name: what was written is flushed now.
      if (SaveOfHandle(handle) != nullptr) {
        errno = 0;
        link_.AddInt(std::fflush(f) == 0 && std::ferror(f) == 0 ? kDone : failed(errno != 0 ? errno : EIO, false));
        break;
      }
      link_.AddInt(std::fclose(f) == 0 ? kDone : failed(errno, false));
      break;
    }
    case 2030: {
      const char* given = link_.GetString(0);
      const std::string p = given ? ConfinedPath(given) : std::string();
      if (!p.empty() && pendingSaves_.count(p) != 0) {
        // An unfinished save's temporary goes with its writer.
        AbandonSave(p);
        link_.AddInt(kDone);
      } else if (p.empty() || !gate_.MayChange(p, FileChange::kDelete)) {
        link_.AddInt(failed(p.empty() ? EACCES : ChangeRefusedError(), false));
      } else if (std::remove(p.c_str()) == 0) {
        gate_.NoteRemoved(p);
        link_.AddInt(kDone);
      } else {
        link_.AddInt(failed(errno, true));
      }
      break;
    }
    case 2031:
    case 2032: {
      const std::string p = WorkspacePath(link_.GetString(0));
      std::FILE* f = p.empty() ? nullptr : OpenReadStream(p);
      const int32_t error = p.empty() ? EACCES : errno;
      if (h.code == 2031) {
        int32_t status = kDone, handle = 0;
        const std::string confirmed = std::exchange(confirmedReplacement_, std::string());
        if (f != nullptr && !confirmed.empty() && ConfinedPath(confirmed) == p) {
          // The user has agreed to replace this file: the save finds none,
          // and writes it.
          std::fclose(f);
          status = kNotFound;
          gate_.NoteChosenByUser(p);
        } else if (f == nullptr) {
          status = failed(error, true);
        } else {
          handle = nextStream_++;
          streams_[handle] = f;
        }
        link_.AddInt(status);
        link_.AddInt(handle);
        break;
      }
      // The size as two words; both -1 when the file cannot be read.
      int64_t size = -1;
      if (f != nullptr) {
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::fclose(f);
      } else {
        lastError_ = error;
      }
      if (size < 0 || size > INT32_MAX) {
        link_.AddInt(-1);
        link_.AddInt(-1);
      } else {
        link_.AddInt(0);
        link_.AddInt(int32_t(size));
      }
      break;
    }
    case 2033: {
      const std::string p = WorkspacePath(link_.GetString(0));
      int32_t error = 0;
      const int status = p.empty() || !gate_.MayChange(p, FileChange::kDelete)
                             ? (error = p.empty() ? EACCES : ChangeRefusedError(), kFailed)
                             : DeleteWorkspaceFile(PosixWorkspaceFileCalls(), p, error);
      if (status == kFailed) lastError_ = error;
      if (status == kDone) gate_.NoteRemoved(p);
      link_.AddInt(status);
      break;
    }
    case 2034: {
      // The workspace is written whole (WholeFileWriter): to a temporary of
      // its own beside it, which takes the path's name when the server
      // renames it (2047) and keeps the old file's permissions.  The
      // temporary is noted in the client's record as the session's
      // temporary, so that one a killed client left is taken away at its
      // next start; saves of several sessions at once never share one.
      const std::string p = WorkspacePath(link_.GetString(0));
      int32_t status = kDone, handle = 0;
      std::string temporary;
      // A save at an ending takes a name only where nothing is.
      auto writer = std::make_unique<WholeFileWriter>(
          p, IsEndingSave(p) ? WholeFileWriter::Place::kNewOnly : WholeFileWriter::Place::kReplace);
      // The workspace it replaces must be the session's to replace.
      if (p.empty()) {
        status = failed(EACCES, false);
      } else if (const int noFile = NoFileAt(p); noFile != 0) {
        status = failed(noFile, false);
      } else if (!gate_.MayChange(p, FileChange::kReplace)) {
        status = failed(ChangeRefusedError(), false);
      } else if (writer->Begin() != 0) {
        status = failed(writer->Error(), false);
      } else if (ConfinedPath(writer->TemporaryPath()).empty() ||
                 !gate_.NoteMade(writer->TemporaryPath(), writer->Descriptor(), MadeFileKind::kTemporary)) {
        // A temporary that cannot go into the record is not kept.
        status = failed(EACCES, false);
      } else if (std::FILE* f = writer->Stream()) {
        temporary = writer->TemporaryPath();
        // Noted as the session's just before it takes the workspace's name.
        writer->Watch(gate_.WatchWrites());
        handle = nextStream_++;
        streams_[handle] = f;
        PendingSave& save = pendingSaves_[temporary];
        save.path = p;
        save.replaced = MadeFileIdentityAt(p);
        save.handle = handle;
        save.writer = std::move(writer);
      } else {
        gate_.ForgetNote(writer->TemporaryPath(), writer->Descriptor());
        status = failed(writer->Error(), false);
      }
      // A save at an ending that finds no place to write says why.
      if (status != kDone && IsEndingSave(p))
        endingOutcome_.store(lastError_ != 0 && lastError_ != -1 ? lastError_ : EACCES);
      link_.AddInt(status);
      link_.AddInt(handle);
      link_.AddString(status == kDone ? p : std::string());
      link_.AddString(status == kDone ? temporary : std::string());
      break;
    }
    case 2035: {
      // The listing of one folder's workspaces, walked by 2036.
      const std::string folder = WorkspacePath(link_.GetString(0));
      struct stat st {};
      listing_.clear();
      listingAt_ = 0;
      if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        link_.AddInt(kNotFound);
        break;
      }
      listing_ = ListWorkspaceNames(PosixWorkspaceFileCalls(), folder, 0);
      link_.AddInt(kDone);
      break;
    }
    case 2036: {
      uint32_t filterLength = 0;
      const char* filter = link_.GetString(0, &filterLength);
      const char first = filter != nullptr && filterLength > 0 ? filter[0] : 0;
      while (listingAt_ < listing_.size() && first != 0 && listing_[listingAt_][0] != first) ++listingAt_;
      if (listingAt_ < listing_.size()) {
        const std::string& name = listing_[listingAt_++];
        link_.AddInt(int32_t(name.size()));
        link_.AddString(name);
      } else {
        link_.AddInt(0);
        link_.AddString(std::string());
      }
      break;
    }
    case 2037:
      listing_.clear();
      listingAt_ = 0;
      break;
    case 2038:
      link_.AddString(RefusalText(lastError_));
      break;
    case 2039: {
      const std::string folder = WorkspacePath(link_.GetString(0));
      const bool workspacesOnly = link_.GetInt(1) != 0;
      std::vector<uint8_t> buffer(kLargestRead);
      int code = xarray::kDomain;
      if (!folder.empty()) {
        if (workspacesOnly) {
          code = NameMatrix(ListWorkspaceNames(PosixWorkspaceFileCalls(), folder, 0), buffer);
        } else {
          code = ListWorkspaceFolder(folder, buffer.data(), int64_t(buffer.size()));
        }
      }
      link_.AddInt(code);
      if (code == 0) link_.AddItem(link_item::kArray, buffer.data());
      break;
    }
    default:
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
  Reply();
}

void APLTaskRemote::ServeFileRequest(const LinkHeader& h) {
  LinkFileServices& files = *files_;
  files.ClearHostErrno();
  // A refusal is the failure the system would give for the same thing.
  auto refused = [&](int32_t error) {
    lastError_ = error;
    return -1;
  };
  auto path = [&](uint32_t index) {
    const char* text = link_.GetString(index);
    return text ? ConfinedPath(text) : std::string();
  };
  auto keep = [&](int64_t result) {
    if (result < 0 && files.lastError() != 0) lastError_ = files.lastError();
    return result;
  };
  link_.StartReply();
  switch (h.code) {
    case 2040: {
      // Made, or emptied: the file there must be the session's to replace,
      // and is noted as the session's before it is made or emptied.
      const std::string p = path(0);
      int fd = -1;
      if (p.empty()) {
        fd = refused(EACCES);
      } else if (const int noFile = NoFileAt(p); noFile != 0) {
        fd = refused(noFile);
      } else if (!gate_.MayChange(p, FileChange::kReplace)) {
        fd = refused(ChangeRefusedError());
      } else {
        int32_t error = EACCES;
        fd = MakeForSession(p, uint32_t(link_.GetInt(1)) & kPermissionBits, true, error);
        if (fd < 0) fd = refused(error);
      }
      if (fd >= 0) descriptors_.insert(fd);
      link_.AddInt(fd);
      break;
    }
    case 2041: {
      const std::string p = path(0);
      const int32_t mode = link_.GetInt(1);
      int fd = p.empty() ? refused(EACCES) : int(keep(files.NativeOpenExisting(p, mode)));
      if (fd >= 0) descriptors_.insert(fd);
      // A tie that may write asks the gate at its first write.
      if (fd >= 0 && (mode & 3) != nativeaccess::kRead) unaskedWrites_[fd] = p;
      link_.AddInt(fd);
      break;
    }
    case 2042: {
      const int fd = link_.GetInt(0);
      int result = OwnsDescriptor(fd) ? int(keep(files.NativeCloseDescriptor(fd))) : refused(EBADF);
      if (OwnsDescriptor(fd)) descriptors_.erase(fd);
      unaskedWrites_.erase(fd);
      unaskedHolds_.erase(fd);
      operationLocks_.erase(fd);
      link_.AddInt(result);
      break;
    }
    case 2043: {
      const std::string p = path(0);
      if (!p.empty() && pendingSaves_.count(p) != 0) {
        // An unfinished save's temporary goes with its writer.
        AbandonSave(p);
        link_.AddInt(0);
        break;
      }
      const int result =
          p.empty() || !gate_.MayChange(p, FileChange::kDelete) ? refused(p.empty() ? EACCES : ChangeRefusedError())
                                                                : int(keep(files.NativeRemovePath(p)));
      if (result == 0) gate_.NoteRemoved(p);
      link_.AddInt(result);
      break;
    }
    case 2044: {
      const int fd = link_.GetInt(0);
      const int32_t high = link_.GetInt(1), low = link_.GetInt(2), origin = link_.GetInt(3);
      int64_t result;
      if (!OwnsDescriptor(fd)) result = refused(EBADF);
      else if (high != 0 || low < 0 || origin < 0 || origin > 2) result = refused(EINVAL);
      else result = keep(files.NativeSeekChecked(fd, false, low, origin));
      link_.AddInt(high);
      // A position beyond 31 bits cannot be told in the reply's word.
      link_.AddInt(result > INT32_MAX ? refused(EOVERFLOW) : int32_t(result));
      break;
    }
    case 2045: {
      const int fd = link_.GetInt(0);
      const int32_t wanted = link_.GetInt(1);
      if (!OwnsDescriptor(fd) || wanted < 0) {
        link_.AddInt(refused(OwnsDescriptor(fd) ? EINVAL : EBADF));
        break;
      }
      std::vector<uint8_t> buffer(std::min<uint32_t>(uint32_t(wanted), kLargestRead));
      const int64_t r = keep(files.NativeReadDescriptor(fd, buffer.data(), buffer.size()));
      link_.AddInt(int32_t(r));
      if (r >= 1) link_.AddBlock(buffer.data(), uint32_t(r));
      break;
    }
    case 2046: {
      const int fd = link_.GetInt(0);
      const int32_t count = link_.GetInt(1);
      uint32_t sent = 0;
      const uint8_t* data = link_.GetBlock(2, sent);
      if (!OwnsDescriptor(fd)) link_.AddInt(refused(EBADF));
      // Never more than the block holds.
      else if (count < 0 || uint32_t(count) > sent) link_.AddInt(refused(EINVAL));
      else if (!MayWriteThrough(fd)) link_.AddInt(refused(ChangeRefusedError()));
      else if (const int64_t written = keep(files.NativeWriteDescriptor(fd, data, uint32_t(count)));
               written < 0 && lastError_ == EBADF && ComponentWriteRefusal(fd) != 0)
        // A component tie of a file it could only read: the cause.
        link_.AddInt(refused(ComponentWriteRefusal(fd)));
      else link_.AddInt(int32_t(written));
      break;
    }
    case 2047: {
      const std::string from = path(0), to = path(1);
      const auto save = pendingSaves_.find(from);
      if (!from.empty() && !to.empty() && save != pendingSaves_.end() && save->second.path == to) {
        // A finished save takes the workspace's name, replacing the file
        // saved before in one step: a file there now other than the one its
        // beginning was allowed to replace (one come since) must be the
        // session's to replace as well.
        PendingSave begun = std::move(save->second);
        pendingSaves_.erase(save);
        streams_.erase(begun.handle);
        const std::optional<MadeFileIdentity> there = MadeFileIdentityAt(to);
        const bool allowed = !there || (begun.replaced && SameMadeFile(*begun.replaced, *there));
        if (IsEndingSave(to) && there) {
          // A save at an ending never takes the place of a file, nor asks
          // whether it may: another process's save took the name first.
          begun.writer.reset();
          gate_.NoteRemoved(from);
          endingOutcome_.store(EEXIST);
          link_.AddInt(refused(EEXIST));
          break;
        }
        // A name that has come to hold no file (a pipe, a folder) is never
        // replaced by the workspace, whatever the gate would allow.
        const int noFile = NoFileAt(to);
        if (noFile != 0 || (!allowed && !gate_.MayChange(to, FileChange::kReplace))) {
          begun.writer.reset();
          gate_.NoteRemoved(from);
          link_.AddInt(refused(noFile != 0 ? noFile : ChangeRefusedError()));
          break;
        }
        // The finished file is noted as the session's, then takes the
        // name (a file the record cannot note takes none).
        const int committed = begun.writer->Commit();
        if (IsEndingSave(to)) endingOutcome_.store(committed);
        gate_.ForgetMade(from);
        if (committed != 0) gate_.NoteRemoved(from);
        link_.AddInt(committed == 0 ? 0 : refused(committed));
        break;
      }
      // The file moved must be the session's, and its new name no
      // CONTINUE (a rename never replaces a file; a name that holds no
      // file says what it holds).
      int prepared = 0;
      const int noFile = to.empty() ? 0 : NoFileAt(to);
      const int result = from.empty() || to.empty() ? refused(EACCES)
                         : noFile != 0 ? refused(noFile)
                         : !gate_.MayChange(from, FileChange::kRename) || !gate_.MayChange(to, FileChange::kReplace)
                             ? refused(ChangeRefusedError())
                         : !gate_.PrepareRename(from, to, prepared) ? refused(prepared)
                                                                    : int(keep(files.NativeRenamePath(from, to)));
      if (result == 0) gate_.NoteRenamed(from, to);
      link_.AddInt(result);
      break;
    }
    case 2048: {
      const int fd = link_.GetInt(0);
      const int32_t ch = link_.GetInt(1), cl = link_.GetInt(2), nh = link_.GetInt(3), nl = link_.GetInt(4);
      int status;
      if (ch != 0 || nh != 0 || cl < 0 || nl < 0) status = errc::kSystemLimit;
      else if (!OwnsDescriptor(fd)) status = (refused(EBADF), 68);
      else if (!MayWriteThrough(fd)) status = (refused(ChangeRefusedError()), 68);
      else status = files.NativeResizeDescriptor(fd, cl, nl);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      break;
    }
    case 2049: {
      const std::string p = path(0);
      uint32_t typeLength = 0, creatorLength = 0;
      const uint8_t* type = link_.GetBlock(1, typeLength);
      const uint8_t* creator = link_.GetBlock(2, creatorLength);
      int status = p.empty() || !gate_.MayChange(p, FileChange::kRetype)
                       ? (refused(p.empty() ? EACCES : ChangeRefusedError()), 68)
                       : files.NativeSetTypeCreator(p, type, typeLength, creator, creatorLength);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      break;
    }
    case 2050: {
      const std::string p = path(0);
      uint8_t buffer[kTypeCreatorBlock] = {};
      int32_t typeLength = 0, creatorLength = 0;
      int status = p.empty() ? (refused(EACCES), 68)
                             : files.NativeGetTypeCreator(p, buffer, sizeof buffer, typeLength, creatorLength);
      if (status == 68 && files.lastError() != 0) lastError_ = files.lastError();
      link_.AddInt(status);
      link_.AddBlock(buffer, sizeof buffer);
      link_.AddInt(typeLength);
      link_.AddInt(creatorLength);
      break;
    }
    case link_file_locks::kComponentOpen: {
      // A component tie of the server's, locked as this machine's own ties
      // are: kept from the ties of every other session, local or remote.
      const std::string p = path(0);
      int fd = -1;
      // A name outside the served folders is refused as such, never taken
      // for a file another tie holds.
      const bool exclusive = link_.GetInt(1) != 0;
      // An exclusive tie keeps every other tie from the file for as long as
      // it lasts: of a file the session did not make, only as a hold may be
      // taken (asked before the file is locked).
      // A name that holds no file is refused by what it holds first.
      const int noFile = p.empty() ? 0 : NoFileAt(p);
      const bool holdRefused = !p.empty() && noFile == 0 && exclusive && !gate_.MayChange(p, FileChange::kHold);
      const int error = p.empty()     ? EACCES
                        : noFile != 0 ? noFile
                        : holdRefused ? ChangeRefusedError()
                                      : OpenComponentTie(p, exclusive, fd, false);
      int32_t status = link_file_locks::kDone;
      if (p.empty() || noFile != 0 || holdRefused) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      } else if (error == ENOENT) {
        status = link_file_locks::kNotFound;
      } else if (ComponentLockBusy(error)) {
        status = link_file_locks::kHeld;
      } else if (error != 0) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      } else {
        descriptors_.insert(fd);
        // A tie writes, and holds; each asks the gate the first time.
        unaskedWrites_[fd] = p;
        unaskedHolds_[fd] = p;
      }
      link_.AddInt(status);
      link_.AddInt(status == link_file_locks::kDone ? fd : -1);
      break;
    }
    case link_file_locks::kComponentLock: {
      const int fd = link_.GetInt(0);
      const bool take = link_.GetInt(1) != 0;
      const bool hold = link_.ItemCount() > 2 && link_.GetInt(2) != 0;
      // A hold keeps the user's own programs from the file while it
      // lasts: of a file the session did not make, as the gate allows.
      int error = !OwnsDescriptor(fd) ? EBADF : take && hold && !MayHoldThrough(fd) ? ChangeRefusedError() : 0;
      if (error == 0) error = take ? LockComponentUpdate(fd) : UnlockComponentUpdate(fd);
      // An operation's lock of such a file lasts no longer than the
      // operation: one the server still has when it next waits for a line
      // is given back then (ReleaseOperationLocks).
      if (error == 0 && take && !hold && unaskedHolds_.count(fd) != 0) operationLocks_.insert(fd);
      if (error == 0 && !take) operationLocks_.erase(fd);
      int32_t status = link_file_locks::kDone;
      if (ComponentLockBusy(error)) {
        status = link_file_locks::kHeld;
      } else if (error != 0) {
        lastError_ = error;
        status = link_file_locks::kFailed;
      }
      link_.AddInt(status);
      break;
    }
    case 2051: {
      char text[kLockTextRoom];
      const int status = files.RefuseNativeLock(link_.GetInt(0), text, sizeof text);
      lastError_ = files.lastError();
      link_.AddInt(status);
      if (status == 68) link_.AddString(text);
      break;
    }
    default:
      link_.SendError(kNonceError);
      link_.RetireReply();
      return;
  }
  Reply();
}

}  // namespace zelk
