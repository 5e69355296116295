// Execute: a character vector made a line and run inside the running
// program, as if it had been typed, on a nested level of its own whose last
// value becomes the result.  A system command given to ⍎ runs with its
// output captured as the result.  ⎕EA runs an alternate text when the
// expression fails; ⎕EC answers with a return code, the error type and the
// value or the error message, whatever the expression does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

class Workspace;

// ⍎ R.  A numeric R is its own result; an empty text gives an empty numeric
// vector.  Otherwise the text is tokenized on a new execute level and the
// executor goes on with it (the application completes when the line ends).
// AXIS ERROR with an axis, DOMAIN ERROR for a nested R, RANK ERROR for a
// text of rank 2 or more.
void ExecuteMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                    uint32_t functionEntry, uint32_t propertyWord);

// L ⎕EA R: R runs as ⍎ R would; when it fails, L (a character scalar or
// vector) runs in its place, as plain execute.
void ExecuteAlternate(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                      uint32_t functionEntry, uint32_t propertyWord);

// ⎕EC R: R (characters) runs, and the result is a three-item vector: a
// return code (controlled::), the error class and subcode (0 0 but after an
// error), and the value, the error message as a matrix, the branch target or
// a 0 by 0 matrix.
void ExecuteControlled(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                       uint32_t functionEntry, uint32_t propertyWord);

// Whether the statement that just ended is the last of an executed line.
bool EndsExecute(Workspace& ws);

// The last statement of an executed line ended with its value on the stack
// top: the level closes and the value completes the execute that ran it.
// SYNTAX ERROR when the statement left no value.  Returns state 2.
int AnswerExecute(Workspace& ws);

// An executed line ended without a value (its last statement was empty):
// the level closes and the execute gives an empty numeric vector (⎕EC its
// no-value result).  Returns state 2.
int EndExecuteLine(Workspace& ws);

// A branch to `target` left an execute-controlled level (closed already):
// its call answers with the target.  Returns state 2.
int AnswerControlledBranch(Workspace& ws, int32_t target);

// The escape (→) inside an execute-controlled call: the levels up to and
// including the call's close, and it answers with the escape's code.
// Returns state 2.
int EscapeFromControlledExecute(Workspace& ws);

// An error not trapped inside execute: the execute level is closed and the
// error finishes in the level that ran it.
[[noreturn]] void ExecuteErrorExit(Workspace& ws);

// An error trapped by an execute-alternate or execute-controlled call (its
// message object built): the levels up to and including the call close, and
// the alternate runs or the call answers with the error.
// `name` is the error's name when a heap too full for its message kept
// none: ⎕EC's result, and the alternate of ⎕EA once the levels have closed,
// have it then.
[[noreturn]] void FinishExecuteTrap(Workspace& ws, std::string_view name);

}  // namespace zelk
