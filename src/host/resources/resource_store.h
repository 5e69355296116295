// The resource store: the application's resources (view layouts, menus,
// string lists, cursors, icons, patterns, keymaps) by four-character type and
// 16-bit id, with an optional name.  They are compiled at build time from the
// text sources in the repository into one resource file:
//
//   "ZRSC"  u16 version (1)  u32 count
//   count entries: u32 type, s16 id, pstring name, u32 offset, u32 length
//   the data, each entry's bytes at its offset from the start of the file
//
// all numbers big-endian.  Reading checks every entry against the file's
// size, so a damaged file is refused whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

class ResourceStore {
 public:
  ResourceStore() = default;

  // Reads a resource file's bytes; throws LException(kBadResourceFile) when
  // they are not one.
  static ResourceStore FromBytes(std::vector<uint8_t> bytes);
  // Reads a resource file; nothing (with the reason) when it cannot be read
  // or is damaged.
  static std::optional<ResourceStore> Load(const std::string& path, std::string* error = nullptr);

  void Add(uint32_t type, int16_t id, const std::string& name, std::vector<uint8_t> data);
  std::vector<uint8_t> Serialize() const;

  // The bytes of a resource, or nothing.
  std::optional<std::span<const uint8_t>> Find(uint32_t type, int16_t id) const;
  // The same, throwing LException(kResourceNotFound) when it is missing.
  std::span<const uint8_t> Get(uint32_t type, int16_t id) const;
  std::optional<int16_t> FindIdByName(uint32_t type, const std::string& name) const;
  std::string NameOf(uint32_t type, int16_t id) const;
  std::vector<int16_t> IdsOfType(uint32_t type) const;
  size_t Count() const { return entries_.size(); }

  // The store the application reads its resources from.
  static ResourceStore& Application();
  static void SetApplication(ResourceStore store);

 private:
  struct Entry {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::map<std::pair<uint32_t, int16_t>, Entry> entries_;
};

}  // namespace zelk
