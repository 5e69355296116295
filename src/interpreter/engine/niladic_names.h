// Names that take no argument: a niladic name evaluated where it stands as a
// value, and a system name given as text looked up and evaluated.  A
// niladic defined function is entered like any call; a niladic system name's
// value is made by the handler of its niladic form (its system-name row
// names it).
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The lookahead (the result register) is the name.  Returns state 9 with
// the value as the lookahead, or state 12 for a defined function.
int EvalQuadNiladic(Workspace& ws);

// Runs the niladic form `code` of a system name: its value is a new array
// owned by a new top stack entry.  NONCE ERROR for a form not built yet.
void PushNiladicValue(Workspace& ws, uint32_t code, uint32_t functionEntry = 0);

// The current value of the system name spelt by `name` (starting with ⎕,
// `length` characters, letters folded as the tokenizer folds them): a fixed
// system variable or a niladic system name.  The caller has pushed an entry
// for it; the value replaces what that entry owned, the workspace is
// compacted and the value's offset returned.  A function's name, or a name
// that is no system name, answers 0 and leaves the entry as it was.
uint32_t LookupQuadName(Workspace& ws, const uint8_t* name, uint32_t length);

// ⎕LC's handler (niladic code 0D08): the line numbers of the state
// indicator as an integer vector on the stack top.
void LineCounter(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
                 uint32_t propertyWord);

}  // namespace zelk
