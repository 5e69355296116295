// Reading and writing resource files.
#include "host/resources/resource_store.h"

#include <fstream>
#include <iterator>

#include "host/resources/stream.h"

namespace zelk {

namespace {
constexpr uint32_t kMagic = OSType("ZRSC");
constexpr uint16_t kVersion = 1;
}  // namespace

ResourceStore ResourceStore::FromBytes(std::vector<uint8_t> bytes) {
  ResourceStore store;
  try {
    LStream stream(bytes);
    if (stream.ReadU32() != kMagic || stream.ReadU16() != kVersion) {
      throw LException(error_code::kBadResourceFile);
    }
    uint32_t count = stream.ReadU32();
    // Each entry takes at least 15 bytes: a count beyond that is damage, and
    // is refused before anything is allocated for it.
    if (count > stream.Remaining() / 15) throw LException(error_code::kBadResourceFile);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t type = stream.ReadU32();
      int16_t id = stream.ReadS16();
      std::string name = stream.ReadPString();
      uint32_t offset = stream.ReadU32();
      uint32_t length = stream.ReadU32();
      if (offset > bytes.size() || length > bytes.size() - offset) {
        throw LException(error_code::kBadResourceFile);
      }
      auto begin = bytes.begin() + offset;
      if (store.entries_.count({type, id})) throw LException(error_code::kBadResourceFile);
      store.entries_[{type, id}] = Entry{std::move(name), std::vector<uint8_t>(begin, begin + length)};
    }
  } catch (const LException&) {
    throw LException(error_code::kBadResourceFile);
  }
  return store;
}

std::optional<ResourceStore> ResourceStore::Load(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = "cannot open " + path;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    return FromBytes(std::move(bytes));
  } catch (const LException&) {
    if (error) *error = path + " is not a resource file or is damaged";
    return std::nullopt;
  }
}

void ResourceStore::Add(uint32_t type, int16_t id, const std::string& name, std::vector<uint8_t> data) {
  entries_[{type, id}] = Entry{name, std::move(data)};
}

std::vector<uint8_t> ResourceStore::Serialize() const {
  size_t header = 10;
  for (const auto& [key, entry] : entries_) header += 15 + std::min<size_t>(entry.name.size(), 255);
  LStreamWriter out;
  out.WriteU32(kMagic);
  out.WriteU16(kVersion);
  out.WriteU32(static_cast<uint32_t>(entries_.size()));
  size_t offset = header;
  for (const auto& [key, entry] : entries_) {
    out.WriteU32(key.first);
    out.WriteS16(key.second);
    out.WritePString(entry.name);
    out.WriteU32(static_cast<uint32_t>(offset));
    out.WriteU32(static_cast<uint32_t>(entry.data.size()));
    offset += entry.data.size();
  }
  for (const auto& [key, entry] : entries_) out.WriteBytes(entry.data);
  return out.Take();
}

std::optional<std::span<const uint8_t>> ResourceStore::Find(uint32_t type, int16_t id) const {
  auto it = entries_.find({type, id});
  if (it == entries_.end()) return std::nullopt;
  return std::span<const uint8_t>(it->second.data);
}

std::span<const uint8_t> ResourceStore::Get(uint32_t type, int16_t id) const {
  auto found = Find(type, id);
  if (!found) throw LException(error_code::kResourceNotFound);
  return *found;
}

std::optional<int16_t> ResourceStore::FindIdByName(uint32_t type, const std::string& name) const {
  for (const auto& [key, entry] : entries_) {
    if (key.first == type && entry.name == name) return key.second;
  }
  return std::nullopt;
}

std::string ResourceStore::NameOf(uint32_t type, int16_t id) const {
  auto it = entries_.find({type, id});
  return it == entries_.end() ? std::string() : it->second.name;
}

std::vector<int16_t> ResourceStore::IdsOfType(uint32_t type) const {
  std::vector<int16_t> ids;
  for (const auto& [key, entry] : entries_) {
    if (key.first == type) ids.push_back(key.second);
  }
  return ids;
}

ResourceStore& ResourceStore::Application() {
  static ResourceStore store;
  return store;
}

void ResourceStore::SetApplication(ResourceStore store) { Application() = std::move(store); }

}  // namespace zelk
