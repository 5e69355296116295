// The chartable-data test on exchange arrays.
#include "interpreter/commands/chartable_arrays.h"

#include <cstring>
#include <string>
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

// "a character vector of length 3", "a numeric matrix of shape 1 2", ...
std::string Described(const ArrayView& view) {
  const char* kind = IsNumericType(view.type)           ? "numeric "
                     : view.type == xarray::kCharacter ? "character "
                     : view.type == xarray::kNested    ? "nested "
                                                       : "";
  if (view.rank == 0) return std::string("a ") + kind + "scalar";
  if (view.rank == 1) return std::string("a ") + kind + "vector of length " + std::to_string(view.shape[0]);
  if (view.rank == 2)
    return std::string("a ") + kind + "matrix of shape " + std::to_string(view.shape[0]) + " " +
           std::to_string(view.shape[1]);
  return "an array of rank " + std::to_string(view.rank);
}

}  // namespace

std::string ChartRefusal(const uint8_t* array, uint64_t available) {
  ArrayView view;
  if (!View(array, available, view)) return "The value cannot be read as an array.";
  const std::string described = Described(view);
  if (view.rank > 2) return "A chart shows a vector or a matrix, and this is " + described + ".";
  if (IsNumericType(view.type)) {
    if (view.rank == 0) return "A chart shows a vector or a matrix of numbers, and this is " + described + ".";
    if (view.rank == 1)
      return view.shape[0] >= 2 ? std::string() : "A chart needs at least 2 numbers, and this is " + described + ".";
    const uint32_t r = view.shape[0], c = view.shape[1];
    if ((r == 1 && c >= 3) || (c == 1 && r >= 3) || (r > 1 && c > 1)) return {};
    if (r == 1) return "A matrix of one row is charted with at least 3 columns, and this is " + described + ".";
    if (c == 1) return "A matrix of one column is charted with at least 3 rows, and this is " + described + ".";
    return "A chart needs numbers to show, and this is " + described + ".";
  }
  const std::string pairs =
      "A chart shows numbers, or a nested matrix whose two rows or two columns pair labels (texts of at most " +
      std::to_string(kLongestLabel) + " characters) with single numbers";
  if (view.type != xarray::kNested || view.rank != 2) return pairs + ", and this is " + described + ".";
  const uint64_t r = view.shape[0], c = view.shape[1];
  // The items' offsets must lie within the array.
  if (view.dataOffset + 4 * r * c > view.available) return "The value cannot be read as an array.";
  if (r == 2) {
    const uint64_t labels = IsCharacterArray(view, 0) ? 0 : 1;
    const uint64_t values = 1 - labels;
    if (PairsQualify(view, c, [&](uint64_t k) { return labels * c + k; },
                     [&](uint64_t k) { return values * c + k; }))
      return {};
  }
  if (c == 2) {
    if (r == 0) return {};
    const uint64_t labels = IsCharacterArray(view, 0) ? 0 : 1;
    const uint64_t values = 1 - labels;
    if (PairsQualify(view, r, [&](uint64_t k) { return k * 2 + labels; },
                     [&](uint64_t k) { return k * 2 + values; }))
      return {};
  }
  return pairs + ", and this " + described.substr(2) + " does not.";
}

bool IsChartableArray(const uint8_t* array, uint64_t available) { return ChartRefusal(array, available).empty(); }

}  // namespace zelk
