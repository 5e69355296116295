// Host-call family 18: the resources of the current resource file, by
// four-character type (a2) and 16-bit ID (a3), read and written as raw
// bytes.  The program's resource file lies in the preferences folder
// ("ZELK Program Resources"); reads look there first and then in the
// application's own resources, which writes never change.  Both front ends
// serve the family with these entries, each keeping its own file record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/host_folders.h"
#include "host/resources/resource_store.h"

namespace zelk {

inline constexpr char kProgramResourceFileName[] = "ZELK Program Resources";

// The program's resource file of a front end, read on first use (an
// unreadable or damaged file starts an empty one, which the next write
// replaces).
class ProgramResourceFile {
 public:
  ResourceStore& Store(const HostFolders& folders);
  // Writes the store out whole (WholeFileWriter), so a failed write leaves
  // the old file as it was: 0, or the error number.
  int Save(const HostFolders& folders) const;

 private:
  std::unique_ptr<ResourceStore> store_;
};

// Sub-function 1: the resource's bytes as a character vector (88 when it
// does not exist, 4 when the room is under its size + 16).
int ResourceRead(ProgramResourceFile& own, const HostFolders& folders, int32_t subFunction,
                 int32_t type, int32_t id, uint8_t* destination, int64_t room);
// Sub-function 1 replaces the resource by the characters of a character
// vector (creating it), 2 appends them (68 when it does not exist); the
// value is checked first (12 unless a character vector).
int ResourceWrite(ProgramResourceFile& own, const HostFolders& folders, int32_t subFunction,
                  int32_t type, int32_t id, const uint8_t* value, uint64_t bytes);

// The bytes of a resource of the current resource file chain (the
// program's file, then the application's), or nothing.
std::optional<std::vector<uint8_t>> CurrentResourceBytes(ProgramResourceFile& own,
                                                         const HostFolders& folders,
                                                         uint32_t type, int16_t id);

}  // namespace zelk
