// ⎕ERX: the line to which the error processor branches when an error in the
// function that set it is trapped.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕ERX R: R one integer from 0 to 16777215, the new trap line (0: no trap);
// the result is a one-element vector of the previous one.  Outside a defined
// function or execute (immediate execution) DOMAIN ERROR.
void QuadErx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
