// The sorting engine behind ⍋ and ⍒: the order of n keys (the elements of a
// vector or the major cells of an array), ascending or descending, equal keys
// in order of position in both directions.
//
// Such an order is unique, so every method gives the same answer: vectors of
// integers and floats are sorted by radix, character vectors by counting,
// anything else by a merge sort, each with its working space in the free
// space above the heap top; when that space is too small the weak-heap sort
// does it in place in the result.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// What a key's elements are.  A key is one element of a vector or a cell of
// L elements, compared element by element; the first that differs decides.
enum class GradeKeyKind : uint8_t {
  kBoolean,    // packed booleans, 0 before 1
  kInteger,    // signed 32-bit integers
  kFloat,      // doubles, compared exactly by value: ¯0 equals 0
  kCollated,   // characters, each ranked by a table of 256 bytes
  kKeyTables,  // characters under r tables of 256 positions
};

// Where the keys lie and how they rank.  The pointers are into the workspace
// and stay valid only while nothing allocates.
struct GradeKeys {
  GradeKeyKind kind = GradeKeyKind::kInteger;
  // The first element of the first key; for booleans the first data word
  // (key k, from 0, starts at bit k·L).
  const uint8_t* data = nullptr;
  uint64_t cellLength = 1;                  // L, elements per key
  const uint8_t* collatingTable = nullptr;  // kCollated: rank of each code
  // kKeyTables: r tables of 256 entries, compared in turn over the whole
  // cell; table 0 decides first.
  const int32_t* keyTables = nullptr;
  uint32_t keyTableCount = 0;
};

// Vectors of at least this many keys are sorted by distribution (radix or
// counting) rather than by comparisons.
constexpr uint32_t kDistributionSortFrom = 256;
// The merge sort starts from runs of this many keys sorted by insertion.
constexpr uint32_t kInsertionRun = 16;

// Writes into the n 32-bit slots at `result` (a result object's data in the
// workspace, n ≥ 2) the indices from `origin` that sort the keys.  Nothing
// allocates; INTERRUPT may leave from the attention countdown.
void SortGradeIndices(Workspace& ws, const GradeKeys& keys, uint32_t n, bool descending,
                      int32_t origin, uint8_t* result);

// The same order by the weak-heap sort, which needs no working space.
void SortGradeIndicesInPlace(Workspace& ws, const GradeKeys& keys, uint32_t n, bool descending,
                             int32_t origin, uint8_t* result);

}  // namespace zelk
