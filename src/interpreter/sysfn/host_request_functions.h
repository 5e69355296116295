// The host-request system function whose service the task does not reach
// yet: ⎕EDIT opens an editor on a name.  The dispatch reads and checks the
// left argument (the edit mode) before it is called; until its service is
// attached it answers NONCE ERROR.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕EDIT R, the mode (0, 1 or 2) in the header's lock-flag word.
void QuadEdit(Workspace& ws);

// ⎕CHART R and L ⎕CHART R: a chart window on R, L the chart description.
void QuadChartMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadChartDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
