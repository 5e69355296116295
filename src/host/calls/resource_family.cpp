// Host-call family 18: resources.
#include "host/calls/resource_family.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "host/calls/host_call_channel.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/whole_files.h"

namespace zelk {

namespace {

constexpr int32_t kReplace = 1;
constexpr int32_t kAppend = 2;
constexpr int32_t kReadResource = 1;

// The resource in the current resource file chain: the program's file,
// then the application's resources.
std::optional<std::span<const uint8_t>> FindResource(ProgramResourceFile& own,
                                                     const HostFolders& folders, uint32_t type,
                                                     int16_t id) {
  if (auto found = own.Store(folders).Find(type, id)) return found;
  return ResourceStore::Application().Find(type, id);
}

}  // namespace

ResourceStore& ProgramResourceFile::Store(const HostFolders& folders) {
  if (!store_) {
    std::optional<ResourceStore> loaded;
    const std::string path = PathInPreferencesFolder(folders, kProgramResourceFileName);
    if (!path.empty()) loaded = ResourceStore::Load(path);
    store_ = std::make_unique<ResourceStore>(loaded ? std::move(*loaded) : ResourceStore());
  }
  return *store_;
}

int ProgramResourceFile::Save(const HostFolders& folders) const {
  if (!store_ || folders.preferences.empty()) return ENOENT;
  if (!EnsureFolder(folders.preferences)) return errno != 0 ? errno : EIO;
  const std::string path = PathInPreferencesFolder(folders, kProgramResourceFileName);
  // Made for the user alone, as every file of the preferences folder is.
  const std::vector<uint8_t> bytes = store_->Serialize();
  return WriteWholeFileReplacing(path, std::span<const uint8_t>(bytes), 0600);
}

std::optional<std::vector<uint8_t>> CurrentResourceBytes(ProgramResourceFile& own,
                                                         const HostFolders& folders,
                                                         uint32_t type, int16_t id) {
  const auto found = FindResource(own, folders, type, id);
  if (!found) return std::nullopt;
  return std::vector<uint8_t>(found->begin(), found->end());
}

int ResourceRead(ProgramResourceFile& own, const HostFolders& folders, int32_t subFunction,
                 int32_t type, int32_t id, uint8_t* destination, int64_t room) {
  if (subFunction != kReadResource) return hostcall::kNotOffered;
  const auto found = FindResource(own, folders, uint32_t(type), int16_t(id));
  if (!found) return hostcall::kNoSuchObject;
  if (found->size() > UINT32_MAX - 19) return hostcall::kHostFailed;
  if (room < int64_t(found->size()) + 16) return xarray::kWsFull;
  return XArrayMakeBytes(destination, found->data(), uint32_t(found->size()), room);
}

int ResourceWrite(ProgramResourceFile& own, const HostFolders& folders, int32_t subFunction,
                  int32_t type, int32_t id, const uint8_t* value, uint64_t bytes) {
  const uint8_t* characters = nullptr;
  uint32_t count = 0;
  if (!XArrayCharacters(value, bytes, characters, count)) return xarray::kDomain;
  if (subFunction != kReplace && subFunction != kAppend) return hostcall::kNotOffered;
  std::vector<uint8_t> data;
  if (subFunction == kAppend) {
    const auto found = FindResource(own, folders, uint32_t(type), int16_t(id));
    if (!found) return hostcall::kHostFailed;
    if (found->size() + uint64_t(count) > UINT32_MAX) return hostcall::kHostFailed;
    data.reserve(found->size() + count);
    data.assign(found->begin(), found->end());
  }
  data.insert(data.end(), characters, characters + count);
  own.Store(folders).Add(uint32_t(type), int16_t(id), std::string(), std::move(data));
  // A resource the file could not keep is a failure of the request.
  return own.Save(folders) == 0 ? 0 : hostcall::kHostFailed;
}

}  // namespace zelk
