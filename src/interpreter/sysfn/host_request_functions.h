// The host-request system functions whose services the task does not reach
// yet: ⎕HOST runs a shell command, ⎕EDIT opens an editor on a name.  The
// dispatch reads and checks the left argument (the time limit, the edit
// mode) before either is called; until their services are attached each
// answers NONCE ERROR.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕HOST R with a time limit in seconds (20 for the monadic form).
void QuadHost(Workspace& ws, uint32_t timeLimit);

// ⎕EDIT R, the mode (0, 1 or 2) in the header's lock-flag word.
void QuadEdit(Workspace& ws);

}  // namespace zelk
