// The control keywords at run time: :If and its continuations, the loops
// (:While, :Repeat, :For … :In) and :Until, :Select with :Case and
// :CaseList, the closing words, :Leave, :Continue, :GoTo and :Return.  Each
// handler keeps its structure's state in the control frame of its line's
// nesting level and returns the executor state to go on in.
#pragma once

namespace zelk {

class Workspace;

// A control keyword or → ends a statement, or has its argument on the stack
// below it (the top entry holds its token).  Returns the next executor
// state.
int DispatchControlKeyword(Workspace& ws);

// The rest of an :If structure whose branch was chosen is passed over: from
// an :ElseIf reached after that branch ran, to the structure's end.
int SkipToEndIf(Workspace& ws);

}  // namespace zelk
