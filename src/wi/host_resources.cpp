// Host-call family 18: resources.
#include "wi/host_resources.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "app/front_end.h"
#include "host/exchange_arrays.h"
#include "host/host_call_channel.h"
#include "host/host_folders.h"
#include "platform/framework/resource_store.h"

namespace zelk {

namespace {

constexpr int32_t kReplace = 1;
constexpr int32_t kAppend = 2;
constexpr int32_t kReadResource = 1;

// The program's resource file of the front end, read on first use (an
// unreadable or damaged file starts an empty one, which the next write
// replaces).
ResourceStore* ProgramResources() {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return nullptr;
  if (!frontEnd->programResources) {
    std::optional<ResourceStore> loaded;
    const std::string path =
        PathInPreferencesFolder(frontEnd->settings.folders, kProgramResourceFileName);
    if (!path.empty()) loaded = ResourceStore::Load(path);
    frontEnd->programResources = std::make_unique<ResourceStore>(loaded ? std::move(*loaded)
                                                                        : ResourceStore());
  }
  return frontEnd->programResources.get();
}

// Writes the program's resource file out: to a new file beside it, then
// over it, so a failed write leaves the old file whole.
void WriteProgramResources(const ResourceStore& store) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr || frontEnd->settings.folders.preferences.empty()) return;
  if (!EnsureFolder(frontEnd->settings.folders.preferences)) return;
  const std::string path =
      PathInPreferencesFolder(frontEnd->settings.folders, kProgramResourceFileName);
  const std::string fresh = path + ".new";
  const std::vector<uint8_t> bytes = store.Serialize();
  std::FILE* file = std::fopen(fresh.c_str(), "wb");
  if (file == nullptr) return;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(fresh.c_str());
    return;
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) std::remove(fresh.c_str());
}

// The resource in the current resource file chain: the program's file,
// then the application's resources.
std::optional<std::span<const uint8_t>> FindResource(uint32_t type, int16_t id) {
  if (ResourceStore* own = ProgramResources())
    if (auto found = own->Find(type, id)) return found;
  return ResourceStore::Application().Find(type, id);
}

}  // namespace

std::optional<std::vector<uint8_t>> CurrentResourceBytes(uint32_t type, int16_t id) {
  const auto found = FindResource(type, id);
  if (!found) return std::nullopt;
  return std::vector<uint8_t>(found->begin(), found->end());
}

int ResourceRead(int32_t subFunction, int32_t type, int32_t id, uint8_t* destination,
                 int64_t room) {
  if (subFunction != kReadResource) return hostcall::kNotOffered;
  const auto found = FindResource(uint32_t(type), int16_t(id));
  if (!found) return hostcall::kNoSuchObject;
  if (found->size() > UINT32_MAX - 19) return hostcall::kHostFailed;
  if (room < int64_t(found->size()) + 16) return xarray::kWsFull;
  return XArrayMakeBytes(destination, found->data(), uint32_t(found->size()), room);
}

int ResourceWrite(int32_t subFunction, int32_t type, int32_t id, const uint8_t* value,
                  uint64_t bytes) {
  uint32_t length = 0, typeWord = 0, count = 0;
  if (value == nullptr || bytes < 16) return xarray::kDomain;
  std::memcpy(&length, value + 4, 4);
  std::memcpy(&typeWord, value + 8, 4);
  std::memcpy(&count, value + 12, 4);
  if (typeWord != xarray::kCharacterVectorType || length > bytes || 16 + uint64_t(count) > length)
    return xarray::kDomain;
  if (subFunction != kReplace && subFunction != kAppend) return hostcall::kNotOffered;
  ResourceStore* own = ProgramResources();
  if (own == nullptr) return hostcall::kHostFailed;
  const uint8_t* characters = value + 16;
  std::vector<uint8_t> data;
  if (subFunction == kAppend) {
    const auto found = FindResource(uint32_t(type), int16_t(id));
    if (!found) return hostcall::kHostFailed;
    if (found->size() + uint64_t(count) > UINT32_MAX) return hostcall::kHostFailed;
    data.reserve(found->size() + count);
    data.assign(found->begin(), found->end());
  }
  data.insert(data.end(), characters, characters + count);
  own->Add(uint32_t(type), int16_t(id), std::string(), std::move(data));
  WriteProgramResources(*own);
  return 0;
}

int HostCallResourceRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                         uint8_t* destination, int64_t room) {
  return ResourceRead(subFunction, a2, a3, destination, room);
}

int HostCallResourceWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                          const uint8_t* value, uint64_t bytes) {
  return ResourceWrite(subFunction, a2, a3, value, bytes);
}

}  // namespace zelk
