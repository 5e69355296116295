// The statements that move control to another line: the branch arrow, its
// escape (→ alone), and the hand-over of every control keyword at the end of
// its statement.
#pragma once

namespace zelk {

class Workspace;

// A control keyword or → ends a statement (the top entry holds it): the
// branch is taken here; the keywords' own handling is the control
// structures'.  Returns the next executor state.
int DispatchControlKeyword(Workspace& ws);

// → with no argument.
int BranchEscape(Workspace& ws);

// The escape: suspended functions are left down to the last level of
// immediate execution (outside evaluated input); with none on the state
// indicator the last error is cleared.  The caller goes on with state 15.
void LeaveToImmediate(Workspace& ws);

}  // namespace zelk
