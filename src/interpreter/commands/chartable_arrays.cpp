// The chartable-data test on exchange arrays.
#include "interpreter/commands/chartable_arrays.h"

#include <cstring>
#include <vector>

#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {

constexpr uint32_t kLongestLabel = 99;

struct ArrayView {
  const uint8_t* bytes = nullptr;
  uint64_t available = 0;
  uint8_t type = 0;
  uint32_t rank = 0;
  uint32_t shape[2] = {0, 0};
  uint64_t dataOffset = 0;
};

uint32_t U32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The header of an array that lies whole within `available`; false
// otherwise (ranks above 2 are read as far as the rank).
bool View(const uint8_t* bytes, uint64_t available, ArrayView& view) {
  if (!bytes || available < xarray::kHeaderBytes) return false;
  const uint32_t length = U32(bytes + 4);
  if (length < xarray::kHeaderBytes || length > available) return false;
  const uint32_t typeWord = U32(bytes + 8);
  view.bytes = bytes;
  view.available = length;
  view.type = uint8_t(typeWord & 0xFF);
  view.rank = (typeWord >> 16) / 4;
  if (view.rank > 2) return true;
  view.dataOffset = xarray::kHeaderBytes + 4ull * view.rank;
  if (view.dataOffset > length) return false;
  for (uint32_t i = 0; i < view.rank; ++i) view.shape[i] = U32(bytes + xarray::kHeaderBytes + 4 * i);
  return true;
}

bool IsNumericType(uint8_t type) { return type == xarray::kBoolean || type == xarray::kInteger || type == xarray::kFloat; }

// Item `index` of a nested array.
bool Item(const ArrayView& nested, uint64_t index, ArrayView& item) {
  const uint64_t at = nested.dataOffset + 4 * index;
  if (at + 4 > nested.available) return false;
  const uint32_t offset = U32(nested.bytes + at);
  if (offset >= nested.available) return false;
  return View(nested.bytes + offset, nested.available - offset, item);
}

bool IsLabel(const ArrayView& item) {
  if (item.type != xarray::kCharacter || item.rank > 2) return false;
  std::vector<uint8_t> text(kLongestLabel + 1);
  return XArrayGetRawString(item.bytes, item.available, text.data(), kLongestLabel) == 0;
}

bool IsValue(const ArrayView& item) {
  return IsNumericType(item.type) && (item.rank == 0 || (item.rank == 1 && item.shape[0] == 1));
}

bool IsCharacterArray(const ArrayView& nested, uint64_t index) {
  ArrayView item;
  return Item(nested, index, item) && item.type == xarray::kCharacter;
}

// Labels and values in two lines of a nested matrix: `count` pairs, the
// k-th label at labelAt(k) and value at valueAt(k).
template <typename LabelAt, typename ValueAt>
bool PairsQualify(const ArrayView& nested, uint64_t count, LabelAt labelAt, ValueAt valueAt) {
  for (uint64_t k = 0; k < count; ++k) {
    ArrayView label, value;
    if (!Item(nested, labelAt(k), label) || !IsLabel(label)) return false;
    if (!Item(nested, valueAt(k), value) || !IsValue(value)) return false;
  }
  return true;
}

}  // namespace

bool IsChartableArray(const uint8_t* array, uint64_t available) {
  ArrayView view;
  if (!View(array, available, view) || view.rank > 2) return false;
  if (IsNumericType(view.type)) {
    if (view.rank == 1) return view.shape[0] >= 2;
    if (view.rank != 2) return false;
    const uint32_t r = view.shape[0], c = view.shape[1];
    return (r == 1 && c >= 3) || (c == 1 && r >= 3) || (r > 1 && c > 1);
  }
  if (view.type != xarray::kNested || view.rank != 2) return false;
  const uint64_t r = view.shape[0], c = view.shape[1];
  // The items' offsets must lie within the array.
  if (view.dataOffset + 4 * r * c > view.available) return false;
  if (r == 2) {
    const uint64_t labels = IsCharacterArray(view, 0) ? 0 : 1;
    const uint64_t values = 1 - labels;
    if (PairsQualify(view, c, [&](uint64_t k) { return labels * c + k; },
                     [&](uint64_t k) { return values * c + k; }))
      return true;
  }
  if (c == 2) {
    if (r == 0) return true;
    const uint64_t labels = IsCharacterArray(view, 0) ? 0 : 1;
    const uint64_t values = 1 - labels;
    return PairsQualify(view, r, [&](uint64_t k) { return k * 2 + labels; },
                        [&](uint64_t k) { return k * 2 + values; });
  }
  return false;
}

}  // namespace zelk
