// New simple arrays pushed as results.
#include "interpreter/sysfn/result_arrays.h"

#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr uint8_t kShyResult = 1;  // in the owning entry's aux byte

// Allocates an array of the shape given (no dimensions for a scalar) and
// returns the offset of its first element.
int64_t Allocate(Workspace& ws, uint8_t type, uint64_t count, std::initializer_list<uint32_t> shape) {
  const uint32_t at = AllocateArray(ws, int64_t(count), uint32_t(4 * shape.size()), type);
  uint32_t k = 0;
  for (uint32_t dimension : shape) ws.setU32(at + 4 * k++, dimension);
  return int64_t(at) + 4 * int64_t(shape.size());
}

void WriteBytes(Workspace& ws, int64_t data, const void* bytes, uint64_t n) {
  if (n != 0) std::memcpy(ws.at(data, int64_t(n)), bytes, n);
}

}  // namespace

void PushIntegers(Workspace& ws, std::span<const int32_t> values, bool scalar) {
  const int64_t data = scalar ? Allocate(ws, etype::kInteger, 1, {})
                              : Allocate(ws, etype::kInteger, values.size(), {uint32_t(values.size())});
  WriteBytes(ws, data, values.data(), 4 * values.size());
}

void PushIntegerScalar(Workspace& ws, int32_t value) { PushIntegers(ws, {&value, 1}, true); }

void PushNumbers(Workspace& ws, uint8_t type, std::span<const uint32_t> shape,
                 std::span<const double> values) {
  const uint32_t at = AllocateArray(ws, int64_t(values.size()), uint32_t(4 * shape.size()), type);
  for (size_t k = 0; k < shape.size(); ++k) ws.setU32(at + 4 * int64_t(k), shape[k]);
  const int64_t data = int64_t(at) + 4 * int64_t(shape.size());
  const uint64_t n = values.size();
  if (type == etype::kFloat) return WriteBytes(ws, data, values.data(), 8 * n);
  if (type == etype::kInteger) {
    for (uint64_t i = 0; i < n; ++i) ws.setI32(data + 4 * int64_t(i), int32_t(values[i]));
    return;
  }
  // Unused bits after the last boolean are zero.
  for (uint64_t w = 0; w < (n + 31) / 32; ++w) {
    uint32_t word = 0;
    for (uint64_t i = 32 * w; i < n && i < 32 * w + 32; ++i)
      if (values[i] != 0) word |= BooleanBitMask(i);
    ws.setU32(data + 4 * int64_t(w), word);
  }
}

void PushCharacters(Workspace& ws, std::span<const uint8_t> codes, bool scalar) {
  const int64_t data = scalar ? Allocate(ws, etype::kCharacter, 1, {})
                              : Allocate(ws, etype::kCharacter, codes.size(), {uint32_t(codes.size())});
  WriteBytes(ws, data, codes.data(), codes.size());
}

void PushIntegerMatrix(Workspace& ws, std::span<const int32_t> values, uint32_t rows, uint32_t columns) {
  const int64_t data = Allocate(ws, etype::kInteger, values.size(), {rows, columns});
  WriteBytes(ws, data, values.data(), 4 * values.size());
}

void PushShyEmptyVector(Workspace& ws) {
  PushIntegers(ws, {});
  ws.setU8(ws.u32(hdr::kStackPointer) + entry::kAux, kShyResult);
}

void PushCharacterMatrix(Workspace& ws, std::span<const uint8_t> codes, uint32_t rows, uint32_t columns) {
  const int64_t data = Allocate(ws, etype::kCharacter, codes.size(), {rows, columns});
  WriteBytes(ws, data, codes.data(), codes.size());
}

}  // namespace zelk
