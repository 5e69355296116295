// The executor: a table-driven right-to-left parse of tokenized lines.  The
// token just read (the lookahead) sits in the result register, the tokens and
// values to its right on the APL stack; two tables of syntactic classes decide
// whether to shift the lookahead or to reduce the two top entries.  Every
// handler returns the next execution state; nothing calls the executor
// recursively.
#pragma once

#include <cstdint>

#include "interpreter/engine/line_markers.h"

namespace zelk {

class Workspace;

// Execution states: the one protocol between the executor and everything it
// reaches.  States 4 to 8 and 11 do not exist.
namespace xstate {
constexpr int kCallDyadicFunction = 0;       // poll, then apply the second entry dyadically
constexpr int kCallMonadicFunction = 1;      // poll, then apply the top entry monadically
constexpr int kCompleteApplication = 2;      // fold a result on top into the stack
constexpr int kDispatchDyadicPrimitive = 3;  // dyadic primitive without polling
constexpr int kParse = 9;
constexpr int kShift = 10;
constexpr int kNextFunctionLine = 12;
constexpr int kBeginLine = 13;
constexpr int kStartStatement = 14;
constexpr int kEndLine = 15;
constexpr int kNextStatement = 16;
constexpr int kEndStatement = 17;
constexpr int kStop = 18;
constexpr int kFirstToken = 19;  // a token read at a statement start or after a constant
}  // namespace xstate

// Syntactic classes: the low seven bits of a stack entry's tag.
namespace syn {
constexpr uint8_t kPrimitive = 0;
constexpr uint8_t kValue = 1;
constexpr uint8_t kAssign = 2;
constexpr uint8_t kBranch = 3;        // → and the control keywords
constexpr uint8_t kRightBracket = 4;
constexpr uint8_t kRightParen = 5;    // also the statement mark (value byte 0)
constexpr uint8_t kSemicolon = 6;
constexpr uint8_t kSlash = 7;
constexpr uint8_t kSystemFunction = 8;
constexpr uint8_t kBracketList = 9;
constexpr uint8_t kDotWithOperand = 10;
constexpr uint8_t kDot = 11;
constexpr uint8_t kConstant = 12;
constexpr uint8_t kNiladic = 13;
constexpr uint8_t kSystemVariable = 14;
constexpr uint8_t kLeftEnd = 15;
constexpr uint8_t kLeftParen = 16;
constexpr uint8_t kLeftBracket = 17;
constexpr uint8_t kEach = 18;
constexpr uint8_t kMonadicOperator = 19;
constexpr uint8_t kDyadicOperator = 20;
constexpr uint8_t kDefinedFunction = 21;
constexpr uint8_t kLeftArgument = 22;
constexpr uint8_t kForbidden = 128;   // a token that may not stand in an expression
constexpr int kCount = 23;
// Whole tags that are no syntactic class: the words of a resume frame and the
// link to it.
constexpr uint8_t kFrameWord = 32;
}  // namespace syn

// Symbol codes (token byte / 2) the executor itself tests.
namespace symcode {
constexpr uint8_t kLeftEnd = 0;
constexpr uint8_t kEach = 33;
constexpr uint8_t kExecute = 24;
constexpr uint8_t kQuadOutput = 76;
constexpr uint8_t kQuoteQuad = 29;
}  // namespace symcode

// The class of a token given its two bytes (A × 256 + B): a symbol when B is
// odd, else a name token whose record's kind decides.
uint8_t ClassOfTokenWord(const Workspace& ws, uint16_t tokenWord);

// Runs states until state 18.  Any state that does not exist raises SYSTEM
// ERROR.
void ExecStateMachine(Workspace& ws, int state);

// Reads the next token to the left into the result register.
void FetchNextToken(Workspace& ws);

// Pushes the result register on the APL stack (VALUE ERROR for an undefined
// name of class 1 or 22); returns the new entry's offset.
uint32_t PushResultRegister(Workspace& ws);

// Moves the top entry into the result register (NONCE ERROR when the register
// owns an object); an object it owns loses its open-strand bit.
void PopIntoResultRegister(Workspace& ws);

// The object a value entry stands for: its own object or the value of the
// named symbol.  VALUE ERROR when there is none.
uint32_t ResolveEntryValue(Workspace& ws, uint32_t entryOffset);

// Pops entries down to and including the statement mark, releasing what they
// own, then empties the result register.  Returns the offset of the last
// object released, else `value`.  With a `floor` (a stack offset), nothing
// at or beyond it is popped even when no mark lies before it.
uint32_t PopToFrameMark(Workspace& ws, uint32_t value, uint32_t floor = 0);

// Pops the entries pushed since the stack pointer was `base`, releasing what
// they own.  Nothing happens when the stack already lies at or below it.
void PopEntriesTo(Workspace& ws, uint32_t base);

// Asks the host for a pending attention and reloads the poll countdown.
void PollInterrupt(Workspace& ws);

// State 2: folds a finished application (result, left, function, right) into
// the right argument's slot.
int CompleteApplication(Workspace& ws);
// What state 2 does to the stack, and no more: the result (on top), the
// left argument, the function and the right argument become the result in
// the right argument's slot, an index vector made whole; a small result
// made just above an argument takes the argument's place, so that a loop of
// calls leaves no holes.  Returns the slot.
uint32_t FoldApplicationInPlace(Workspace& ws);

// The name token that stands next to the left of the lookahead in the line,
// without reading it; 0 when that token is no name.
uint16_t NameTokenBeforeLookahead(const Workspace& ws);

// For a dyadic primitive call (left, function, right on the stack top, the
// lookahead ←) whose primitive writes its result into the value of the name
// left of ←, as the assignment of the result would leave it (R←R,X,
// I←I+1): first, before any change, the host is polled where the executor
// would poll it between the call and the assignment
// (`PollBeforeReassignment`); then `CompleteReassignment` ends the call and
// the assignment as they would have ended: the entries popped (the objects
// of the arguments released), the ← and the name read, the name in the
// register marked assigned.  Returns the state that follows an assignment.
void PollBeforeReassignment(Workspace& ws);
int CompleteReassignment(Workspace& ws, uint32_t rightEntry);

// Loads the inline constant whose marker is at the read position into the
// result register (or steps over a comment and fetches the next token).
// Returns the constant's element type (3 for a comment).
uint8_t LoadInlineConstant(Workspace& ws);

// State 17 and state 15.
int EndStatement(Workspace& ws);
int EndLine(Workspace& ws);

// Finds the statement to the right of the one just finished: its header
// position and length, and its first token byte in the keyword byte (298).
// Returns true when there is none.
bool NextStatementOfLine(Workspace& ws, uint32_t* position, uint32_t* length);

// The header of the current line's record that holds a read position.
uint32_t StatementHeaderBefore(Workspace& ws, uint32_t readPosition);

// The prefix of a traced line's output: the function header when one is
// pending, else a diamond and five blanks at the start of a line.
void PrintTracePrefix(Workspace& ws);

// The token counter (header 356): one more for each token read, one less for
// each handed back.
void AddToTokenCounter(Workspace& ws, int32_t delta);

// Symbol records: the record of a name token and its fields.
uint32_t SymbolRecordOfToken(uint16_t token);
uint8_t SymbolKindOfToken(const Workspace& ws, uint16_t token);

}  // namespace zelk
