// The workspace files of a server session on the client's disc.
#include "server/server_host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/exchange/host_error_text.h"
#include "server/client_host_services.h"
#include "server/server_task.h"

namespace zelk {

namespace {

// A listing stops after this many names, whatever the client sends.
constexpr size_t kMostNames = 100000;

}  // namespace

bool ClientWorkspaceFiles::OnClient() { return task_.ClientHost().known; }

LibraryFolders ClientWorkspaceFiles::Folders() {
  if (!OnClient()) return serverFolders_();
  const ServerTask::ClientHostData& client = task_.ClientHost();
  LibraryFolders folders;
  folders.rows = client.libraries;
  // The client names no home or library-10 folder: its Documents folder
  // stands for both, as for a blank library row.
  folders.defaultFolder = client.documents;
  folders.homeFolder = client.documents;
  folders.library10 = client.documents;
  if (!folders.library10.empty() && folders.library10.back() != '/') folders.library10 += '/';
  return folders;
}

int ClientWorkspaceFiles::Open(const char* path, int flags, mode_t mode) {
  if (!OnClient()) return WorkspaceFileCalls::Open(path, flags, mode);
  errno = EACCES;
  return -1;
}

int ClientWorkspaceFiles::MakeTemporary(char* pathTemplate, mode_t mode) {
  if (!OnClient()) return WorkspaceFileCalls::MakeTemporary(pathTemplate, mode);
  errno = EACCES;
  return -1;
}

int ClientWorkspaceFiles::Unlink(const char* path) {
  if (!OnClient()) return WorkspaceFileCalls::Unlink(path);
  errno = EACCES;
  return -1;
}

int ClientWorkspaceFiles::Rename(const char* from, const char* to) {
  if (!OnClient()) return WorkspaceFileCalls::Rename(from, to);
  errno = EACCES;
  return -1;
}

int ClientWorkspaceFiles::Failed(int status, int32_t& osError) {
  if (status != ClientHostServices::kFailed) return status;
  osError = services_.ErrorNumber();
  clientErrorText_.clear();
  if (osError == kClientError) clientErrorText_ = services_.GetClientErrorText();
  return status;
}

std::string ClientWorkspaceFiles::ErrorText(int32_t osError) {
  if (osError == kClientError && !clientErrorText_.empty()) return clientErrorText_;
  return HostErrorText(osError);
}

int ClientWorkspaceFiles::SaveWhole(const std::string& path,
                                    std::span<const std::span<const uint8_t>> pieces,
                                    int32_t& osError, const SaveBeforeRename& beforeRename, SavePlace* place) {
  // On the client, the client's own gate notes what the save makes (and
  // the client names the saves of its endings).
  if (!OnClient()) return WorkspaceFileCalls::SaveWhole(path, pieces, osError, beforeRename, place);
  return Failed(services_.SaveClientWorkspace(path, pieces), osError);
}

std::optional<FileIdentity> ClientWorkspaceFiles::IdentityOf(const std::string& path) {
  if (!OnClient()) return WorkspaceFileCalls::IdentityOf(path);
  return std::nullopt;
}

bool ClientWorkspaceFiles::NameHolds(const std::string& path) {
  return !OnClient() && WorkspaceFileCalls::NameHolds(path);
}

int ClientWorkspaceFiles::ProbeWhole(const std::string& path, size_t count, uint8_t* buffer,
                                     int32_t& osError, const std::function<bool()>& stop) {
  if (!OnClient()) return WorkspaceFileCalls::ProbeWhole(path, count, buffer, osError, stop);
  uint64_t got = 0;
  const int status = services_.LoadClientWorkspace(path, count, buffer, got);
  if (status == ClientHostServices::kNotFound) {
    osError = ENOENT;
    return wsfile::kNotFound;
  }
  if (status != ClientHostServices::kDone) return Failed(ClientHostServices::kFailed, osError);
  if (got < count) return wsfile::kNotWorkspace;
  return AcceptableWorkspaceHeader({buffer, count}) ? wsfile::kDone : wsfile::kNotWorkspace;
}

int ClientWorkspaceFiles::WriteWhole(const std::string& path, std::span<const uint8_t> bytes, int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::WriteWhole(path, bytes, osError);
  // The road of a workspace's save: a temporary of the client's, which
  // takes the name only when whole, as the client's gate allows.
  const std::span<const uint8_t> pieces[1] = {bytes};
  return Failed(services_.SaveClientWorkspace(path, pieces), osError);
}

int ClientWorkspaceFiles::ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes,
                                    int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::ReadWhole(path, limit, bytes, osError);
  bytes.clear();
  int32_t handle = 0;
  const int opened = services_.OpenClientFile(path, "rb", handle);
  if (opened == ClientHostServices::kNotFound) {
    osError = ENOENT;
    return wsfile::kNotFound;
  }
  if (opened != ClientHostServices::kDone) return Failed(ClientHostServices::kFailed, osError);
  // In pieces until the file ends; one longer than the limit is refused
  // once a byte past it has come.
  int status = ClientHostServices::kDone;
  while (status == ClientHostServices::kDone) {
    const uint64_t piece = std::min<uint64_t>(ClientHostServices::kLargestPiece, limit + 1 - bytes.size());
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    uint64_t got = 0;
    status = services_.ReadClientFile(handle, piece, bytes.data() + at, got);
    bytes.resize(at + got);
    if (bytes.size() > limit) break;
  }
  const int32_t readError = services_.ErrorNumber();
  services_.CloseClientFile(handle);
  if (bytes.size() > limit) {
    bytes.clear();
    osError = EFBIG;
    return wsfile::kFailed;
  }
  if (status != ClientHostServices::kEndOfFile) {
    bytes.clear();
    osError = readError;
    if (osError == kClientError) clientErrorText_ = services_.GetClientErrorText();
    return wsfile::kFailed;
  }
  return wsfile::kDone;
}

