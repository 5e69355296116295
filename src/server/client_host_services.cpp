// The server task's host services on the client's machine.
#include "server/client_host_services.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/errors.h"
#include "link/apl_link.h"
#include "link/link_file_locks.h"
#include "server/server_task.h"

namespace zelk {

namespace {

// The requests of the client's files, workspaces and native files.
namespace code {
constexpr uint16_t kOpen = 2025, kRead = 2026, kWrite = 2027, kPosition = 2028, kClose = 2029,
                   kDelete = 2030, kOpenWorkspace = 2031, kWorkspaceSize = 2032,
                   kDeleteWorkspace = 2033, kCreateWorkspace = 2034, kBeginListing = 2035,
                   kNextEntry = 2036, kEndListing = 2037, kErrorText = 2038, kListFolder = 2039,
                   kNativeCreate = 2040, kNativeOpen = 2041, kNativeClose = 2042,
                   kNativeErase = 2043, kNativePosition = 2044, kNativeRead = 2045,
                   kNativeWrite = 2046, kRename = 2047, kNativeResize = 2048, kSetType = 2049,
                   kGetType = 2050, kNativeLock = 2051;
}  // namespace code

// The room a type-and-creator answer is asked for, and the block the
// client answers with: type, NUL, creator, NUL and room to spare.
constexpr size_t kSmallestTypeRoom = 100;
constexpr uint32_t kTypeBlock = 20;
// The longest error or lock text taken from the client.
constexpr size_t kLongestText = 1024;

}  // namespace

APLLink& ClientHostServices::Link() { return task_.Link(); }

template <typename Items>
bool ClientHostServices::Ask(uint16_t requestCode, bool tick, Items items, bool* attention) {
  bool noticed = false;
  const LinkHeader* h = task_.AskHost(requestCode, items, tick, noticed);
  attention_ = noticed;
  if (attention != nullptr) *attention = noticed;
  return h != nullptr;
}

template <typename Items>
bool ClientHostServices::AskInt(uint16_t requestCode, bool tick, Items items, int32_t& value) {
  return Ask(requestCode, tick, items) && Int(0, value);
}

template <typename Items>
int ClientHostServices::AskStatus(uint16_t requestCode, bool tick, Items items) {
  int32_t status = kFailed;
  if (!AskInt(requestCode, tick, items, status)) return Malformed(kFailed);
  return Status(status);
}

bool ClientHostServices::Int(uint32_t index, int32_t& value) {
  APLLink& link = Link();
  if (index >= link.ItemCount() || link.ItemKind(index) != link_item::kInteger) return false;
  value = link.GetInt(index);
  return true;
}

bool ClientHostServices::String(uint32_t index, std::string& value) {
  APLLink& link = Link();
  if (index >= link.ItemCount() || link.ItemKind(index) != link_item::kString) return false;
  uint32_t length = 0;
  const char* text = link.GetString(index, &length);
  value.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
  return true;
}

int ClientHostServices::Status(int status) {
  if (status == kFailed) errorNumber_ = kClientError;
  return status;
}

int32_t ClientHostServices::ClientFailed() {
  errorNumber_ = kClientError;
  return -1;
}

int ClientHostServices::Malformed(int result) {
  errorNumber_ = EPROTO;
  return result;
}

// --- buffered files ---------------------------------------------------------------------------

int ClientHostServices::OpenClientFile(const std::string& path, const char* mode,
                                       int32_t& handle) {
  int32_t status = kFailed;
  if (!Ask(code::kOpen, true, [&](APLLink& l) {
        l.AddString(path);
        l.AddString(mode);
      }))
    return Malformed(kFailed);
  if (!Int(0, status)) return Malformed(kFailed);
  if (status == kDone && !Int(1, handle)) return Malformed(kFailed);
  return Status(status);
}

int ClientHostServices::ReadClientFile(int32_t handle, uint64_t count, uint8_t* buffer,
                                       uint64_t& got) {
  got = 0;
  while (got < count) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(count - got, kLargestPiece));
    bool attention = false;
    const bool answered = Ask(
        code::kRead, false,
        [&](APLLink& l) {
          l.AddInt(handle);
          l.AddInt(int32_t(piece));
        },
        &attention);
    // An interrupt stops the transfer.
    if (attention) {
      errorNumber_ = 0;
      return kFailed;
    }
    int32_t status = kFailed;
    if (!answered || !Int(0, status)) return Malformed(kFailed);
    if (status != kDone && status != kEndOfFile) return Status(status);
    APLLink& link = Link();
    if (link.ItemCount() < 2 || link.ItemKind(1) != link_item::kBlock) return Malformed(kFailed);
    uint32_t bytes = 0;
    link.GetBlock(1, bytes);
    // Never more than was asked for, and a piece answered as whole must be.
    if (bytes > piece || (status == kDone && bytes != piece)) return Malformed(kFailed);
    if (link.CopyBlockItem(1, buffer + got, piece) != 0) return Malformed(kFailed);
    got += bytes;
    if (status == kEndOfFile) return kEndOfFile;
  }
  return kDone;
}

