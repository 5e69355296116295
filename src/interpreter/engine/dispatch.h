// Dispatch of functions: the reduction actions of the executor, the
// primitive and named-function calls, vector notation (StrandValues) and the
// assignment action with multiple assignment.
//
// The per-symbol tables and the routines of the other modules are the
// vocabulary's (vocabulary.h): reached by HandlerCode or seam, an entry not
// filled in yet raises NONCE ERROR.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

class Workspace;

// Auxiliary-byte bits of a derived function's entry, and of a value entry.
namespace derived {
constexpr uint8_t kOuterProduct = 0x80;
constexpr uint8_t kEach = 0x40;
constexpr uint8_t kSlash = 0x20;
constexpr uint8_t kScan = 0x10;
constexpr uint8_t kFirstAxis = 0x08;
constexpr uint8_t kSelectiveMark = 0x02;  // on a value entry
constexpr uint8_t kAssigned = 0x01;       // on a value entry: not displayed
}  // namespace derived

// Fills an argument descriptor (header 512 or 556) from a value entry.
// `numericMask` & the low half of the property word: characters refused.
void LoadArgument(Workspace& ws, uint32_t numericMask, int64_t descriptor, uint32_t entryOffset);

// Looks up the symbol's property word, ORs in `flags`, stores it at 280 and
// 4 × code at 936; returns 4 × code.  SYNTAX ERROR for a word of 0.
uint32_t GetPrimitiveProperties(Workspace& ws, uint32_t* word, uint32_t flags,
                                uint32_t functionEntry);

// The symbol code a function entry names.
uint8_t SymbolCodeOfEntry(const Workspace& ws, uint32_t functionEntry);

int CallMonadicPrimitive(Workspace& ws, uint32_t extraFlags, uint32_t functionEntry);
int CallDyadicPrimitive(Workspace& ws, uint32_t extraFlags, uint32_t functionEntry);
int CallNamedMonadic(Workspace& ws);
int CallNamedDyadic(Workspace& ws);
// States 1 and 0: apply the function of the application frame, whatever it is.
int CallMonadicFunction(Workspace& ws);
int CallDyadicFunction(Workspace& ws);

// A named function applied to arguments: the top entry (monadic) or the
// second (dyadic, the left argument on top) is a system function or a
// defined function, the right argument below it.  A system function is
// checked by the flags of its system-name row (no axis, a nested argument
// only where allowed) and run by the handler of its form; a defined function
// is handed to its module.  Both return the next execution state.
int CallQuadMonadic(Workspace& ws);
int CallQuadDyadic(Workspace& ws);

// A named function (a system or a defined function) as the operand of an
// operator (the function entry's mark: each, reduce or scan, outer product,
// n-wise reduce): the arguments are loaded, made objects of their own first
// when `ownArguments`, and the operator's application takes over.  The stack
// holds (top first) the left argument (an empty entry when monadic), the
// function and the right argument.
int ApplyNamedOperand(Workspace& ws, bool dyadic, uint8_t mark, bool ownArguments);

// Vector notation: joins the two values on top.  The names of variables that
// follow on the left, which would be pushed and joined next, are taken from
// the line and joined with them: the lookahead may then be a later token.
int StrandValues(Workspace& ws);
int AssignAction(Workspace& ws);

// --- the engine's own actions and the hand-overs around them -------------------

// The engine's reduction actions, as its rows register them (engine_rows.h).
int SyntaxNotFunctionAction(Workspace& ws);
int SyntaxNotValueAction(Workspace& ws);
int SyntaxOperandAction(Workspace& ws);
int SyntaxWrongClassAction(Workspace& ws);
int DotOperandAction(Workspace& ws);
int MarkLeftArgumentAction(Workspace& ws);
int ShiftAction(Workspace& ws);
int MonadicPrimitiveAction(Workspace& ws);
int DyadicPrimitiveAction(Workspace& ws);
int ControlKeywordAction(Workspace& ws);

// Resumes the operator or selective assignment whose resume frame lies below
// the result of the function that just returned.
int ResumeAfterCall(Workspace& ws);
int ReadSystemVariable(Workspace& ws);           // ⎕, ⍞ and the system variables
int CloseRightOperand(Workspace& ws);            // f DOP A g B
int EndNestedInput(Workspace& ws);
int ApplyScalarWithAxis(Workspace& ws);

// A value entry that names a symbol gets a copy of the value as an object of
// its own (the arguments of a derived function whose operand is not a plain
// primitive).
void MaterializeStackValue(Workspace& ws, uint32_t entryOffset);
int AssignFixedSystemVariable(Workspace& ws);        // ⎕LX ⎕IO ⎕PP ... and shared variables

// Value words of the made-up parenthesis entries of an operand split; only
// their being nonzero matters.
constexpr uint32_t kMadeUpRightParen = 69;
constexpr uint32_t kMadeUpLeftParen = 117;

}  // namespace zelk
