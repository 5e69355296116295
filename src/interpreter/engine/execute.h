// Execute: a character vector made a line and run inside the running
// program, as if it had been typed, on a nested level of its own whose last
// value becomes the result.  A system command given to ⍎ runs with its
// output captured as the result.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⍎ R.  A numeric R is its own result; an empty text gives an empty numeric
// vector.  Otherwise the text is tokenized on a new execute level and the
// executor goes on with it (the application completes when the line ends).
// AXIS ERROR with an axis, DOMAIN ERROR for a nested R, RANK ERROR for a
// text of rank 2 or more.
void ExecuteMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                    uint32_t functionEntry, uint32_t propertyWord);

// Whether the statement that just ended is the last of an executed line.
bool EndsExecute(Workspace& ws);

// The last statement of an executed line ended with its value on the stack
// top: the level closes and the value completes the ⍎ that ran it.
// SYNTAX ERROR when the statement left no value.  Returns state 2.
int AnswerExecute(Workspace& ws);

// An executed line ended without a value (its last statement was empty):
// the level closes and the ⍎ gives an empty numeric vector.  Returns state 2.
int EndExecuteLine(Workspace& ws);

// An error not trapped inside execute: the execute level is closed and the
// error finishes in the level that ran it.
[[noreturn]] void ExecuteErrorExit(Workspace& ws);

}  // namespace zelk
