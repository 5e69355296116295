// The system functions that hand their arguments to a host service and make
// its answer their result: ⎕HOST runs a shell command, ⎕DL waits, ⎕TR
// translates characters between the host's set and the internal one, ⎕HC
// controls session printing, ⎕LIB lists a folder.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;
struct ExtendedValue;

// ⎕HOST R: the output of the shell command R (a character scalar or vector)
// as a character vector, the command stopped once it has written nothing
// for 20 seconds; L ⎕HOST R: for L seconds (one integer, at least 0).  An
// empty command answers "macos".  Output or a command that does not fit is
// WS FULL; a command that cannot be run is DOMAIN ERROR.
void QuadHostMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadHostDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕LIB R: the entries of a folder as a character matrix, one name a row in
// order of their bytes; R is a library number (not negative) or a folder's
// name (empty for the working folder).  A folder that cannot be read lists
// as a 0 x 0 matrix.  L ⎕LIB R: the same, whatever L is.
void QuadLibMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadLibDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕DL R: waits R seconds (polling for attentions) and answers the seconds
// actually waited as a float scalar.
void QuadDl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
// The whole milliseconds ⎕DL waits for R seconds: at least R×1000 (as the
// double nearest it), so the wait never ends before the time asked; -1
// (DOMAIN ERROR) below zero or beyond a 32-bit count.
int64_t DelayMilliseconds(const ExtendedValue& seconds);

// An attention that arrived while a system function waited (none was
// pending before it began) interrupts the function at once.
void InterruptIfAttentionArrived(Workspace& ws, bool pendingBefore);

// L ⎕TR R: R's characters translated, 1 from host to internal codes, ¯1
// from internal to host codes; the result has R's shape.
void QuadTr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕HC R: the session printing service's answer to the code R.
void QuadHc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
