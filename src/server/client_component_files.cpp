// The component files of a server session on the client's disc.
#include "server/client_component_files.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/task_console.h"
#include "base/waits_on_others.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/native_host.h"
#include "link/link_file_locks.h"
#include "server/client_host_services.h"

namespace zelk {

namespace {

// The client's positions are told in 31 bits: no component file on its
// disc grows past them.
constexpr uint64_t kLargestPosition = INT32_MAX;
// Room for the client's folder listing (its answer is at most a piece).
constexpr uint64_t kListingRoom = 2 * uint64_t(ClientHostServices::kLargestPiece);
constexpr uint32_t kMatrixHeaderBytes = 20;
// The room a type-and-creator answer is given.
constexpr size_t kTypeRoom = 128;

// The path as the session's paths are compared: "a//b/./c" is "a/b/c".
std::string Plain(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The system error number whose text the client gave, or 0 when none has it.
int32_t NumberOfText(const std::string& text) {
  if (text.empty()) return 0;
  for (int32_t n = 1; n < 256; ++n)
    if (strerrorname_np(n) != nullptr && HostErrorText(n) == text) return n;
  return 0;
}

bool HasComponentExtension(const std::string& name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return false;
  const auto lower = [](char c) { return char(std::tolower(uint8_t(c))); };
  return lower(name[name.size() - 3]) == 'a' && lower(name[name.size() - 2]) == 'q' &&
         lower(name[name.size() - 1]) == 'f';
}

}  // namespace

ClientComponentFiles::ClientComponentFiles(ClientHostServices& services,
                                           LibraryFoldersSource folders, int translationPair,
                                           TaskConsole* task, HostFileTiming timing)
    : services_(&services), folders_(std::move(folders)), pair_(translationPair), task_(task),
      timing_(timing) {}

bool ClientComponentFiles::Pause(uint32_t milliseconds) { return PauseForOthers(task_, milliseconds); }

bool ClientComponentFiles::Detached(int32_t& error) const {
  if (services_ != nullptr) return false;
  error = ENOTCONN;
  return true;
}

int32_t ClientComponentFiles::Failure() {
  const int32_t number = services_->ErrorNumber();
  // An attention stopped the request.
  if (number == 0) return EINTR;
  if (number != ClientHostServices::kClientError) return number;
  clientText_ = services_->GetClientErrorText();
  const int32_t known = NumberOfText(clientText_);
  return known != 0 ? known : ClientHostServices::kClientError;
}

int ClientComponentFiles::CreateFile(const std::string& path, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  // The client's create empties a file that is there: it is made only
  // when the client says there is no such file.
  HostFileRef probe = kNoFile;
  const int found = Open(path, nativeaccess::kRead, false, probe, osError);
  if (found == hostfile::kDone) {
    int32_t ignored = 0;
    CloseFile(probe, ignored);
    osError = EEXIST;
    return hostfile::kError;
  }
  if (found != hostfile::kNotFound) return hostfile::kError;
  const int32_t d = services_->ClientNativeCreate(Plain(path), 0666);
  if (d < 0) {
    osError = Failure();
    return hostfile::kError;
  }
  // Type and creator are a courtesy to the listing; a file without them
  // is still a good file.
  uint8_t type[4], creator[4];
  for (int i = 0; i < 4; ++i) {
    type[i] = HostToInternalChar(uint8_t("ZKFL"[i]), pair_);
    creator[i] = HostToInternalChar(uint8_t("DIVa"[i]), pair_);
  }
  const int closed = services_->ClientNativeClose(d);
  services_->SetClientFileTypeCreator(Plain(path), type, 4, creator, 4);
  if (closed != 0) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::Open(const std::string& path, int access, bool exclusive,
                               HostFileRef& ref, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  const std::string plain = Plain(path);
  int32_t d = -1;
  if (access == nativeaccess::kRead) {
    // A read (a listing's look, a check) takes no lock.
    d = services_->ClientNativeOpen(plain, access);
    if (d < 0) {
      osError = Failure();
      return osError == ENOENT ? hostfile::kNotFound : hostfile::kError;
    }
  } else {
    // A tie: the client locks the file for it, as it locks its own ties'.
    for (int attempt = 1;; ++attempt) {
      const int status = services_->ClientComponentOpen(plain, exclusive, d);
      if (status == link_file_locks::kDone) break;
      if (status == link_file_locks::kNotFound) {
        osError = ENOENT;
        return hostfile::kNotFound;
      }
      if (status != link_file_locks::kHeld) {
        osError = Failure();
        return hostfile::kError;
      }
      // Every busy attempt is followed by its pause, the last one too.
      if (!Pause(timing_.openPauseMs)) {
        osError = EINTR;
        return hostfile::kInterrupted;
      }
      if (attempt >= timing_.openAttempts || services_ == nullptr) {
        osError = EBUSY;
        return hostfile::kBusy;
      }
    }
  }
  // A descriptor this side still counts as open cannot be the client's
  // answer for a new file.
  if (open_.count(d) != 0) {
    services_->ClientNativeClose(d);
    osError = EPROTO;
    return hostfile::kError;
  }
  open_[d] = OpenFile{plain};
  ref = d;
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::OpenFileRead(const std::string& path, HostFileRef& ref,
                                       int32_t& osError) {
  return Open(path, nativeaccess::kRead, false, ref, osError);
}

int ClientComponentFiles::OpenFileReadWrite(const std::string& path, bool exclusive,
                                            HostFileRef& ref, int32_t& osError) {
  return Open(path, nativeaccess::kReadWrite, exclusive, ref, osError);
}

bool ClientComponentFiles::PositionAt(HostFileRef ref, uint64_t position, int32_t& osError) {
  if (open_.count(ref) == 0) {
    osError = EBADF;
    return false;
  }
  if (position > kLargestPosition) {
    osError = EFBIG;
    return false;
  }
  if (services_->ClientNativePosition(ref, int64_t(position), nativeseek::kStart) !=
      int64_t(position)) {
    osError = Failure();
    return false;
  }
  return true;
}

int ClientComponentFiles::ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
                                 int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  if (!PositionAt(ref, position, osError)) return hostfile::kError;
  uint64_t done = 0;
  if (!services_->ClientNativeReadAll(ref, static_cast<uint8_t*>(buffer), count, done)) {
    osError = Failure();
    return hostfile::kError;
  }
  // The file ended first.
  if (done < count) {
    osError = EIO;
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::WriteAt(HostFileRef ref, uint64_t position, const void* buffer,
                                  size_t count, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  if (count > kLargestPosition - std::min(position, kLargestPosition)) {
    osError = EFBIG;
    return hostfile::kError;
  }
  if (!PositionAt(ref, position, osError)) return hostfile::kError;
  uint64_t done = 0;
  // A piece written short is a failure the client reported.
  if (!services_->ClientNativeWriteAll(ref, static_cast<const uint8_t*>(buffer), count, done) ||
      done < count) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::Truncate(HostFileRef ref, uint64_t length, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  const int64_t size = FileSize(ref, osError);
  if (size < 0) return hostfile::kError;
  if (services_->ClientNativeResize(ref, size, int64_t(std::min(length, kLargestPosition))) != 0) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::CloseFile(HostFileRef& ref, int32_t& osError) {
  const HostFileRef d = ref;
  ref = kNoFile;
  if (open_.erase(d) == 0) {
    osError = EBADF;
    return hostfile::kError;
  }
  // After the session the client has closed its files itself.
  if (services_ == nullptr) return hostfile::kDone;
  if (services_->ClientNativeClose(d) != 0) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::LockFile(HostFileRef ref, int retries, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  if (open_.count(ref) == 0) {
    osError = EBADF;
    return hostfile::kError;
  }
  if (retries < 0) return hostfile::kBusy;
  for (int attempt = 0;; ++attempt) {
    if (const int status = TryLock(ref, false, osError); status != hostfile::kBusy || retries == 0) return status;
    if (!Pause(timing_.lockPauseMs)) {
      osError = EINTR;
      return hostfile::kInterrupted;
    }
    if (attempt >= retries || services_ == nullptr) return hostfile::kBusy;
  }
}

int ClientComponentFiles::HoldFile(HostFileRef ref, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  if (open_.count(ref) == 0) {
    osError = EBADF;
    return hostfile::kError;
  }
  return TryLock(ref, true, osError);
}

int ClientComponentFiles::TryLock(HostFileRef ref, bool hold, int32_t& osError) {
  const int status = services_->ClientComponentLock(ref, true, hold);
  if (status == link_file_locks::kDone) {
    osError = 0;
    return hostfile::kDone;
  }
  if (status != link_file_locks::kHeld) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = EBUSY;
  return hostfile::kBusy;
}

int ClientComponentFiles::UnlockFile(HostFileRef ref, int32_t& osError) {
  if (open_.count(ref) == 0) {
    osError = EBADF;
    return hostfile::kError;
  }
  // After the session the client has closed its files, and their locks
  // went with them.
  if (services_ == nullptr) return hostfile::kDone;
  if (services_->ClientComponentLock(ref, false) != link_file_locks::kDone) {
    osError = Failure();
    return hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

bool ClientComponentFiles::SameFile(HostFileRef a, HostFileRef b) {
  const auto first = open_.find(a), second = open_.find(b);
  return first != open_.end() && second != open_.end() && first->second.path == second->second.path;
}

int64_t ClientComponentFiles::FileSize(HostFileRef ref, int32_t& osError) {
  if (Detached(osError)) return -1;
  if (open_.count(ref) == 0) {
    osError = EBADF;
    return -1;
  }
  // Every read and write positions first: the position left at the end
  // matters to none of them.
  const int64_t end = services_->ClientNativePosition(ref, 0, nativeseek::kEnd);
  if (end < 0) osError = Failure();
  return end;
}

int ClientComponentFiles::DeleteFile(const std::string& path, int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  const std::string plain = Plain(path);
  // A file this session has open is not deleted under it.
  for (const auto& [d, file] : open_)
    if (file.path == plain) {
      osError = EBUSY;
      return hostfile::kError;
    }
  if (services_->ClientNativeErase(plain) != 0) {
    osError = Failure();
    return osError == ENOENT ? hostfile::kNotFound : hostfile::kError;
  }
  osError = 0;
  return hostfile::kDone;
}

int ClientComponentFiles::RenameFile(const std::string& oldPath, const std::string& newPath,
                                     int32_t& osError) {
  if (Detached(osError)) return hostfile::kError;
  const std::string from = Plain(oldPath), to = Plain(newPath);
  if (FolderOf(from) != FolderOf(to)) {
    osError = EIO;
    return hostfile::kError;
  }
  // The client's rename never replaces a file.
  if (services_->RenameClientFile(from, to) != 0) {
    osError = Failure();
    return hostfile::kError;
  }
  for (auto& [d, file] : open_)
    if (file.path == from) file.path = to;
  osError = 0;
  return hostfile::kDone;
}

std::string ClientComponentFiles::ErrorText(int32_t osError) {
  if (osError == ClientHostServices::kClientError)
    return clientText_.empty() ? HostErrorText(EIO) : clientText_;
  return HostErrorText(osError);
}

bool ClientComponentFiles::NameToPath(const uint8_t* name, size_t length, std::string& path) {
  return WorkspaceNameToPath(name, length, folders_(), path);
}

bool ClientComponentFiles::FolderPath(int64_t library, const uint8_t* text, size_t length,
                                      std::string& path) {
  // The client has no working folder of the session's: without a folder
  // the listing is of the default library.
  if (library >= 0 || length == 0) {
    path = LibraryToPath(std::max<int64_t>(library, 0), folders_());
    return true;
  }
  return InternalToHostText(text, length, path);
}

bool ClientComponentFiles::IsComponentFile(const std::string& folder, const std::string& name) {
  if (HasComponentExtension(name)) return true;
  uint8_t buffer[kTypeRoom];
  int32_t typeLength = 0, creatorLength = 0;
  if (services_->GetClientFileTypeCreator(folder + "/" + name, buffer, sizeof buffer, typeLength,
                                          creatorLength) != 0)
    return false;
  for (int i = 0; i < 4; ++i)
    if (InternalToHostChar(buffer[i], pair_) != uint8_t("ZKFL"[i])) return false;
  return true;
}

std::vector<std::string> ClientComponentFiles::ListComponentFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (services_ == nullptr || folder.empty()) return names;
  std::vector<uint8_t> buffer(kListingRoom);
  if (services_->ListClientFolder(folder, false, buffer.data(), buffer.size()) != 0) return names;
  // A character matrix of the folder's names, in internal characters.
  uint32_t words[5];
  std::memcpy(words, buffer.data(), sizeof words);
  const uint64_t rows = words[3], columns = words[4];
  if (words[2] != xarray::kCharacterMatrixType || words[1] < kMatrixHeaderBytes ||
      rows * columns > uint64_t(words[1]) - kMatrixHeaderBytes ||
      rows * columns > buffer.size() - kMatrixHeaderBytes)
    return names;
  const std::string base = Plain(folder);
  const uint8_t* row = buffer.data() + kMatrixHeaderBytes;
  for (uint64_t r = 0; r < rows; ++r, row += columns) {
    size_t length = size_t(columns);
    while (length > 0 && row[length - 1] == ' ') --length;
    std::string name;
    if (length == 0 || !InternalToHostText(row, length, name)) continue;
    if (name.find('/') != std::string::npos || name == "." || name == "..") continue;
    if (!IsComponentFile(base, name)) continue;
    // A four-character extension goes: "DATA.AQF" lists as "DATA".
    const bool extension = name.size() >= 5 && name[name.size() - 4] == '.';
    names.push_back(extension ? name.substr(0, name.size() - 4) : name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelk
