// Dispatch of functions: the per-symbol property words and handler codes of
// the primitives, the reduction actions of the executor, the primitive and
// named-function calls, the scalar-function entry with its conformability
// and overflow retry, vector notation (StrandValues) and the assignment
// action with multiple assignment.
//
// Handlers that other modules implement are reached through tables keyed by
// their HandlerCode; an entry not filled in yet raises NONCE ERROR.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/engine/property_word.h"

namespace zelk {

class Workspace;

// HandlerCode: module in the high byte, entry in the low byte.
namespace handler {
constexpr uint16_t kNoForm = 0x0300;            // no such form: VALENCE ERROR
constexpr uint16_t kNonce = 0x1200;
constexpr uint16_t kSyntaxNotFunction = 0x1202;  // SYNTAX ERROR 2,4
constexpr uint16_t kSyntaxNotValue = 0x1203;     // SYNTAX ERROR 2,2
constexpr uint16_t kSyntaxOperand = 0x1206;      // SYNTAX ERROR 2,1
constexpr uint16_t kSyntaxWrongClass = 0x1207;   // SYNTAX ERROR 2,3
constexpr uint16_t kQuadMonadic = 0x0D06;
constexpr uint16_t kQuadDyadic = 0x0D07;
constexpr uint16_t kCloseBracket = 0x0E01;
constexpr uint16_t kApplyAxis = 0x0E02;
constexpr uint16_t kIndexValue = 0x0E03;
constexpr uint16_t kBindMonadicOperator = 0x0F0D;
constexpr uint16_t kBindDyadicOperator = 0x0F0E;
constexpr uint16_t kEachDerived = 0x0F0F;
constexpr uint16_t kDotOperand = 0x0F10;
constexpr uint16_t kProductDerived = 0x0F11;
constexpr uint16_t kSlashDerived = 0x0F12;
constexpr uint16_t kMarkLeftArgument = 0x1229;
constexpr uint16_t kStrand = 0x122A;
constexpr uint16_t kNamedMonadic = 0x122B;
constexpr uint16_t kNamedDyadic = 0x122C;
constexpr uint16_t kAssignment = 0x122D;
constexpr uint16_t kShiftAction = 0x122E;
constexpr uint16_t kMonadicPrimitive = 0x122F;
constexpr uint16_t kDyadicPrimitive = 0x1230;
constexpr uint16_t kControlKeyword = 0x123B;

// Modules.
constexpr uint8_t kMatrixDivide = 0x0A;
constexpr uint8_t kFilePrimitives = 0x0B;
constexpr uint8_t kFormat = 0x0C;
constexpr uint8_t kSystemFunctions = 0x0D;
constexpr uint8_t kBrackets = 0x0E;
constexpr uint8_t kOperators = 0x0F;
constexpr uint8_t kMixed = 0x10;
constexpr uint8_t kScalar = 0x11;
constexpr uint8_t kExecutor = 0x12;
constexpr uint8_t kStructural = 0x13;
}  // namespace handler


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

struct PrimitiveEntry {
  uint32_t property = 0;                 // PrimitivePropertyWord
  uint16_t monadic = handler::kNoForm;   // MonadicPrimitiveTable
  uint16_t dyadic = handler::kNoForm;    // DyadicPrimitiveTable
};

// The three per-symbol tables, by symbol code (token byte / 2).
const PrimitiveEntry& PrimitiveTableEntry(uint8_t symbolCode);

// A primitive's handler: both argument objects (0 for an absent left), the
// function entry's offset and the property word; it leaves its result on the
// stack top.
using PrimitiveHandler = void (*)(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                                  uint32_t functionEntry, uint32_t propertyWord);
// The handler behind a code, or null while its module has not filled it in.
PrimitiveHandler FindPrimitiveHandler(uint16_t code);

// Runs one reduction action of the executor; returns the next state.
int RunReductionAction(Workspace& ws, uint16_t code);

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

int StrandValues(Workspace& ws);
int AssignAction(Workspace& ws);

// --- seams: the executor's entries into modules that fill them later -------
// Each raises NONCE ERROR until its module is built.
int ResumeAfterCall(Workspace& ws);              // resume frames of the operators
int ResumeSuspendedParenthesis(Workspace& ws);   // selective assignment's )
int LeftBracketAction(Workspace& ws);
int LeftParenthesisAction(Workspace& ws);
int EvaluateNiladicName(Workspace& ws);          // niladic system names and functions
int ReadSystemVariable(Workspace& ws);           // ⎕, ⍞ and the system variables
int PrepareIndexedSystemVariable(Workspace& ws); // ⎕LX[I]← and ⎕FC[I]←
int CloseRightOperand(Workspace& ws);            // f DOP A g B
void SplitStrandForOperand(Workspace& ws);
int SkipToEndIf(Workspace& ws);
int DispatchControlKeyword(Workspace& ws);
int EndNestedInput(Workspace& ws);
int EachMonadic(Workspace& ws);
int EachDyadic(Workspace& ws);
int ReduceScanMonadic(Workspace& ws);
int ReduceNWise(Workspace& ws);
int OuterProduct(Workspace& ws);
int ApplyScalarWithAxis(Workspace& ws);
int EnterDefinedFunction(Workspace& ws, bool dyadic);
int CallDerivedOperand(Workspace& ws, bool dyadic);  // a derived function's inner operand
int CallSystemFunction(Workspace& ws, bool dyadic);
int BracketAction(Workspace& ws, uint16_t code);     // 0E01-0E03
int OperatorAction(Workspace& ws, uint16_t code);    // 0F0D-0F12 but 0F10
int BeginSelectiveAssignment(Workspace& ws);         // (name f ...)←
int InnerProduct(Workspace& ws);                     // an inner-product object applied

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