int ClientHostServices::WriteClientFile(int32_t handle, uint64_t count, const uint8_t* data) {
  for (uint64_t done = 0; done < count;) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(count - done, kLargestPiece));
    bool attention = false;
    const bool answered = Ask(
        code::kWrite, false,
        [&](APLLink& l) {
          l.AddInt(handle);
          l.AddBlock(data + done, piece);
        },
        &attention);
    if (attention) {
      errorNumber_ = 0;
      return kFailed;
    }
    int32_t status = kFailed;
    if (!answered || !Int(0, status)) return Malformed(kFailed);
    if (status != kDone) return Status(status == kEndOfFile ? kFailed : status);
    done += piece;
  }
  return kDone;
}

int ClientHostServices::SetClientFilePosition(int32_t handle, int64_t position) {
  if (position < 0 || position > INT32_MAX) {
    errorNumber_ = EOVERFLOW;
    return kFailed;
  }
  return AskStatus(code::kPosition, true, [&](APLLink& l) {
    l.AddInt(handle);
    l.AddInt(0);
    l.AddInt(int32_t(position));
  });
}

int ClientHostServices::CloseClientFile(int32_t handle) {
  return AskStatus(code::kClose, false, [&](APLLink& l) { l.AddInt(handle); });
}

int ClientHostServices::DeleteClientFile(const std::string& path) {
  return AskStatus(code::kDelete, true, [&](APLLink& l) { l.AddString(path); });
}

int32_t ClientHostServices::RenameClientFile(const std::string& from, const std::string& to) {
  int32_t result = -1;
  if (!AskInt(code::kRename, true,
              [&](APLLink& l) {
                l.AddString(from);
                l.AddString(to);
              }, result))
    return Malformed(-1);
  if (result != 0) return ClientFailed();
  return 0;
}

// --- workspace files --------------------------------------------------------------------------

int ClientHostServices::LoadClientWorkspace(const std::string& name, uint64_t count,
                                            uint8_t* buffer, uint64_t& got) {
  got = 0;
  int32_t status = kFailed, handle = 0;
  if (!AskInt(code::kOpenWorkspace, true, [&](APLLink& l) { l.AddString(name); }, status))
    return Malformed(kFailed);
  if (status != kDone) return Status(status);
  if (!Int(1, handle)) return Malformed(kFailed);
  const int read = ReadClientFile(handle, count, buffer, got);
  const int32_t readError = errorNumber_;
  CloseClientFile(handle);
  errorNumber_ = readError;
  return read == kEndOfFile ? kDone : read;
}

int ClientHostServices::SaveClientWorkspace(const std::string& name,
                                            std::span<const std::span<const uint8_t>> pieces) {
  int32_t status = kFailed, handle = 0;
  std::string path, temporary;
  if (!AskInt(code::kCreateWorkspace, true, [&](APLLink& l) { l.AddString(name); }, status))
    return Malformed(kFailed);
  // A save that finds nothing to write to has failed.
  if (status != kDone) return Status(status == kNotFound ? kFailed : status);
  if (!Int(1, handle) || !String(2, path) || !String(3, temporary) || path.empty() ||
      temporary.empty())
    return Malformed(kFailed);
  int written = kDone;
  for (const std::span<const uint8_t>& piece : pieces) {
    written = WriteClientFile(handle, piece.size(), piece.data());
    if (written != kDone) break;
  }
  const int32_t writeError = errorNumber_;
  const int closed = CloseClientFile(handle);
  if (written != kDone || closed != kDone) {
    // The workspace keeps its old contents, and the temporary goes (a full
    // disc keeps nothing of a save that failed).
    const int32_t error = written != kDone ? writeError : errorNumber_;
    ClientNativeErase(temporary);
    errorNumber_ = error;
    return written != kDone ? written : kFailed;
  }
  // The finished file takes the workspace's name; until then the old one
  // stands untouched.
  if (RenameClientFile(temporary, path) != 0) return kFailed;
  return kDone;
}

