// The system functions that hand their arguments to a host service and make
// its answer their result: ⎕DL waits, ⎕TR translates characters between the
// host's set and the internal one, ⎕HC controls session printing.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕DL R: waits R seconds (polling for attentions) and answers the seconds
// actually waited as a float scalar.
void QuadDl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// L ⎕TR R: R's characters translated, 1 from host to internal codes, ¯1
// from internal to host codes; the result has R's shape.
void QuadTr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕HC R: the session printing service's answer to the code R.
void QuadHc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
