// Read-only views of arrays for the comparing primitives (match, the
// searches, find): an array object, or one element of a simple array seen as
// a scalar, with its elements reached through plain pointers.
//
// A view is made after the last allocation of the primitive that uses it and
// is valid until the next one: compaction would move what it points at.  The
// object and each item are checked once against the block and against the
// array that contains them; reads inside them go unchecked.
#pragma once

#include <cstdint>
#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;
class ComparisonTolerance;

struct ArrayView {
  int64_t object = -1;           // the array object; -1 for an element of a simple array
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  uint64_t count = 1;
  const uint8_t* data = nullptr;  // the first element, item word, or boolean word
  // Booleans: the bit of the first element counted from bit 31 of the first
  // word; the index vector: the index of the first element.
  uint64_t first = 0;
  uint32_t size = 0;              // the object's bytes; 0 for an element
};

// What an element is, for equality: numbers (booleans, integers, doubles and
// index vectors) equal numbers, characters characters, 16-byte cells
// identical cells.
enum class ElementKind : uint8_t { kNumber, kCharacter, kCell, kItems };
ElementKind KindOf(uint8_t type);

// The array at `object`.  SYSTEM ERROR when it does not lie in the workspace
// or its data does not fit its size.
ArrayView ViewArray(Workspace& ws, int64_t object);
// Item i of an array in ravel order: an item of a nested array, or element i
// of a simple one as a scalar.
ArrayView ItemOf(Workspace& ws, const ArrayView& array, uint64_t i);
// The stored prototype of an empty nested array; false when it has none.
bool StoredPrototype(Workspace& ws, const ArrayView& empty, ArrayView* prototype);

inline bool IsNested(const ArrayView& v) { return v.type == etype::kNested; }
inline uint32_t ShapeWord(const ArrayView& v, uint32_t k) {
  uint32_t n;
  std::memcpy(&n, v.shape + 4 * k, 4);
  return n;
}

// Element i of a simple numeric view as a double (exact for every type).
inline double NumberAt(const ArrayView& v, uint64_t i) {
  switch (v.type) {
    case etype::kBoolean:
      return double(BooleanAt(v.data, v.first + i));
    case etype::kInteger: {
      int32_t n;
      std::memcpy(&n, v.data + 4 * i, 4);
      return double(n);
    }
    case etype::kIndexVector: {
      int32_t origin;
      std::memcpy(&origin, v.data, 4);
      return double(origin) + double(v.first + i);
    }
    default: {
      double d;
      std::memcpy(&d, v.data + 8 * i, 8);
      return d;
    }
  }
}
inline uint8_t CharacterAt(const ArrayView& v, uint64_t i) { return v.data[i]; }
inline const uint8_t* CellAt(const ArrayView& v, uint64_t i) { return v.data + 16 * i; }

// Whether element i of simple `a` equals element j of simple `b`.
bool ElementsMatch(const ComparisonTolerance& tolerance, const ArrayView& a, uint64_t i,
                   const ArrayView& b, uint64_t j);

}  // namespace zelk
