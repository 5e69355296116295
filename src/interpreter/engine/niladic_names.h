// Names that take no argument, evaluated where they stand as values: a
// niladic defined function is entered like any call; a niladic system name
// gives its value through the handler its system-name row names.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The lookahead (the result register) is the name.  Returns state 9 with
// the value as the lookahead, or state 12 for a defined function.
int EvalQuadNiladic(Workspace& ws);

// ⎕LC's handler (niladic code 0D08): the line numbers of the state
// indicator as an integer vector on the stack top.
void LineCounter(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
                 uint32_t propertyWord);

}  // namespace zelk
