// Scalar function application beyond the simple case: the result type rule,
// the conformance of two arguments and the choice of the shape source, the
// walk of a scalar function through nested arrays (pervasion), and the axis
// form A f[K] B.
//
// A nested result is built as one contiguous run in the scratch area above the
// heap: the result object, then its items in order, each item followed by its
// own items.  The descriptors of each level are kept on the descriptor save
// stack, and the depth is bounded by the nesting budget (100 levels).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Rule R: the element type of a scalar function's result, from the property
// word and the two argument types (the left type is 0 in a monadic call).
uint8_t ScalarResultTypeByRule(uint32_t property, uint8_t leftType, uint8_t rightType);

// The conformance check of two loaded argument descriptors (RANK ERROR, LENGTH
// ERROR) and the descriptor whose count and shape the result takes.
int64_t ConformAndChooseShapeSource(Workspace& ws);

// The nested start: with the descriptors loaded and at least one argument
// nested, builds the whole nested result owned by a new stack top entry.
// Answers 0.  = and ≠ results whose items are all simple scalars become simple.
int ApplyScalarDyadicNestedStart(Workspace& ws);
int ApplyScalarMonadicNestedStart(Workspace& ws);

// The item walks: fill the result described by the result descriptor (an
// object in the scratch area, or the heap object the start allocated), item by
// item from the arguments under the left and right descriptors.
void ApplyScalarDyadicNested(Workspace& ws, uint32_t resultObject);
void ApplyScalarMonadicNested(Workspace& ws, uint32_t resultObject);

// Writes at `writePosition` the zero structure of the array at `source` (its
// shape and nesting with every simple value a boolean 0), advances the
// position past it and returns the room left.  WS FULL when it does not fit,
// SYSTEM LIMIT when the nesting budget runs out.
int64_t BuildZeroPrototype(Workspace& ws, int64_t room, int64_t& writePosition, uint32_t source);

// A f[K] B: the axis recorded in the function entry, or (property bit
// 0x40000, the entry being the operand field of a derived function) its axis
// list.  The lower-rank argument spreads along the named axes of the higher-
// rank one, taken in ascending order; when the axes name every axis of both,
// or pair a scalar with a vector, the plain application runs.  Returns the
// executor state 2 (result on the stack).
int ApplyScalarFunction(Workspace& ws, uint32_t functionEntry);

}  // namespace zelk
