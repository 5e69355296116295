// The workspace files of a server session on the client's disc.
#include "server/server_host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/exchange_arrays.h"
#include "host/host_error_text.h"
#include "link/apl_link.h"
#include "server/server_task.h"

namespace zelk {

namespace {

// The statuses of the client's file requests.
constexpr int32_t kDone = 0, kNotFound = 1, kFailed = 3, kEndOfFile = 5;
// A listing stops after this many names, whatever the client sends.
constexpr size_t kMostNames = 100000;

// The request codes of the client's workspace files.
namespace code {
constexpr uint16_t kRead = 2026, kWrite = 2027, kClose = 2029,
                   kOpenWorkspace = 2031, kWorkspaceSize = 2032, kDeleteWorkspace = 2033,
                   kCreateWorkspace = 2034, kBeginListing = 2035, kNextEntry = 2036,
                   kEndListing = 2037, kErrorText = 2038, kListFolder = 2039, kRename = 2047;
}  // namespace code

std::string StringItem(APLLink& link, uint32_t index) {
  if (index >= link.ItemCount() || link.ItemKind(index) != link_item::kString) return {};
  const char* text = link.GetString(index);
  return text != nullptr ? text : "";
}

int32_t IntItem(APLLink& link, uint32_t index, int32_t otherwise) {
  if (index >= link.ItemCount() || link.ItemKind(index) != link_item::kInteger) return otherwise;
  return link.GetInt(index);
}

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

int ClientWorkspaceFiles::MakeTemporary(char* pathTemplate) {
  if (!OnClient()) return WorkspaceFileCalls::MakeTemporary(pathTemplate);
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
  if (status != kFailed) return status;
  osError = kClientError;
  clientErrorText_.clear();
  bool attention = false;
  if (task_.AskHost(code::kErrorText, [](APLLink&) {}, false, attention) != nullptr) {
    std::string text = StringItem(task_.Link(), 0);
    // At most two line ends come off the end.
    for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i)
      text.pop_back();
    clientErrorText_ = text;
  }
  return kFailed;
}

std::string ClientWorkspaceFiles::ErrorText(int32_t osError) {
  if (osError == kClientError && !clientErrorText_.empty()) return clientErrorText_;
  return HostErrorText(osError);
}

int ClientWorkspaceFiles::ReadFile(int32_t handle, size_t count, uint8_t* buffer,
                                   int32_t& osError) {
  APLLink& link = task_.Link();
  size_t done = 0;
  while (done < count) {
    const uint32_t piece = uint32_t(std::min<size_t>(count - done, kLargestPiece));
    bool attention = false;
    const LinkHeader* h = task_.AskHost(
        code::kRead,
        [&](APLLink& l) {
          l.AddInt(handle);
          l.AddInt(int32_t(piece));
        },
        false, attention);
    // An attention stops the transfer; the interrupt is pending.
    if (attention) {
      osError = 0;
      return kFailed;
    }
    const int32_t status = h == nullptr ? kFailed : IntItem(link, 0, kFailed);
    if (status != kDone && status != kEndOfFile) return Failed(status, osError);
    uint32_t got = 0;
    const uint8_t* data = link.ItemCount() > 1 && link.ItemKind(1) == link_item::kBlock
                              ? link.GetBlock(1, got)
                              : nullptr;
    // Never more than was asked for, whatever the block holds.
    got = std::min<uint32_t>(got, piece);
    if (data != nullptr && got > 0) std::memcpy(buffer + done, data, got);
    done += got;
    if (status == kEndOfFile || got < piece) return kEndOfFile;
  }
  return kDone;
}

int ClientWorkspaceFiles::WriteFile(int32_t handle, const uint8_t* data, size_t count,
                                    int32_t& osError) {
  size_t done = 0;
  while (done < count) {
    const uint32_t piece = uint32_t(std::min<size_t>(count - done, kLargestPiece));
    bool attention = false;
    const LinkHeader* h = task_.AskHost(
        code::kWrite,
        [&](APLLink& l) {
          l.AddInt(handle);
          l.AddBlock(data + done, piece);
        },
        false, attention);
    if (attention) {
      osError = 0;
      return kFailed;
    }
    const int32_t status = h == nullptr ? kFailed : IntItem(task_.Link(), 0, kFailed);
    if (status != kDone) return Failed(status, osError);
    done += piece;
  }
  return kDone;
}

int ClientWorkspaceFiles::CloseFile(int32_t handle, int32_t& osError) {
  bool attention = false;
  const LinkHeader* h =
      task_.AskHost(code::kClose, [&](APLLink& l) { l.AddInt(handle); }, false, attention);
  const int32_t status = h == nullptr ? kFailed : IntItem(task_.Link(), 0, kFailed);
  return status == kDone ? kDone : Failed(status, osError);
}

int ClientWorkspaceFiles::SaveWhole(const std::string& path,
                                    std::span<const std::span<const uint8_t>> pieces,
                                    int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::SaveWhole(path, pieces, osError);
  APLLink& link = task_.Link();
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kCreateWorkspace, [&](APLLink& l) { l.AddString(path); }, true, attention);
  const int32_t status = h == nullptr ? kFailed : IntItem(link, 0, kFailed);
  if (status != kDone) return Failed(status == kNotFound ? kFailed : status, osError);
  const int32_t handle = IntItem(link, 1, 0);
  const std::string finalPath = StringItem(link, 2);
  const std::string temporary = StringItem(link, 3);
  int written = kDone;
  for (const std::span<const uint8_t>& piece : pieces) {
    written = WriteFile(handle, piece.data(), piece.size(), osError);
    if (written != kDone) break;
  }
  int32_t closeError = 0;
  const int closed = CloseFile(handle, closeError);
  if (written != kDone) return written;
  if (closed != kDone) {
    osError = closeError;
    return kFailed;
  }
  // The finished file takes the workspace's name; until then the old one
  // stands untouched.
  const LinkHeader* renamed = task_.AskHost(
      code::kRename,
      [&](APLLink& l) {
        l.AddString(temporary);
        l.AddString(finalPath);
      },
      true, attention);
  if (renamed == nullptr || IntItem(link, 0, -1) != 0) return Failed(kFailed, osError);
  return kDone;
}