int64_t ClientHostServices::ClientWorkspaceSize(const std::string& name) {
  int32_t high = -1, low = -1;
  if (!Ask(code::kWorkspaceSize, true, [&](APLLink& l) { l.AddString(name); }) ||
      !Int(0, high) || !Int(1, low))
    return Malformed(-1);
  if (high == -1 && low == -1) return ClientFailed();
  if (high != 0 || low < 0) return Malformed(-1);
  return low;
}

int ClientHostServices::DeleteClientWorkspace(const std::string& name) {
  return AskStatus(code::kDeleteWorkspace, true, [&](APLLink& l) { l.AddString(name); });
}

int ClientHostServices::BeginClientLibraryListing(const std::string& folder) {
  return AskStatus(code::kBeginListing, true, [&](APLLink& l) { l.AddString(folder); });
}

int32_t ClientHostServices::NextClientLibraryEntry(char filter, std::string& name) {
  name.clear();
  const std::string first = filter != 0 ? std::string(1, filter) : std::string();
  int32_t length = 0;
  if (!Ask(code::kNextEntry, false, [&](APLLink& l) { l.AddString(first); }) ||
      !Int(0, length) || length <= 0 || !String(1, name))
    return 0;
  // The name is what the string holds; a length that says otherwise ends
  // the listing.
  if (name.empty() || size_t(length) != name.size()) {
    name.clear();
    return 0;
  }
  return length;
}

void ClientHostServices::EndClientLibraryListing() {
  Ask(code::kEndListing, false, [](APLLink&) {});
}

std::string ClientHostServices::GetClientErrorText() {
  std::string text;
  if (!Ask(code::kErrorText, false, [](APLLink&) {}) || !String(0, text)) return {};
  text = text.substr(0, std::min(text.find('\0'), kLongestText));
  // At most two line ends come off the end.
  for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i)
    text.pop_back();
  return text;
}

int ClientHostServices::ListClientFolder(const std::string& folder, bool namesOnly,
                                         uint8_t* buffer, uint64_t size) {
  int32_t result = xarray::kDomain;
  if (!AskInt(code::kListFolder, true,
              [&](APLLink& l) {
                l.AddString(folder);
                l.AddInt(namesOnly ? 1 : 0);
              }, result))
    return xarray::kDomain;
  if (result != 0) return result;
  APLLink& link = Link();
  if (link.ItemCount() < 2 || link.ItemKind(1) != link_item::kArray) return xarray::kDomain;
  return link.CopyArrayItem(1, buffer, size);
}

// --- native files -----------------------------------------------------------------------------

int32_t ClientHostServices::ClientNativeCreate(const std::string& path, uint32_t permissions) {
  int32_t descriptor = -1;
  if (!AskInt(code::kNativeCreate, true,
              [&](APLLink& l) {
                l.AddString(path);
                l.AddInt(int32_t(permissions));
              }, descriptor))
    return Malformed(-1);
  if (descriptor < 0) return ClientFailed();
  return descriptor;
}

int32_t ClientHostServices::ClientNativeOpen(const std::string& path, int32_t access) {
  int32_t descriptor = -1;
  if (!AskInt(code::kNativeOpen, true,
              [&](APLLink& l) {
                l.AddString(path);
                l.AddInt(access);
                l.AddInt(0);
              }, descriptor))
    return Malformed(-1);
  if (descriptor < 0) return ClientFailed();
  return descriptor;
}

