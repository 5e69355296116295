// ⎕STOP and ⎕TRACE: the lines of a defined function on which execution
// stops or is traced, kept in each line's flags so that they travel with the
// function.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadStop(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadStopDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadTrace(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadTraceDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
