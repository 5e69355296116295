// The branch arrow: →N moves control to another line, → alone (the escape)
// leaves the suspended functions.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// → on top of the stack, with its argument (if any) below it: the branch is
// taken.  Returns the next executor state.
int TakeBranch(Workspace& ws);

// The branch to line `target` once its statement is popped and the result
// register emptied: the rest of what TakeBranch does.
int BranchToLine(Workspace& ws, int32_t target);

// → with no argument.
int BranchEscape(Workspace& ws);

// The escape: inside an execute-controlled call it becomes that call's
// result (state 2 follows); otherwise suspended functions are left down to
// the last level of immediate execution (outside evaluated input), and with
// none on the state indicator the last error is cleared (state 15 follows).
// Returns the state to go on with.
int LeaveToImmediate(Workspace& ws);

}  // namespace zelk
