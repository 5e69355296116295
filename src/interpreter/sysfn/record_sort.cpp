// A gapped insertion sort of fixed-width records.
#include "interpreter/sysfn/record_sort.h"

#include <array>
#include <cstring>

#include "interpreter/engine/image.h"

namespace zelk {

namespace {
// The passes' gaps; the last pass, with gap 1, is a plain insertion sort.
constexpr std::array<uint32_t, 4> kGaps = {9, 5, 3, 1};
}  // namespace

void SortFixedRecords(uint8_t* first, uint32_t count, uint32_t width) {
  if (count < 2 || width > kWidestSortedRecord || width == 0) return;
  std::array<uint8_t, kWidestSortedRecord> scratch;
  auto record = [&](uint64_t i) { return first + i * width; };
  for (const uint32_t gap : kGaps) {
    if (gap >= count) continue;
    for (uint64_t i = 0; i + gap < count; ++i) {
      std::memcpy(scratch.data(), record(i + gap), width);
      int64_t j = int64_t(i);
      // memcmp compares bytes as unsigned values.
      while (j >= 0 && std::memcmp(record(uint64_t(j)), scratch.data(), width) > 0) {
        std::memcpy(record(uint64_t(j) + gap), record(uint64_t(j)), width);
        j -= gap;
      }
      std::memcpy(record(uint64_t(j + gap)), scratch.data(), width);
    }
  }
}

void SortFixedRecords(Workspace& ws, uint32_t count, uint32_t width, int64_t first) {
  if (count < 2 || width > kWidestSortedRecord || width == 0) return;
  SortFixedRecords(ws.at(first, int64_t(count) * width), count, width);
}

}  // namespace zelk
