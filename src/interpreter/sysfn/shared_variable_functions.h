// The shared-variable functions: ⎕SVO offers names to processors and
// reports the degree of coupling, ⎕SVR retracts shares, ⎕SVC reports the
// access control and ⎕SVQ the pending offers.  A shared name is a symbol of
// the shared kind holding a small share object (the processor and the
// handle its offer returned); reading and assigning one is the engine's.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadSvoDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSvo(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSvr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSvcDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSvc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSvq(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
