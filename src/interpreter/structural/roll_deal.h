// Roll (monadic ?) and deal (A?B): random integers from the workspace's seed
// (⎕RL, header 404) by the Park–Miller minimal standard generator, so that a
// given seed gives the same numbers every time, and a workspace saved and
// loaded again goes on with the same sequence.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Handler code of deal in the mixed-functions module.
constexpr uint16_t kDealHandlerCode = 0x101D;

// One step of the generator: seed := 16807 × seed mod (2^31 − 1), and the new
// seed.  The seed stays in 1 … 2^31 − 2.
uint32_t RandomStep(Workspace& ws);
// After one step, floor(n × seed / 2^31): a number in 0 … n − 1 for n ≥ 1.
uint32_t RandomBelow(Workspace& ws, uint32_t n);

// Roll of one integer: ⎕IO + RandomBelow(n); DOMAIN ERROR when n < 1.
void RollRandom(Workspace& ws, int32_t& n);
// Roll as an element kernel: the right value slot to the result slot.  An
// integral value below 2^31 rolls as RollRandom; a larger whole number draws
// two steps and scales; anything else is DOMAIN ERROR.
void RollExtended(Workspace& ws);

// A?B: A distinct integers from ⍳B, as a new integer vector owned by a new
// stack entry.  Both arguments are single numbers (RANK ERROR otherwise, AXIS
// ERROR with an axis, DOMAIN ERROR when nested, non-integral, A < 0 or B < A).
void Deal(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
          uint32_t propertyWord);

}  // namespace zelk
