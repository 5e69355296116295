// What reduce, scan and their called forms share inside the operators.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/engine/property_word.h"
#include "interpreter/engine/work_buffers.h"

namespace zelk {

class Workspace;

// The property bit of = and ≠, the functions associative on booleans.
constexpr uint32_t kAssociativeOnBooleans = prop::kSimplifyNested;

// The word that holds the derived function object a function entry owns or
// names (the entry's value word, or the name's), and the object itself;
// VALUE ERROR when there is none.
uint32_t DerivedObjectHolder(Workspace& ws, uint32_t functionEntry);
uint32_t DerivedObjectOf(Workspace& ws, uint32_t functionEntry);

// Whether the derived function object's operand is an array copied into it:
// a slash so derived, (1 0 1/), is replicate or expand.
bool OperandIsArray(const Workspace& ws, uint32_t object);

// A reduction's result shape: the argument's without the axis, or, with a
// window of n (mode nonzero), with the axis's length L−n+1 (a scalar
// argument counts as a vector of one element).  LENGTH ERROR for a window
// longer than L+1; WS FULL for a count of 2^31 or more.
struct ReduceShape {
  uint32_t rank = 0;
  std::array<uint32_t, scratchbuf::kWords> words{};
  uint64_t count = 0;
};
ReduceShape ReduceResultShape(Workspace& ws, uint32_t right, uint32_t axis, uint8_t mode,
                              uint32_t window);

// Rounds the result slot to what a result element of the type holds, as the
// scalar function's result would be stored (a float to the nearest double,
// DOMAIN ERROR beyond the double range): false when an integer cannot hold
// it.
bool RoundToResultType(Workspace& ws, uint8_t type);

// Moves the `count` elements of the argument under the descriptor into the
// result, converting them (ConvertElementType), one attention tick's worth at
// a time.
void ConvertTicking(Workspace& ws, uint64_t count, int64_t source);

// The called forms: the operand is not a dyadic scalar primitive, or the
// argument is nested.  Each pushes its resume frame and returns the state in
// which the executor makes the first call (or 2 when no call is needed).
int StartCalledReduction(Workspace& ws, uint64_t count);
int StartIdentityItems(Workspace& ws, uint64_t count);

// Scan, given the operator's axis (1-based, 0 for the default).
int StartScan(Workspace& ws, uint32_t axis);
// A scan whose operand is called, over a nonempty argument.
int StartCalledScan(Workspace& ws);

}  // namespace zelk
