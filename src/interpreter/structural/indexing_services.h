// Services of the indexing module that other modules call: the stride buffer,
// loading one element of an array into the result value slot, copying the
// left value slot, and popping stack entries.
#pragma once

#include <cstdint>

#include "interpreter/engine/work_buffers.h"

namespace zelk {

class Workspace;

// StrideBuffer[k] := the product of the array's shape words after axis k.
// Gives back the rank and the offset of the first shape word; returns
// `passThrough`.  A scalar is a RANK ERROR.
uint32_t FillStrideBuffer(Workspace& ws, uint32_t passThrough, uint32_t& rank, uint32_t object,
                          int64_t& shapeAddress);

// Element k of the data at `data` (a workspace offset) of the given type into
// the result value slot: a boolean as 1 or 0, an integer or float exactly, a
// character as its code in the slot's first byte, a nested item as its item
// word in the slot's first word.  Any other type is an inconsistency.
void LoadElementToResult(Workspace& ws, uint32_t k, int64_t data, uint8_t type);

// The left value slot copied to the result value slot.
void CopyLeftValueToResult(Workspace& ws);

// Pops `count` entries, releasing the object of each entry that owns one;
// gives back the new top's offset and returns the value of the last entry
// popped (0 when none).
uint32_t PopStackEntries(Workspace& ws, uint32_t count, uint32_t& newTop);

}  // namespace zelk
