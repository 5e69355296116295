// Exchange arrays: a value as the host sees it, the array's heap object
// without the owner reference before it (a nested array holds its items
// within itself, so the copy is self-contained).  Words are native.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

namespace xarray {
constexpr int64_t kTypeWord = 8;   // element type, 0, rank × 4
constexpr int64_t kShape = 12;
constexpr uint32_t kCharacterMatrix = 0x0008000B;
}  // namespace xarray

// Copies the array object at `value` into `out` as an exchange array (tag
// word 0).  Returns 0, or 4 (WS FULL) when it is larger than `room`.
uint16_t FlattenArrayInto(const Workspace& ws, uint32_t value, std::vector<uint8_t>& out, uint32_t room);

// A word of an exchange array.
uint32_t ExchangeWord(const std::vector<uint8_t>& array, size_t offset);

}  // namespace zelk
