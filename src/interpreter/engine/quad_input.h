// Input through ⎕ and ⍞ inside a statement: ⍞ reads a line of characters
// (after whatever prompt the statement wrote with ⍞←), ⎕ asks for a line
// and evaluates it.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

namespace quadio {
constexpr uint16_t kCharacterInput = 0x2000;  // execution flag: ⍞ input in progress
constexpr uint32_t kMaxCharacterInput = 30000;
constexpr uint32_t kCharacterInputMargin = 130;  // bytes kept free below the stack
}  // namespace quadio

// ⍞: reads one line and leaves it in the result register (tag 0x81) as a
// character vector, or a scalar when it has one character.  Returns state 10.
// An interrupted read is INTERRUPT; too little room is WS FULL.
int ReadQuoteQuadInput(Workspace& ws);

// ⎕: evaluated input.  Opens a nested input level (a state-indicator frame
// saving the statement that asked), prompts with ⎕: and reads a line to run;
// returns state 13 to run it.  VALUE ERROR while an execute-controlled
// evaluation is pending.
int ReadQuadInput(Workspace& ws);

// Opens a nested level for evaluated input or an execute (nestedkind::): a
// frame saving the statement that asked, and below it the level's mark as
// the new stack top.  An execute keeps its caller's error trap.
void EnterNestedLevel(Workspace& ws, uint8_t nestedKind);

// The evaluated-input loop: prompts and reads until a line is ready to run
// (state 13); a line that does not tokenize is reported and asked for again.
// An attention while waiting closes the level and is INTERRUPT.  State 18
// when no nested input level is open.
int ProtectedExecute(Workspace& ws);

// The last statement of a line answering ⎕ ended: its value (the top stack
// entry, over the statement mark) closes the input level and becomes the
// value of the ⎕ that asked for it, in the result register.  Returns state
// 10.  SYNTAX ERROR when the statement left no value.
int AnswerEvaluatedInput(Workspace& ws);

// Whether the statement that just ended is the last of a line answering ⎕
// (not of an execute level, which also runs with the nested-input flag).
bool EndsEvaluatedInput(Workspace& ws);

}  // namespace zelk
