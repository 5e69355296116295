// Host-call family 18: the resources of the current resource file, by
// four-character type (a2) and 16-bit ID (a3), read and written as raw
// bytes.  The program's resource file lies in the preferences folder
// ("ZELK Program Resources"); reads look there first and then in the
// application's own resources, which writes never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class ResourceStore;

inline constexpr char kProgramResourceFileName[] = "ZELK Program Resources";

int HostCallResourceRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                         uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallResourceWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                          uint32_t nameLength, const uint8_t* value, uint64_t bytes);

// Sub-function 1: the resource's bytes as a character vector (88 when it
// does not exist, 4 when the room is under its size + 16).
int ResourceRead(int32_t subFunction, int32_t type, int32_t id, uint8_t* destination,
                 int64_t room);
// Sub-function 1 replaces the resource by the characters of a character
// vector (creating it), 2 appends them (68 when it does not exist); the
// value is checked first (12 unless a character vector).
int ResourceWrite(int32_t subFunction, int32_t type, int32_t id, const uint8_t* value,
                  uint64_t bytes);

// The bytes of a resource of the current resource file chain (the
// program's file, then the application's), or nothing.
std::optional<std::vector<uint8_t>> CurrentResourceBytes(uint32_t type, int16_t id);

}  // namespace zelk