int32_t ClientHostServices::ClientNativeClose(int32_t descriptor) {
  int32_t result = -1;
  if (!AskInt(code::kNativeClose, true, [&](APLLink& l) { l.AddInt(descriptor); }, result))
    return Malformed(-1);
  if (result != 0) return ClientFailed();
  return 0;
}

int32_t ClientHostServices::ClientNativeErase(const std::string& path) {
  int32_t result = -1;
  if (!AskInt(code::kNativeErase, true, [&](APLLink& l) { l.AddString(path); }, result))
    return Malformed(-1);
  if (result != 0) return ClientFailed();
  return 0;
}

int64_t ClientHostServices::ClientNativePosition(int32_t descriptor, int64_t offset,
                                                 int32_t origin) {
  // The request carries a 31-bit offset; a file position beyond it cannot
  // be told.
  if (offset < 0 || offset > INT32_MAX) {
    errorNumber_ = EOVERFLOW;
    return -1;
  }
  int32_t high = -1, position = -1;
  if (!Ask(code::kNativePosition, true,
           [&](APLLink& l) {
             l.AddInt(descriptor);
             l.AddInt(0);
             l.AddInt(int32_t(offset));
             l.AddInt(origin);
           }) ||
      !Int(0, high) || !Int(1, position))
    return Malformed(-1);
  if (position < 0) return ClientFailed();
  return position;
}

int32_t ClientHostServices::ClientNativeRead(int32_t descriptor, uint8_t* buffer,
                                             uint32_t count) {
  count = std::min(count, kLargestPiece);
  int32_t got = -1;
  if (!AskInt(code::kNativeRead, false,
              [&](APLLink& l) {
                l.AddInt(descriptor);
                l.AddInt(int32_t(count));
              }, got))
    return Malformed(-1);
  if (got < 0) return ClientFailed();
  if (got == 0) return 0;
  // The block must hold exactly the count the reply gives, and no more
  // than was asked for.
  APLLink& link = Link();
  if (uint32_t(got) > count || link.ItemCount() < 2 || link.ItemKind(1) != link_item::kBlock)
    return Malformed(-1);
  uint32_t bytes = 0;
  link.GetBlock(1, bytes);
  if (bytes != uint32_t(got) || link.CopyBlockItem(1, buffer, count) != 0) return Malformed(-1);
  return got;
}

int32_t ClientHostServices::ClientNativeWrite(int32_t descriptor, const uint8_t* data,
                                              uint32_t count) {
  count = std::min(count, kLargestPiece);
  int32_t written = -1;
  if (!AskInt(code::kNativeWrite, false,
              [&](APLLink& l) {
                l.AddInt(descriptor);
                l.AddInt(int32_t(count));
                l.AddBlock(data, count);
              }, written))
    return Malformed(-1);
  if (written < 0 || uint32_t(written) > count) {
    errorNumber_ = written < 0 ? kClientError : EPROTO;
    return -1;
  }
  if (uint32_t(written) != count) errorNumber_ = kClientError;
  return written;
}

bool ClientHostServices::ClientNativeReadAll(int32_t descriptor, uint8_t* buffer, uint64_t count,
                                             uint64_t& done) {
  for (done = 0; done < count;) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(count - done, kLargestPiece));
    const int32_t n = ClientNativeRead(descriptor, buffer + done, piece);
    if (n < 0) return false;
    done += uint32_t(n);
    if (uint32_t(n) < piece) break;
  }
  return true;
}

bool ClientHostServices::ClientNativeWriteAll(int32_t descriptor, const uint8_t* data,
                                              uint64_t count, uint64_t& done) {
  for (done = 0; done < count;) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(count - done, kLargestPiece));
    const int32_t n = ClientNativeWrite(descriptor, data + done, piece);
    if (n < 0) return false;
    done += uint32_t(n);
    if (uint32_t(n) < piece) break;
  }
  return true;
}

int ClientHostServices::ClientNativeResize(int32_t descriptor, int64_t size, int64_t length) {
  if (size < 0 || size > INT32_MAX || length < 0 || length > INT32_MAX) return errc::kSystemLimit;
  int32_t status = errc::kFileIo;
  if (!AskInt(code::kNativeResize, true,
              [&](APLLink& l) {
                l.AddInt(descriptor);
                l.AddInt(0);
                l.AddInt(int32_t(size));
                l.AddInt(0);
                l.AddInt(int32_t(length));
              }, status))
    return Malformed(errc::kFileIo);
  if (status == errc::kFileIo) errorNumber_ = kClientError;
  return status;
}

