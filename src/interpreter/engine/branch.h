// The branch arrow: →N moves control to another line, → alone (the escape)
// leaves the suspended functions.
#pragma once

namespace zelk {

class Workspace;

// → on top of the stack, with its argument (if any) below it: the branch is
// taken.  Returns the next executor state.
int TakeBranch(Workspace& ws);

// → with no argument.
int BranchEscape(Workspace& ws);

// The escape: suspended functions are left down to the last level of
// immediate execution (outside evaluated input); with none on the state
// indicator the last error is cleared.  The caller goes on with state 15.
void LeaveToImmediate(Workspace& ws);

}  // namespace zelk
