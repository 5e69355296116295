// The store that indexed and selective assignment share: a value's elements
// go to chosen positions of a target array.  The target is changed in place
// only when its type holds every value and no name further right still
// waits for its old value; otherwise a widened or nested copy is built and
// replaces the target's value once complete, so a store that fails part way
// leaves the target as it was.  Every long loop ticks the attention
// countdown as it goes; a long store in place keeps what it overwrites, and
// an attention part way puts that back.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;
struct IndexSelection;

// Where a target's value lives: the word holding its object and how that
// word owns it (a symbol record, or a stack slot for a working copy).
struct AssignmentTarget {
  int64_t holder;
  uint8_t ownerKind;
  uint32_t backPointer;
};

// V's shape must agree with the selection's once axes of length 1 are set
// aside (LENGTH ERROR for the first unequal pair, RANK ERROR when one side
// has more); a V of one element goes to every position.
void CheckValueShape(Workspace& ws, const std::vector<uint32_t>& selected, uint32_t value);

// The stack slots, from `from` down to the statement mark, of names that
// have not been looked up yet and name `token`: they must still see the old
// value.
std::vector<uint32_t> PendingReferences(Workspace& ws, uint16_t token, uint32_t from);

// The complete new value owned by the top stack entry becomes the target's.
// The old value goes to the first pending reference (the others get copies
// of it), or is released.  The top entry is popped.
void ReplaceTargetValue(Workspace& ws, const AssignmentTarget& target,
                        const std::vector<uint32_t>& pending);

// The narrowest numeric type, at least `atLeast`, that holds every element
// of the simple numeric array `value`: boolean for exact zeros and ones,
// integer for values integral within the fixed tolerance and within 32
// bits, else float.
uint8_t TypeHoldingValues(Workspace& ws, uint32_t value, uint8_t atLeast);

// Element numbers held as the integers of the array that the stack entry
// at `slot` owns (found again after every allocation), in ravel order.
struct HeldPositions {
  uint32_t slot;
};

// Stores V (the object `valueHolder` holds) at the positions a bracket
// selection names, in odometer order, or at a list of element numbers in
// list order; a repeated position keeps the value stored last.  V's shape
// has been checked.  NONCE ERROR for 16-byte cells.
void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      const IndexSelection& selection, const std::vector<uint32_t>& pending);
void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      const std::vector<uint32_t>& positions,
                      const std::vector<uint32_t>& pending);
void StoreAtPositions(Workspace& ws, const AssignmentTarget& target, int64_t valueHolder,
                      HeldPositions positions, const std::vector<uint32_t>& pending);

// Stores V's elements at the listed positions of the simple array `array`
// in place.  The array's type must hold every value of V (numbers of the
// same kind, characters into characters); nothing allocates or polls.
void StoreSimpleInPlace(Workspace& ws, uint32_t array, uint32_t value,
                        const std::vector<uint32_t>& positions);

}  // namespace zelk