int ClientHostServices::SetClientFileTypeCreator(const std::string& path, const uint8_t* type,
                                                 size_t typeLength, const uint8_t* creator,
                                                 size_t creatorLength) {
  if ((typeLength != 0 && typeLength != 4) || (creatorLength != 0 && creatorLength != 4))
    return errc::kLength;
  int32_t status = errc::kFileIo;
  if (!AskInt(code::kSetType, true,
              [&](APLLink& l) {
                l.AddString(path);
                l.AddBlock(type, uint32_t(typeLength));
                l.AddBlock(creator, uint32_t(creatorLength));
              }, status))
    return Malformed(errc::kFileIo);
  if (status == errc::kFileIo) errorNumber_ = kClientError;
  return status;
}

int ClientHostServices::GetClientFileTypeCreator(const std::string& path, uint8_t* buffer,
                                                 size_t size, int32_t& typeLength,
                                                 int32_t& creatorLength) {
  if (size < kSmallestTypeRoom) return errc::kWsFull;
  int32_t status = errc::kFileIo;
  if (!AskInt(code::kGetType, true, [&](APLLink& l) { l.AddString(path); }, status))
    return Malformed(errc::kFileIo);
  if (status != 0) {
    if (status == errc::kFileIo) errorNumber_ = kClientError;
    return status;
  }
  APLLink& link = Link();
  uint32_t bytes = 0;
  if (link.ItemCount() < 4 || link.ItemKind(1) != link_item::kBlock || !Int(2, typeLength) ||
      !Int(3, creatorLength))
    return Malformed(errc::kFileIo);
  link.GetBlock(1, bytes);
  // Four characters each, a NUL after each: anything else is no answer.
  if (bytes != kTypeBlock || typeLength != 4 || creatorLength != 4 ||
      link.CopyBlockItem(1, buffer, size) != 0)
    return Malformed(errc::kFileIo);
  return 0;
}

int ClientHostServices::ClientNativeLock(int32_t descriptor, const int32_t arguments[4],
                                         std::string& text) {
  text.clear();
  int32_t status = errc::kNonce;
  if (!AskInt(code::kNativeLock, true,
              [&](APLLink& l) {
                l.AddInt(descriptor);
                for (int i = 0; i < 4; ++i) l.AddInt(arguments[i]);
              }, status))
    return Malformed(errc::kFileIo);
  if (status == errc::kFileIo) {
    String(1, text);
    text = text.substr(0, std::min(text.find('\0'), kLongestText));
    errorNumber_ = kOwnMessageError;
  }
  return status;
}

int ClientHostServices::ClientComponentOpen(const std::string& path, bool exclusive, int32_t& descriptor) {
  descriptor = -1;
  int32_t status = link_file_locks::kFailed;
  if (!AskInt(link_file_locks::kComponentOpen, true,
              [&](APLLink& l) {
                l.AddString(path);
                l.AddInt(exclusive ? 1 : 0);
              }, status) ||
      !Int(1, descriptor) || (status == link_file_locks::kDone) != (descriptor >= 0))
    return Malformed(link_file_locks::kFailed);
  if (status == link_file_locks::kFailed) errorNumber_ = kClientError;
  return status;
}

int ClientHostServices::ClientComponentLock(int32_t descriptor, bool take, bool hold) {
  int32_t status = link_file_locks::kFailed;
  if (!AskInt(link_file_locks::kComponentLock, true,
              [&](APLLink& l) {
                l.AddInt(descriptor);
                l.AddInt(take ? 1 : 0);
                l.AddInt(hold ? 1 : 0);
              }, status))
    return Malformed(link_file_locks::kFailed);
  if (status == link_file_locks::kFailed) errorNumber_ = kClientError;
  return status;
}

char ClientHostServices::GetClientPathSeparator() { return task_.ClientHost().separator; }

bool ClientHostServices::IsClientLocal() const { return task_.ClientIsLocal(); }

}  // namespace zelk
