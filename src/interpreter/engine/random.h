// The workspace's random-number generator: random integers from its seed
// (⎕RL, header 404) by the Park–Miller minimal standard generator, so that a
// given seed gives the same numbers every time, and a workspace saved and
// loaded again goes on with the same sequence.  Roll and deal draw from it.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The generator's modulus, 2^31 − 1.
constexpr uint64_t kRandomModulus = 2147483647;

// One step of the generator: seed := 16807 × seed mod (2^31 − 1), and the new
// seed.  The seed stays in 1 … 2^31 − 2.
uint32_t RandomStep(Workspace& ws);
// After one step, floor(n × seed / 2^31): a number in 0 … n − 1 for n ≥ 1.
uint32_t RandomBelow(Workspace& ws, uint32_t n);

// Roll of one integer: ⎕IO + RandomBelow(n); DOMAIN ERROR when n < 1.
void RollRandom(Workspace& ws, int32_t& n);

}  // namespace zelk
