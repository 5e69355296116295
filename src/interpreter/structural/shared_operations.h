// Small operations shared by the structural primitives, the operators, the
// indexing module and the scalar comparison loops: element sizes, copying one
// element or one item into the result, duplicating the right argument, and
// reading the next argument element as a double.
//
// They check nothing beyond what is said: their callers have tested ranks,
// lengths and types.  Offsets are workspace offsets; any call that allocates
// may move objects, so callers re-read offsets from owner slots afterwards.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;


// The workspace offset of the element at a descriptor's cursor (for
// booleans, of the word that holds it).
int64_t CursorAddress(const Workspace& ws, int64_t descriptor);

// Copies element i of the argument under the descriptor at `source` (counted
// from its cursor) to element j of the result (counted from the result
// cursor).  A boolean is moved bit by bit; the other bits of the word stay.
void CopyElement(Workspace& ws, uint32_t i, uint32_t j, int64_t source);
void CopyElementFromRight(Workspace& ws, uint32_t i, uint32_t j);

// The workspace offset of element n counted from the descriptor's cursor; for
// booleans, of the word that holds bit n.
int64_t ElementAddress(Workspace& ws, uint32_t n, int64_t descriptor);

// Allocates the result (count, shape bytes, type); a nested result gets an
// item area as large as the right argument's, filled with a copy of it, so
// that copied item words keep referring to copied items.  Returns the offset
// of the result's shape words.
uint32_t AllocateLikeRight(Workspace& ws, int64_t count, uint32_t shapeBytes, uint8_t type);

// Makes the result a copy of the right argument; gives back its type and the
// result object's offset.
void DuplicateRightArgument(Workspace& ws, uint8_t& type, uint32_t& result);

// The same, for a primitive whose result is its right argument unchanged.
void CopyRightAsResult(Workspace& ws);

// Bytes of a nested array's item area (its items and any stored prototype),
// and of the largest item image in it (for an empty one, of its prototype).
uint64_t ItemAreaBytes(const Workspace& ws, uint32_t nested);
uint64_t LargestItemBytes(const Workspace& ws, uint32_t nested);

// The shape words of an array.
std::vector<uint32_t> ArrayShape(const Workspace& ws, uint32_t object);

// Makes a result object of one item of the right argument.  The item lies at
// `itemOffset` from `base`, which on entry is the right argument object's
// offset and is found again after every allocation.  With the squad-selection
// mode bit set, an item that is nested or not a scalar comes back enclosed
// (and the answer is 0, with the item's size in `itemSize`); otherwise the
// answer is `passThrough`.
uint32_t CopyItemAsResult(Workspace& ws, uint32_t passThrough, uint32_t itemOffset,
                          uint32_t& itemSize, uint32_t& base);

// The next element of the left or right argument as a double, for loops that
// keep their own position: `address` is the workspace offset of the element
// (for booleans, of its word, with `bitPosition` 31 for the first element of
// a word); `step` is 0 for a single element that is extended, else the byte
// step (booleans: 1).
double NextLeftAsDouble(Workspace& ws, int& bitPosition, uint32_t step, int64_t& address);
double NextRightAsDouble(Workspace& ws, int& bitPosition, uint32_t step, int64_t& address);

}  // namespace zelk
