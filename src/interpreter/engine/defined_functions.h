// Defined functions and operators at run time: the function object, a call
// (the caller's state saved in a state-indicator frame, every name the
// function localises shadowed below it, the arguments and operands bound),
// stepping from line to line, and the return that restores the shadowed
// names and hands the result to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/engine/function_header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/state_indicator.h"

namespace zelk {

class Workspace;

// Reads the header line of a function object.  Returns false when the line
// is no header: a label, more than one statement, a constant or a symbol
// other than ← ; ( ), or names in another arrangement than
//   [Z←] [A] F [B] {;L}   or   [Z←] [A] (LO OP [RO]) B {;L}.
bool ReadFunctionHeader(const Workspace& ws, uint32_t object, FunctionHeader* header);
// The same over a function object's `size` bytes, wherever they lie.
bool ReadFunctionHeader(const uint8_t* object, uint32_t size, FunctionHeader* header);

// The symbol kind a header gives its name: 0, 1 or 2 by the arguments of a
// function; 8 + arguments + 2 × operands for an operator.
uint8_t SymbolKindOfHeader(const FunctionHeader& header);

// The offset of the symbol record of a name token.
int64_t RecordOfName(uint16_t nameToken);

// Releases a function object and every line of its chain.
void ReleaseFunction(Workspace& ws, uint32_t object);

// The object of line n (1 = the first after the header) of a function, or 0
// when it has fewer lines; FindFunctionLine looks in the running function.
uint32_t LineOfFunction(const Workspace& ws, uint32_t object, int32_t n);
uint32_t FindFunctionLine(Workspace& ws, int32_t n);

// A named defined function (symbol kinds 0 to 2) applied from the named-call
// path: the function entry and its arguments are on the stack (the absent
// left argument as the empty entry).  Checks the call (selective
// assignment, operator marks, axis, valence) and enters the function.
// Returns the next executor state.
int CallNamedDefinedFunction(Workspace& ws, bool dyadic);

// A derived function of a defined operator applied to its arguments.
int CallDefinedOperator(Workspace& ws, bool dyadic);

// Binds and enters the function whose binding (symbol record, or the
// localised entry that holds it) is `binding` and whose name token is
// `index`.  The stack holds, from the top, the left argument (or the empty
// entry), the function entry (for an operator, the entry that owns the
// derived function holding its operands) and the right argument.  Returns
// executor state 12.
int EnterDefinedFunction(Workspace& ws, int64_t binding, uint16_t index);

// The declaration text of a function ⎕NA declared (the comment that is its
// one line, internal characters); false when it has none.
bool ExternalDeclarationText(const Workspace& ws, uint32_t object, std::string& text);

// Control comes back to line `n` of the running function (found as
// `stored`) in the middle of it: a copy of it replaces the current line and
// starts at its first statement, with no stop test and no poll, as the line
// was already under way.
void ReenterFunctionLine(Workspace& ws, int32_t n, uint32_t stored);

// State 12: the next line of the running function, or its return.
int NextFunctionLine(Workspace& ws);
// The same after a line of the running function has ended: `ended` is that
// line's object, which the current-line word no longer names; it is released,
// or, where that leaves the workspace the same, takes the next line's copy.
int NextFunctionLineAfter(Workspace& ws, uint32_t ended);

// What leaving a level reports: the symbol kind of the level left (3 for an
// execute or evaluated-input level) and the frame's base.
struct LevelLeft {
  uint8_t kind;
  uint32_t frame;
};

// Leaves the running function (or execute or evaluated-input level):
// restores the names it shadowed and the caller's state; a function's
// result (or the no-value entry) goes into the caller's right-argument slot,
// which becomes the stack top.
LevelLeft ExitDefinedFunction(Workspace& ws);

// Leaves `count` function levels (execute and evaluated-input levels do not
// count), all of them for a negative count, with the statements they were
// running.  The level reached is immediate execution with no error pending.
void UnwindFunctionFrames(Workspace& ws, int32_t count);
// Leaves every level: the state indicator is empty.
void ClearStateIndicator(Workspace& ws);

// Whether a state-indicator frame lies above the base level.
bool FunctionFramesExist(const Workspace& ws);

// Where the stack pointer stands while no statement of the running level is
// being executed: below the newest frame's entries (its mark for an
// evaluated-input level), or at the end of the workspace.
uint32_t LevelStackBase(const Workspace& ws);

// The outermost binding of a name (its symbol record): the record itself,
// or the localised entry in the oldest frame that shadows it.
int64_t FindGlobalBinding(const Workspace& ws, int64_t record);

// The binding a definition fixes: the outermost one, as the editor's
// definition mode, the transfer form and the system commands fix a name,
// or, while the workspace's fixesVisibleName is set (⎕FX, ⎕NA), the symbol
// record itself: the name as the running code sees it, its local value
// where a function localises it.
int64_t DefinitionBinding(const Workspace& ws, int64_t record);

// Marks every frame that suspends the function of this name token damaged
// (saved line number -1); returns whether there was one.
bool MarkFunctionFramesDamaged(Workspace& ws, uint16_t nameToken);

// Whether a function level of the state indicator is damaged (its function
// lost its definition while it ran or was suspended): such a level cannot
// resume.
bool StateIndicatorDamaged(const Workspace& ws);

// Whether the function of this name token is running or stands in any
// state-indicator frame (suspended or pendent).
bool FunctionOnStateIndicator(const Workspace& ws, uint16_t nameToken);
// The same, counting only the levels whose function was taken from a
// binding localised as `localised` says: the function a name's local value
// holds is not the one of its outer value.
bool FunctionOnStateIndicator(const Workspace& ws, uint16_t nameToken, bool localised);

// Calls `visit(frameBody)` for each state-indicator frame from the newest;
// stops early when it returns false.  Older frames lie higher on the stack;
// a chain that does not rise ends the walk.
template <typename Visit>
void ForEachFrame(const Workspace& ws, Visit visit) {
  uint32_t link = ws.u32(hdr::kSiHead);
  while (link >= siframe::kBodyBytes && uint64_t(link) + 4 <= ws.size() && ws.u32(link) != 0) {
    if (!visit(link - uint32_t(siframe::kBodyBytes))) return;
    const uint32_t older = ws.u32(link);
    if (older <= link) return;
    link = older;
  }
}

// ⎕LC: the line numbers of the running function and the functions below it
// down to immediate execution, as an integer vector on the stack top.
void LineCounterValue(Workspace& ws);

}  // namespace zelk
