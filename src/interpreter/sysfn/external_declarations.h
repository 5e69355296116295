// ⎕NA: declarations of functions in external libraries.  A declaration
// defines a locked function whose one line is a comment holding the
// declaration text, marked as external; calling it goes to the host's
// external-call service.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕NA R: the function is named by the declaration (the name after the bar).
void QuadNa(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
// L ⎕NA R: L names the function.
void QuadNaDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
