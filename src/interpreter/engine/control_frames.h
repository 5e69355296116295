// What the control keywords share: the keywords' tokens and roles, the
// nesting levels of a function's lines, locating a structure's control
// frame, the forward scan for a structure's next keyword, a keyword's
// argument and condition, and the moves by which a handler hands control
// back to the executor.
//
// Structures are interpreted, not compiled: a keyword that must skip code
// finds its partner by scanning forward, over the function's lines of its
// own nesting level, or over the statements of its line when the whole
// structure is written on one line (always so in immediate execution).
#pragma once

#include <cstdint>

#include "interpreter/engine/tokenizer.h"

namespace zelk {

class Workspace;

// The keywords' token bytes (2 × symbol code + 1).
namespace ctltoken {
constexpr uint8_t Of(int keywordIndex) { return uint8_t(2 * ControlKeywordCode(keywordIndex) + 1); }
constexpr uint8_t kIf = Of(0);
constexpr uint8_t kFor = Of(1);
constexpr uint8_t kWhile = Of(2);
constexpr uint8_t kRepeat = Of(3);
constexpr uint8_t kSelect = Of(4);
constexpr uint8_t kElse = Of(5);
constexpr uint8_t kElseIf = Of(6);
constexpr uint8_t kAndIf = Of(7);
constexpr uint8_t kOrIf = Of(8);
constexpr uint8_t kCase = Of(9);
constexpr uint8_t kCaseList = Of(10);
constexpr uint8_t kEnd = Of(11);
constexpr uint8_t kEndIf = Of(12);
constexpr uint8_t kEndFor = Of(13);
constexpr uint8_t kEndWhile = Of(14);
constexpr uint8_t kEndRepeat = Of(15);
constexpr uint8_t kEndSelect = Of(16);
constexpr uint8_t kUntil = Of(17);
constexpr uint8_t kLeave = Of(18);
constexpr uint8_t kContinue = Of(19);
constexpr uint8_t kGoTo = Of(20);
constexpr uint8_t kReturn = Of(21);
constexpr uint8_t kIn = Of(22);
constexpr uint8_t kBranch = 187;  // → (2 × 93 + 1)

// The roles the nesting pass and the scans know: the opening keywords
// (:If to :Select), the continuations (:Else to :CaseList) and the closing
// words (:End to :Until).  Only keywords have these single-byte tokens.
constexpr bool IsOpening(uint8_t token) { return token >= kIf && token <= kSelect; }
constexpr bool IsContinuation(uint8_t token) { return token >= kElse && token <= kCaseList; }
constexpr bool IsClosing(uint8_t token) { return token >= kEnd && token <= kUntil; }
}  // namespace ctltoken

// A frame's kind: the symbol code of the opening keyword that owns it.
namespace ctlkind {
constexpr uint8_t kFree = 0;
constexpr uint8_t kIf = ControlKeywordCode(0);
constexpr uint8_t kFor = ControlKeywordCode(1);
constexpr uint8_t kWhile = ControlKeywordCode(2);
constexpr uint8_t kRepeat = ControlKeywordCode(3);
constexpr uint8_t kSelect = ControlKeywordCode(4);
constexpr bool IsLoop(uint8_t kind) { return kind >= kFor && kind <= kRepeat; }
constexpr bool IsStructure(uint8_t kind) { return kind >= kIf && kind <= kSelect; }
}  // namespace ctlkind

// The nesting pass, run whenever a definition is closed: each line's level
// (opening, continuation and closing lines of one structure share the level
// of the opening line, its body lies deeper), the whole-structure flag of a
// line that opens and closes its structure, and the function's deepest
// level.  Surplus closing lines give later lines negative levels, which the
// handlers refuse when they run; nothing is refused here.
void ComputeControlDepths(Workspace& ws, uint32_t function);

// The leading token of the statement whose tokens span [firstToken, end):
// its leftmost token when that is a single byte (a symbol or keyword), else 0.
uint8_t LeadingToken(Workspace& ws, uint32_t firstToken, uint32_t end);

// The nesting level of the current line; STRUCTURED CONTROL ERROR when it is
// negative.
int16_t CurrentNestingLevel(Workspace& ws);

// The control frame of the current line's level, as it stands: the
// immediate-execution frame (its tag set) for a line of immediate
// execution, else the entry of that level below the frame of the running
// function (passing over evaluated-input levels).  STRUCTURED CONTROL ERROR
// for a negative level or a level the function has no frame for.
uint32_t LocateControlFrame(Workspace& ws);
// The same frame made ready for a new structure of `kind`: its old object
// released, counter 0, the current line number.  A function's entry must
// carry the control-frame tag.
uint32_t GetControlFrame(Workspace& ws, uint8_t kind);
// Ends a structure: releases the frame's object and frees the frame (when it
// carries the control-frame tag).
void ClearControlFrame(Workspace& ws, uint32_t frame);
// Whether the frame is the immediate-execution frame in the header.
bool IsImmediateFrame(uint32_t frame);

// Whether the current line holds a whole structure: the structure's
// keywords are statements of this line rather than lines of the function.
bool LineHoldsWholeStructure(const Workspace& ws);

// The leading token of the structure's next keyword statement.  On a line
// that holds a whole structure the read position moves to the end of the
// statement found; otherwise `lineNumber` (the keyword's line on entry)
// becomes the number of the function line found.  STRUCTURED CONTROL ERROR
// when the line or function ends first, when an opening keyword stands in
// the way on one line, or for a function line the scan cannot start from.
uint8_t ScanToNextKeyword(Workspace& ws, int32_t* lineNumber);

// The argument of a keyword that takes one, which must lead its statement
// with exactly one value to its right: the value's array object.
uint32_t KeywordArgument(Workspace& ws);
// The value just below the keyword, wherever the keyword stands: an owned
// value, or a name's value.
uint32_t KeywordArgumentValue(Workspace& ws);
// Whether the keyword has no argument (the statement mark lies just below
// it); when it has none it must lead its statement.
bool KeywordHasNoArgument(Workspace& ws);
// A keyword that takes no argument must stand alone.
void RequireKeywordAlone(Workspace& ws);
// A single number (scalar or one-element vector) as an integer: RANK ERROR
// above rank 1, LENGTH ERROR for another length, DOMAIN ERROR for what is
// not a whole number.
int32_t SingleWholeNumber(Workspace& ws, uint32_t object);
// A condition: a single 0 or 1; DOMAIN ERROR for any other value.
bool ConditionValue(Workspace& ws, uint32_t object);

// Hands the keyword's argument to its frame: an owned value is taken over,
// a named one copied.  The frame's object field owns the object.
uint32_t TakeArgumentIntoFrame(Workspace& ws, uint32_t frame);

// --- handing control back; each returns the executor state ----------------------

// The body after the keyword's statement or line runs.
int EnterBody(Workspace& ws);
// The rest of the current statement is passed over unread and execution goes
// on after it.
int PassOverStatement(Workspace& ws);
// Execution goes on after the keyword found by a scan (function line
// `lineNumber`, or the statement at the read position).
int ContinueAfterFound(Workspace& ws, int32_t lineNumber);
// Execution goes on after the keyword statement that leads function line
// `n`: with the statements that follow it on that line, else with the next
// line.  Statements after a structure's keyword on a line of its own belong
// to the code that keyword starts or resumes, and run each time control
// passes it.  `opening`, when not 0, is the keyword the line must begin with
// (a loop going back to its opening line): STRUCTURED CONTROL ERROR when it
// does not, as a loop whose opening statement does not lead its line cannot
// be gone back to.  The stack must be popped to the line's mark.
int ContinueAfterLine(Workspace& ws, int32_t n, uint8_t opening = 0);
// The keyword found by a scan runs next.
int RunFound(Workspace& ws, int32_t lineNumber);
// The structure ends at the keyword found: its frame is cleared and
// execution goes on after that keyword.
int EndStructureAt(Workspace& ws, int32_t lineNumber);
// A loop that ends a pass on a line holding the whole structure goes back to
// its opening statement on that line: STRUCTURED CONTROL ERROR, before the
// loop moves on, when the line has none.
void RequireLoopOpening(Workspace& ws);
// Back to the loop's opening statement (:While evaluates its condition
// again).
int BackToOpening(Workspace& ws, uint32_t frame);
// Back to the statement after the loop's opening one (:For and :Repeat).
int BackToFirstBody(Workspace& ws, uint32_t frame);

}  // namespace zelk