int ClientWorkspaceFiles::ProbeWhole(const std::string& path, size_t count, uint8_t* buffer,
                                     int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::ProbeWhole(path, count, buffer, osError);
  APLLink& link = task_.Link();
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kOpenWorkspace, [&](APLLink& l) { l.AddString(path); }, true, attention);
  const int32_t status = h == nullptr ? kFailed : IntItem(link, 0, kFailed);
  if (status == kNotFound) {
    osError = ENOENT;
    return wsfile::kNotFound;
  }
  if (status != kDone) return Failed(kFailed, osError);
  const int32_t handle = IntItem(link, 1, 0);
  const int read = ReadFile(handle, count, buffer, osError);
  int32_t closeError = 0;
  CloseFile(handle, closeError);
  if (read == kEndOfFile) return wsfile::kNotWorkspace;
  if (read != kDone) return wsfile::kFailed;
  return AcceptableWorkspaceHeader({buffer, count}) ? wsfile::kDone : wsfile::kNotWorkspace;
}

int64_t ClientWorkspaceFiles::WholeSize(const std::string& path, int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::WholeSize(path, osError);
  APLLink& link = task_.Link();
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kWorkspaceSize, [&](APLLink& l) { l.AddString(path); }, true, attention);
  const int32_t high = h == nullptr ? -1 : IntItem(link, 0, -1);
  const int32_t low = h == nullptr ? -1 : IntItem(link, 1, -1);
  if (high != 0 || low < 0) {
    Failed(kFailed, osError);
    return -1;
  }
  return low;
}

int ClientWorkspaceFiles::DeleteWhole(const std::string& path, int32_t& osError) {
  if (!OnClient()) return WorkspaceFileCalls::DeleteWhole(path, osError);
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kDeleteWorkspace, [&](APLLink& l) { l.AddString(path); }, true, attention);
  const int32_t status = h == nullptr ? kFailed : IntItem(task_.Link(), 0, kFailed);
  if (status == kDone) return wsfile::kDone;
  if (status == kNotFound) {
    osError = ENOENT;
    return wsfile::kNotFound;
  }
  return Failed(kFailed, osError);
}

std::vector<std::string> ClientWorkspaceFiles::WorkspaceNames(const std::string& folder,
                                                              char firstLetter) {
  if (!OnClient()) return WorkspaceFileCalls::WorkspaceNames(folder, firstLetter);
  std::vector<std::string> names;
  APLLink& link = task_.Link();
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kBeginListing, [&](APLLink& l) { l.AddString(folder.empty() ? "." : folder); }, true,
      attention);
  if (h == nullptr || IntItem(link, 0, kFailed) != kDone) return names;
  const std::string filter = firstLetter != 0 ? std::string(1, firstLetter) : std::string();
  while (names.size() < kMostNames) {
    h = task_.AskHost(code::kNextEntry, [&](APLLink& l) { l.AddString(filter); }, false,
                      attention);
    if (h == nullptr || attention) break;
    const int32_t length = IntItem(link, 0, 0);
    const std::string name = StringItem(link, 1);
    if (length <= 0 || name.empty()) break;
    names.push_back(name);
  }
  task_.AskHost(code::kEndListing, [](APLLink&) {}, false, attention);
  return names;
}

int ClientWorkspaceFiles::FolderMatrix(const std::string& folder, uint8_t* destination,
                                       int64_t room) {
  if (!OnClient()) return WorkspaceFileCalls::FolderMatrix(folder, destination, room);
  APLLink& link = task_.Link();
  bool attention = false;
  const LinkHeader* h = task_.AskHost(
      code::kListFolder,
      [&](APLLink& l) {
        l.AddString(folder.empty() ? "." : folder);
        l.AddInt(0);
      },
      true, attention);
  if (h == nullptr) return xarray::kDomain;
  const int32_t result = IntItem(link, 0, xarray::kDomain);
  if (result != 0) return result;
  if (link.ItemCount() < 2 || link.ItemKind(1) != link_item::kArray) return xarray::kDomain;
  return link.CopyArrayItem(1, destination, uint64_t(room));
}

}  // namespace zelk
