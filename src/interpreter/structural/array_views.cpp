// Views of arrays and items for the comparing primitives.
#include "interpreter/structural/array_views.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

namespace {

// Larger element counts than any workspace holds.
constexpr uint64_t kCountLimit = uint64_t(1) << 40;

int64_t DataOffset(const ArrayView& v) { return v.object + obj::kShape + 4 * int64_t(v.rank); }

}  // namespace

ElementKind KindOf(uint8_t type) {
  switch (type) {
    case etype::kCharacter: return ElementKind::kCharacter;
    case etype::kCell16: return ElementKind::kCell;
    case etype::kNested: return ElementKind::kItems;
    default: return ElementKind::kNumber;
  }
}

ArrayView ViewArray(Workspace& ws, int64_t object) {
  const uint32_t size = ws.u32(object + obj::kSize);
  if (size < obj::kShape) RaiseSystemError(ws);
  const uint8_t* base = ws.at(object, size);
  ArrayView v;
  v.object = object;
  v.size = size;
  v.type = base[obj::kType];
  const uint32_t rankBytes = uint32_t(base[obj::kRankBytes]) | uint32_t(base[obj::kRankBytes + 1]) << 8;
  if (rankBytes % 4 != 0 || obj::kShape + rankBytes > size) RaiseSystemError(ws);
  v.rank = rankBytes / 4;
  v.shape = base + obj::kShape;
  // An axis of 0 empties the array whatever the axes before it multiply to.
  bool empty = false;
  for (uint32_t k = 0; k < v.rank; ++k) {
    const uint64_t extent = ShapeWord(v, k);
    if (extent == 0)
      empty = true;
    else if (v.count <= kCountLimit)
      v.count = extent > kCountLimit / v.count ? kCountLimit + 1 : v.count * extent;
  }
  if (empty) v.count = 0;
  if (v.count > kCountLimit) RaiseSystemError(ws);
  v.data = base + obj::kShape + rankBytes;
  uint64_t dataBytes;
  switch (v.type) {
    case etype::kBoolean:
    case etype::kInteger:
    case etype::kFloat:
    case etype::kCharacter:
    case etype::kCell16:
    case etype::kNested:
      dataBytes = ElementDataBytes(v.type, v.count);
      break;
    case etype::kIndexVector:
      dataBytes = 4;
      break;
    default:
      RaiseSystemError(ws);
  }
  if (obj::kShape + rankBytes + dataBytes > size) RaiseSystemError(ws);
  return v;
}

ArrayView ItemOf(Workspace& ws, const ArrayView& array, uint64_t i) {
  if (IsNested(array)) {
    const uint32_t word = LoadWord(array.data + 4 * i);
    const uint64_t itemsStart = obj::kShape + 4 * uint64_t(array.rank) + 4 * array.count;
    if (word < itemsStart || uint64_t(word) + obj::kShape > array.size) RaiseSystemError(ws);
    const ArrayView item = ViewArray(ws, array.object + word);
    if (uint64_t(word) + item.size > array.size) RaiseSystemError(ws);
    return item;
  }
  ArrayView element;
  element.type = array.type;
  switch (array.type) {
    case etype::kBoolean:
    case etype::kIndexVector:
      element.data = array.data;
      element.first = array.first + i;
      break;
    default:
      element.data = array.data + ElementSizeOfType(array.type) * i;
  }
  return element;
}

bool StoredPrototype(Workspace& ws, const ArrayView& empty, ArrayView* prototype) {
  const int64_t at = DataOffset(empty);
  const int64_t room = empty.object + int64_t(empty.size) - at;
  if (room < obj::kShape) return false;
  *prototype = ViewArray(ws, at);
  if (prototype->size > room) RaiseSystemError(ws);
  return true;
}

bool ElementsMatch(const ComparisonTolerance& tolerance, const ArrayView& a, uint64_t i,
                   const ArrayView& b, uint64_t j) {
  const ElementKind kind = KindOf(a.type);
  if (kind != KindOf(b.type)) return false;
  switch (kind) {
    case ElementKind::kNumber:
      return tolerance.Equal(NumberAt(a, i), NumberAt(b, j),
                             a.type == etype::kFloat || b.type == etype::kFloat);
    case ElementKind::kCharacter:
      return CharacterAt(a, i) == CharacterAt(b, j);
    case ElementKind::kCell:
      return std::memcmp(CellAt(a, i), CellAt(b, j), 16) == 0;
    default:
      return false;
  }
}

}  // namespace zelk
