// Roll (monadic ?) as an element kernel of the scalar functions, on the
// workspace's random-number generator.
#pragma once

namespace zelk {

class Workspace;

// The right value slot to the result slot.  An integral value below 2^31
// rolls as RollRandom; a larger whole number draws two steps and scales;
// anything else is DOMAIN ERROR.
void RollExtended(Workspace& ws);

}  // namespace zelk