int64_t ClientWorkspaceFiles::WholeSize(const std::string& path, int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::WholeSize(path, osError);
  const int64_t size = services_.ClientWorkspaceSize(path);
  if (size < 0) Failed(ClientHostServices::kFailed, osError);
  return size;
}

int ClientWorkspaceFiles::DeleteWhole(const std::string& path, int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::DeleteWhole(path, osError);
  const int status = services_.DeleteClientWorkspace(path);
  if (status == ClientHostServices::kDone) return wsfile::kDone;
  if (status == ClientHostServices::kNotFound) {
    osError = ENOENT;
    return wsfile::kNotFound;
  }
  return Failed(ClientHostServices::kFailed, osError);
}

std::vector<std::string> ClientWorkspaceFiles::WorkspaceNames(const std::string& folder,
                                                              char firstLetter) {
  if (!OnClient()) return WorkspaceFileCalls::WorkspaceNames(folder, firstLetter);
  std::vector<std::string> names;
  if (services_.BeginClientLibraryListing(folder.empty() ? "." : folder) !=
      ClientHostServices::kDone)
    return names;
  std::string name;
  while (names.size() < kMostNames) {
    const int32_t length = services_.NextClientLibraryEntry(firstLetter, name);
    // An interrupt ends the listing.
    if (length <= 0 || services_.Attention()) break;
    names.push_back(name);
  }
  services_.EndClientLibraryListing();
  return names;
}

int ClientWorkspaceFiles::FolderMatrix(const std::string& folder, uint8_t* destination,
                                       int64_t room) {
  if (!OnClient()) return WorkspaceFileCalls::FolderMatrix(folder, destination, room);
  return services_.ListClientFolder(folder.empty() ? "." : folder, false, destination,
                                    uint64_t(std::max<int64_t>(room, 0)));
}

}  // namespace zelk
