// Dispatch of functions: the primitive tables, the reduction actions, the
// primitive and named calls with the scalar-function entry, and the seams
// through which the executor reaches modules that are filled in later.
#include "interpreter/engine/dispatch.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/structural/axis.h"
#include "interpreter/structural/roll_deal.h"
#include "interpreter/structural/shape.h"
#include "interpreter/scalar/matrix_divide.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/sysfn/fmt_application.h"
#include "interpreter/sysfn/format_primitive.h"
#include "interpreter/sysfn/system_names_forms.h"

namespace zelk {

namespace {

using namespace handler;

constexpr uint16_t kScalarForm = kNoForm;  // the property word routes the call

constexpr std::array<PrimitiveEntry, 128> BuildPrimitiveTable() {
  std::array<PrimitiveEntry, 128> t{};
  auto set = [&t](std::initializer_list<int> codes, uint32_t property, uint16_t monadic,
                  uint16_t dyadic) {
    for (int c : codes) t[c] = PrimitiveEntry{property, monadic, dyadic};
  };
  set({7}, 0x00360, 0x0B1B, 0x0B1E);    // ⍐
  set({9}, 0x00360, 0x0B1C, 0x0B1F);    // ⍗
  set({11}, 0x00360, 0x0B1A, 0x0B1D);   // ⍇
  set({12}, 0x00040, kNoForm, 0x0B00);  // ⍈
  set({14, 15}, 0x90347, kNoForm, kScalarForm);  // ⍱ ⍲
  set({16}, 0x00068, 0x1309, 0x130E);   // ⍒
  set({17}, 0x00068, 0x1308, 0x130F);   // ⍋
  set({18}, 0x80260, 0x0F13, 0x130C);   // ⌽
  set({19}, 0x80260, 0x1307, 0x130D);   // ⍉
  set({20}, 0x88260, 0x0F13, 0x130C);   // ⊖
  set({21}, 0x10371, kScalarForm, kScalarForm);  // ⍟
  set({22}, 0x00368, kNonce, kNonce);   // ⌶
  set({24}, 0x00020, 0x1011, kNoForm);  // ⍎
  set({25}, 0x00060, 0x0C04, 0x0C05);   // ⍕
  set({26}, 0x88240, kNoForm, 0x1005);  // ⍀
  set({27}, 0x88240, kNoForm, 0x1004);  // ⌿
  set({30}, 0x10369, kScalarForm, kScalarForm);  // !
  set({31}, 0x00370, 0x0A01, 0x0A02);   // ⌹
  set({32}, 0x100E9, kScalarForm, kScalarForm);  // no token has this code
  set({33}, 0, kNonce, kNonce);         // ¨ is an operator, never applied
  set({35, 36, 38, 94}, 0x90345, kNoForm, kScalarForm);  // < ≤ > ≥
  set({37, 42}, 0xB0045, kNoForm, kScalarForm);          // = ≠
  set({40, 41}, 0x92347, kNoForm, kScalarForm);          // ∨ ^
  set({43}, 0x10371, kScalarForm, kScalarForm);          // ÷
  set({44}, 0x80060, 0x1017, 0x101C);   // ,
  set({45}, 0x12369, kScalarForm, kScalarForm);          // +
  set({47}, 0x80240, kNoForm, 0x1004);  // /
  set({61}, 0x123E9, kScalarForm, kScalarForm);          // ×
  set({62, 64}, 0, kSyntaxNotFunction, kSyntaxNotFunction);  // : ¯
  set({63}, 0x80240, kNoForm, 0x1005);  // \ (backslash)
  set({65}, 0x00040, kNoForm, 0x0C01);  // ⍺: format by a field list
  set({66}, 0x00348, kNoForm, 0x0F00);  // ⊥
  set({68, 83}, 0x123E9, kScalarForm, kScalarForm);      // ⌊ ⌈
  set({69}, 0x80064, 0x1012, 0x101E);   // ∊
  set({73}, 0x80068, 0x1015, 0x101A);   // ⍳
  set({77, 80, 95}, 0x10369, kScalarForm, kScalarForm);  // | * -
  set({78}, 0x00348, kNoForm, 0x0F01);  // ⊤
  set({79}, 0x10371, kScalarForm, kScalarForm);          // ○
  set({81}, 0x003E9, kScalarForm, 0x101D);               // ?
  set({82}, 0x80260, 0x1016, 0x101B);   // ⍴
  set({84}, 0x80067, kScalarForm, 0x1013);               // ~
  set({85}, 0x80240, kNoForm, 0x1300);  // ↓
  set({88}, 0x80260, 0x1305, 0x130A);   // ⊃
  set({89}, 0x80260, 0x1306, 0x130B);   // ↑
  set({90}, 0x802E0, 0x1018, 0x101F);   // ⊂
  set({103}, 0x000E0, 0x1019, 0x1020);  // ≡
  set({105}, 0x800C4, kNoForm, 0x1021); // ⍷
  set({111}, 0x80040, kNoForm, 0x0E04); // ⌷
  set({125}, 0x88060, 0x1017, 0x101C);  // ⍪
  // ∩ _ ∘ ∪ ⍵ ⊢ ≢ ⍸ ⌻ ⍂ ⍤ ⍥ ⊣ and unknown glyphs: no function (SYNTAX ERROR).
  set({67, 70, 74, 86, 87, 92, 104, 106, 107, 108, 109, 110, 124, 126}, 0, kNonce, kNonce);
  return t;
}

constexpr std::array<PrimitiveEntry, 128> kPrimitiveTable = BuildPrimitiveTable();

// The handler tables of the modules, by entry (the low byte of the code).
// Their modules fill them in; an empty entry is NONCE ERROR.
constexpr std::array<PrimitiveHandler, 0x03> kMatrixDivideHandlers{
    nullptr, MonadicDomino, DyadicDomino};                              // 0A01 0A02
constexpr std::array<PrimitiveHandler, 0x20> kFileHandlers{};           // 0B00, 0B1A-0B1F
constexpr std::array<PrimitiveHandler, 0x06> kFormatHandlers{
    nullptr, FormatByFieldList, nullptr, FormatBySpecification, FormatValueMonadic,
    FormatDyadic};  // 0C01 0C03 0C04 0C05
constexpr std::array<PrimitiveHandler, 0x05> kIndexingHandlers{};       // 0E04
constexpr std::array<PrimitiveHandler, 0x14> kOperatorHandlers{};       // 0F00 0F01 0F13
constexpr std::array<PrimitiveHandler, 0x22> BuildMixedHandlers() {
  std::array<PrimitiveHandler, 0x22> t{};
  t[shapecode::kIndexGenerator & 0xFF] = IndexGenerator;
  t[shapecode::kShape & 0xFF] = Shape;
  t[shapecode::kRavel & 0xFF] = Ravel;
  t[shapecode::kReshape & 0xFF] = Reshape;
  t[kDealHandlerCode & 0xFF] = Deal;
  return t;
}
constexpr std::array<PrimitiveHandler, 0x22> kMixedHandlers = BuildMixedHandlers();  // 1004-1021
constexpr std::array<PrimitiveHandler, 0x10> kStructuralHandlers{};     // 1300-130F

template <size_t N>
PrimitiveHandler Entry(const std::array<PrimitiveHandler, N>& table, uint8_t index) {
  return index < N ? table[index] : nullptr;
}

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr uint8_t kSelectiveInProgress = 0x01;  // byte 473
constexpr uint8_t kSelectiveStep = 0x04;
constexpr int64_t kFunctionOperand = 18;  // function objects: the operand entry
constexpr int64_t kFunctionIsDefined = 14;
constexpr int64_t kFunctionKindByte = 12;
constexpr uint8_t kInnerProductObject = 34;
constexpr uint8_t kOperandInside = 33;
constexpr uint8_t kExecuteCode = 24;  // ⍎

uint8_t ClassOf(uint8_t tag) { return tag & entry::kClassMask; }

void AddToTokenCounter(Workspace& ws, int32_t delta) {
  ws.setU32(hdr::kTokenCounter, ws.u32(hdr::kTokenCounter) + uint32_t(delta));
}

// Selective assignment: only primitives that allow it may see a marked value.
void CheckSelectiveAssignment(Workspace& ws, uint32_t property, uint32_t argumentEntry) {
  if (!(ws.u8(hdr::kFlags473) & kSelectiveInProgress)) return;
  ws.clearU8(hdr::kFlags473, kSelectiveStep);
  if (!(property & prop::kSelectiveTarget) &&
      (ws.u8(argumentEntry + entry::kAux) & derived::kSelectiveMark))
    RaiseDomainError(ws);
}

[[noreturn]] void RaiseForHandlerCode(Workspace& ws, uint16_t code) {
  if (code == kSyntaxNotFunction) RaiseSyntaxNotFunction(ws);
  if (code == kNoForm) RaiseValenceError(ws);
  RaiseNonceError(ws);
}

void RunPrimitiveHandler(Workspace& ws, uint16_t code, uint32_t leftEntry, uint32_t rightEntry,
                         uint32_t functionEntry, uint32_t property) {
  const PrimitiveHandler run = FindPrimitiveHandler(code);
  if (run == nullptr) RaiseForHandlerCode(ws, code);
  const uint32_t left = leftEntry ? ResolveEntryValue(ws, leftEntry) : 0;
  const uint32_t right = ResolveEntryValue(ws, rightEntry);
  run(ws, left, right, functionEntry, property);
}

}  // namespace

const PrimitiveEntry& PrimitiveTableEntry(uint8_t symbolCode) {
  return kPrimitiveTable[symbolCode & 0x7F];
}

PrimitiveHandler FindPrimitiveHandler(uint16_t code) {
  const uint8_t index = code & 0xFF;
  switch (code >> 8) {
    case kMatrixDivide: return Entry(kMatrixDivideHandlers, index);
    case kFilePrimitives: return Entry(kFileHandlers, index);
    case kFormat: return Entry(kFormatHandlers, index);
    case kBrackets: return Entry(kIndexingHandlers, index);
    case kOperators: return Entry(kOperatorHandlers, index);
    case kMixed: return Entry(kMixedHandlers, index);
    case kStructural: return Entry(kStructuralHandlers, index);
    default: return nullptr;
  }
}

uint8_t SymbolCodeOfEntry(const Workspace& ws, uint32_t functionEntry) {
  return (ws.u8(functionEntry + entry::kValue) >> 1) & 0x7F;
}

uint32_t GetPrimitiveProperties(Workspace& ws, uint32_t* word, uint32_t flags,
                                uint32_t functionEntry) {
  const uint8_t code = SymbolCodeOfEntry(ws, functionEntry);
  const uint32_t property = kPrimitiveTable[code].property;
  if (property == 0) RaiseSyntaxWrongClass(ws);
  *word = property | flags;
  ws.setU32(hdr::kPropertyWord, *word);
  ws.setU32(hdr::kSymbolCode, 4u * code);
  return 4u * code;
}

void LoadArgument(Workspace& ws, uint32_t numericMask, int64_t descriptor,
                  uint32_t entryOffset) {
  ws.setU32(descriptor + desc::kBitsLeft, 0);
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  const uint8_t cls = ClassOf(e.tag);
  if (cls != 1 && cls != 22 && cls != 14) RaiseSyntaxError(ws);
  uint32_t holder;
  if (e.tag & entry::kOwns) {
    if (e.value == 0) RaiseValueError(ws);
    holder = entryOffset + entry::kValue;
  } else {
    ResolveEntryValue(ws, entryOffset);
    holder = uint32_t(RecordOfToken(e.value & 0xFFFF) + symrec::kValue);
  }
  const uint32_t object = ws.u32(holder);
  const uint8_t type = ws.u8(object + obj::kType);
  const uint32_t rank = ws.u16(object + obj::kRankBytes) / 4;
  const bool refuseCharacters =
      (numericMask & (ws.u32(hdr::kPropertyWord) & 0xFFFF)) != 0 && type == etype::kCharacter;
  ws.setU8(descriptor + desc::kType, type);
  ws.setU32(descriptor + desc::kHolderPointer, holder);
  uint64_t count = 1;
  uint8_t flags;
  const uint32_t dataOffset = 12 + 4 * rank;
  if (rank == 0) {
    flags = desc::kSingle;
  } else {
    for (uint32_t i = 0; i < rank; ++i) count *= ws.u32(object + obj::kShape + 4 * i);
    if (count == 1)
      flags = uint8_t(desc::kSingle | desc::kSingleOfArray | (rank == 1 ? desc::kRankOne : 0));
    else if (count == 0)
      flags = rank == 1 ? uint8_t(desc::kEmpty | desc::kRankOne) : desc::kEmpty;
    else
      flags = rank == 1 ? desc::kRankOne : 0;
  }
  if (refuseCharacters && count != 0) RaiseDomainError(ws);
  uint32_t step;
  switch (type) {
    case etype::kCell16: step = 16; break;
    case etype::kFloat: step = 8; break;
    case etype::kCharacter: step = 1; break;
    default: step = 4; break;
  }
  if (type == etype::kNested)
    ws.setU32(descriptor + desc::kBitBuffer, uint32_t(dataOffset + 4 * count));
  if (flags & desc::kSingle) step = 0;
  ws.setU8(descriptor + desc::kShapeFlags, flags);
  ws.setU32(descriptor + desc::kCount, uint32_t(count));
  ws.setU32(descriptor + desc::kStride, step);
  ws.setU32(descriptor + desc::kCursor, dataOffset);
  ws.setU32(descriptor + desc::kFirstElement, dataOffset);
}

// --- primitive calls -------------------------------------------------------------

// A primitive applied as the operand of a derived function is described by
// an entry inside the function's object, which an allocation may move: its
// offset is found again from the function's stack slot.
uint32_t OperandEntryAfterMove(Workspace& ws, uint32_t functionSlot, uint32_t functionEntry,
                               uint32_t extraFlags);

int CallMonadicPrimitive(Workspace& ws, uint32_t extraFlags, uint32_t functionEntry) {
  AddToTokenCounter(ws, -1);
  const uint32_t functionSlot = StackEntryOffset(ws, 0);
  uint32_t property = 0;
  const uint32_t code4 = GetPrimitiveProperties(ws, &property, extraFlags, functionEntry);
  const uint8_t code = uint8_t(code4 / 4);
  ws.setU8(hdr::kLeftDescriptor + desc::kType, 0);
  const uint32_t argumentEntry = StackEntryOffset(ws, 1);
  LoadArgument(ws, prop::kNumericRight, hdr::kRightDescriptor, argumentEntry);
  PushEmptyEntry(ws);
  functionEntry = OperandEntryAfterMove(ws, functionSlot, functionEntry, extraFlags);
  CheckSelectiveAssignment(ws, property, argumentEntry);
  const uint8_t aux = ws.u8(functionEntry + entry::kAux);
  if (aux & derived::kOuterProduct) RaiseValenceError(ws);
  if (!(aux & derived::kSlash)) {
    if (!(property & prop::kHasMonadic)) RaiseValenceError(ws);
    if (property & prop::kMonadicScalar) {
      if ((aux & derived::kEach) && (aux & ~derived::kEach)) return EachMonadic(ws);
      if (CallHasAxis(ws, functionEntry, property)) RaiseAxisError(ws);
      return ApplyMonadicScalarFunction(ws, property);
    }
  }
  if (aux & derived::kEach) return EachMonadic(ws);
  if (aux & derived::kSlash) return ReduceScanMonadic(ws);
  const uint16_t handlerCode = kPrimitiveTable[code].monadic;
  RunPrimitiveHandler(ws, handlerCode, 0, argumentEntry, functionEntry, property);
  return xstate::kCompleteApplication;
}

int CallDyadicPrimitive(Workspace& ws, uint32_t extraFlags, uint32_t functionEntry) {
  AddToTokenCounter(ws, -1);
  uint32_t property = 0;
  const uint32_t code4 = GetPrimitiveProperties(ws, &property, extraFlags, functionEntry);
  const uint8_t code = uint8_t(code4 / 4);
  const uint32_t leftEntry = StackEntryOffset(ws, 0);
  const uint32_t rightEntry = StackEntryOffset(ws, 2);
  CheckSelectiveAssignment(ws, property, rightEntry);
  if (!(property & prop::kHasDyadic)) RaiseValenceError(ws);
  LoadArgument(ws, prop::kNumericRight | prop::kNumericLeft, hdr::kLeftDescriptor, leftEntry);
  LoadArgument(ws, prop::kNumericRight, hdr::kRightDescriptor, rightEntry);
  const uint8_t aux = ws.u8(functionEntry + entry::kAux);
  if (aux & derived::kOuterProduct) return OuterProduct(ws);
  if (aux & derived::kSlash) return ReduceNWise(ws);
  if (!(property & prop::kDyadicScalar)) {
    if (aux & derived::kEach) return EachDyadic(ws);
    RunPrimitiveHandler(ws, kPrimitiveTable[code].dyadic, leftEntry, rightEntry, functionEntry,
                        property);
    return xstate::kCompleteApplication;
  }
  if ((aux & derived::kEach) && (aux & ~derived::kEach)) return EachDyadic(ws);
  // The function entry: on the stack, or the operand field of a derived
  // function that carries an axis list.
  if (CallHasAxis(ws, functionEntry, property)) return ApplyScalarFunction(ws, functionEntry);
  return ApplyDyadicScalarFunction(ws, property);
}

// --- named calls -------------------------------------------------------------------

namespace {

// The object of a function entry: its own, or the named symbol's value.
uint32_t FunctionObject(Workspace& ws, uint32_t functionEntry) {
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  uint32_t object;
  if (f.tag & entry::kOwns) {
    object = f.value;
    if (object == 0) RaiseValueError(ws);
  } else {
    const uint16_t token = f.value & 0xFFFF;
    if ((SymbolKindOfToken(ws, token) & symrec::kKindMask) == symkind::kUndefined)
      RaiseClassified(ws, 3, 1, errc::kValue);
    object = ws.u32(RecordOfToken(token) + symrec::kValue);
    if (object == 0) RaiseValueError(ws);
  }
  if (ws.u8(object + obj::kType) != 0) RaiseSyntaxWrongClass(ws);
  return object;
}

}  // namespace

uint32_t OperandEntryAfterMove(Workspace& ws, uint32_t functionSlot, uint32_t functionEntry,
                               uint32_t extraFlags) {
  if (!(extraFlags & prop::kAsOperand)) return functionEntry;
  return FunctionObject(ws, functionSlot) + kFunctionOperand;
}

namespace {

// Whether a derived function's operand needs its arguments as objects of
// their own: any operand but a primitive other than ⍎.
bool OperandNeedsOwnArguments(const Workspace& ws, uint32_t object) {
  const uint8_t tag = ws.u8(object + kFunctionOperand) & entry::kClassMask;
  return tag != syn::kPrimitive || SymbolCodeOfEntry(ws, object + kFunctionOperand) == kExecuteCode;
}

}  // namespace

void MaterializeStackValue(Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  if (e.tag & entry::kOwns) return;
  ResolveEntryValue(ws, entryOffset);
  const int64_t holder = RecordOfToken(e.value & 0xFFFF) + symrec::kValue;
  const uint32_t bytes = ws.u32(ws.u32(holder) + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - obj::kHeaderBytes);
  const uint32_t source = ws.u32(holder);
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  WriteStackEntry(ws, entryOffset, StackEntry{uint8_t(entry::kOwns | (e.tag & entry::kClassMask)),
                                              e.aux, copy});
  ws.setU32(copy + obj::kBackPointer, entryOffset);
  ws.setU8(copy + obj::kTag, obj::kOwnerStack);
}

int CallNamedMonadic(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 0);
  const uint32_t object = FunctionObject(ws, functionEntry);
  const uint8_t aux = ws.u8(functionEntry + entry::kAux);
  if (aux != 0) {
    const uint32_t argumentEntry = StackEntryOffset(ws, 1);
    if (OperandNeedsOwnArguments(ws, object)) MaterializeStackValue(ws, argumentEntry);
    LoadArgument(ws, 0, hdr::kRightDescriptor, argumentEntry);
    PushEmptyEntry(ws);
    if (aux & derived::kEach) return EachMonadic(ws);
    if (aux & derived::kSlash) return ReduceScanMonadic(ws);
    if (aux & derived::kOuterProduct) RaiseValenceError(ws);
    RaiseNonceError(ws);
  }
  if (ws.u8(object + kFunctionKindByte) == kInnerProductObject) RaiseValenceError(ws);
  if (ws.u16(object + kFunctionIsDefined) != 0) return EnterDefinedFunction(ws, false);
  const uint8_t operandTag = ws.u8(object + kFunctionOperand) & entry::kClassMask;
  if (operandTag == syn::kPrimitive)
    return CallMonadicPrimitive(ws, prop::kAsOperand, object + kFunctionOperand);
  if (operandTag == kOperandInside || operandTag == syn::kSystemFunction)
    return CallDerivedOperand(ws, false);
  RaiseNonceError(ws);
}

int CallNamedDyadic(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 1);
  const uint32_t object = FunctionObject(ws, functionEntry);
  const uint8_t aux = ws.u8(functionEntry + entry::kAux);
  const bool innerProduct = ws.u8(object + kFunctionKindByte) == kInnerProductObject;
  if (aux != 0 || innerProduct) {
    const uint32_t leftEntry = StackEntryOffset(ws, 0);
    const uint32_t rightEntry = StackEntryOffset(ws, 2);
    if (OperandNeedsOwnArguments(ws, object)) {
      MaterializeStackValue(ws, leftEntry);
      MaterializeStackValue(ws, rightEntry);
    }
    LoadArgument(ws, 0, hdr::kLeftDescriptor, leftEntry);
    LoadArgument(ws, 0, hdr::kRightDescriptor, rightEntry);
    if (aux & derived::kOuterProduct) return OuterProduct(ws);
    if (aux & derived::kEach) return EachDyadic(ws);
    if (aux & derived::kSlash) return ReduceNWise(ws);
    if (innerProduct) return InnerProduct(ws);
    RaiseNonceError(ws);
  }
  if (ws.u16(object + kFunctionIsDefined) != 0) return EnterDefinedFunction(ws, true);
  const uint8_t operandTag = ws.u8(object + kFunctionOperand);
  if (operandTag == syn::kPrimitive)
    return CallDyadicPrimitive(ws, prop::kAsOperand, object + kFunctionOperand);
  if (operandTag == kOperandInside || operandTag == syn::kSystemFunction)
    return CallDerivedOperand(ws, true);
  RaiseNonceError(ws);
}

int CallMonadicFunction(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 0);
  switch (ws.u8(functionEntry) & entry::kClassMask) {
    case syn::kPrimitive:
    case syn::kSlash:
      return CallMonadicPrimitive(ws, 0, functionEntry);
    case syn::kDefinedFunction:
      return CallNamedMonadic(ws);
    case syn::kSystemFunction:
      return CallSystemFunction(ws, false);
    default:
      RaiseSystemError(ws);
  }
}

int CallDyadicFunction(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 1);
  switch (ws.u8(functionEntry) & entry::kClassMask) {
    case syn::kPrimitive:
    case syn::kSlash:
      return CallDyadicPrimitive(ws, 0, functionEntry);
    case syn::kDefinedFunction:
      return CallNamedDyadic(ws);
    case syn::kSystemFunction:
      return CallSystemFunction(ws, true);
    default:
      RaiseSystemError(ws);
  }
}

// --- the reduction actions ----------------------------------------------------------

int RunReductionAction(Workspace& ws, uint16_t code) {
  switch (code) {
    case kNonce: RaiseNonceError(ws);
    case kSyntaxNotFunction: RaiseSyntaxNotFunction(ws);
    case kSyntaxNotValue: RaiseSyntaxNotValue(ws);
    case kSyntaxOperand: RaiseSyntaxError(ws);
    case kSyntaxWrongClass: RaiseSyntaxWrongClass(ws);
    case kQuadMonadic: return CallSystemFunction(ws, false);
    case kQuadDyadic: return CallSystemFunction(ws, true);
    case kCloseBracket:
    case kApplyAxis:
    case kIndexValue:
      return BracketAction(ws, code);
    case kBindMonadicOperator:
    case kBindDyadicOperator:
    case kEachDerived:
    case kProductDerived:
    case kSlashDerived:
      return OperatorAction(ws, code);
    case kDotOperand: {
      const uint32_t top = StackEntryOffset(ws, 0);
      ws.setU8(top + entry::kTag, syn::kDotWithOperand);
      return xstate::kParse;
    }
    case kMarkLeftArgument: {
      const uint32_t top = StackEntryOffset(ws, 0);
      ws.setU8(top, uint8_t((ws.u8(top) & entry::kOwns) | syn::kLeftArgument));
      return xstate::kParse;
    }
    case kStrand: return StrandValues(ws);
    case kNamedMonadic: return CallNamedMonadic(ws);
    case kNamedDyadic: return CallNamedDyadic(ws);
    case kAssignment: return AssignAction(ws);
    case kShiftAction: return xstate::kShift;
    case kMonadicPrimitive: return CallMonadicPrimitive(ws, 0, StackEntryOffset(ws, 0));
    case kDyadicPrimitive: return CallDyadicPrimitive(ws, 0, StackEntryOffset(ws, 1));
    case kControlKeyword: return DispatchControlKeyword(ws);
    default: RaiseSystemError(ws);
  }
}

// --- seams ----------------------------------------------------------------------------

int ResumeAfterCall(Workspace& ws) {
  // The link below the result names the top of the resume frame, which holds
  // the resume code; the continuations arrive with the operators.
  const uint32_t link = StackEntryOffset(ws, 1);
  const uint32_t frameTop = ws.u32(link + entry::kValue);
  const uint32_t code = ws.u32(frameTop + entry::kValue);
  constexpr uint32_t kLastResumeCode = 52;
  constexpr uint32_t kSelectiveAssignmentCode = 44;
  if (code > kLastResumeCode || code % 4 != 0 || code == kSelectiveAssignmentCode)
    RaiseSystemError(ws);
  RaiseNonceError(ws);
}

int CloseRightOperand(Workspace& ws) {
  // f DOP A g B reads as (f DOP A)(g B): A is moved up, a made-up ) takes its
  // slot, the operator is pushed and a made-up ( becomes the lookahead.
  const uint32_t oldTop = StackEntryOffset(ws, 0);
  const uint32_t copy = PushEmptyEntry(ws);
  MoveEntryTo(ws, copy, ReadStackEntry(ws, oldTop));
  WriteStackEntry(ws, oldTop, StackEntry{syn::kRightParen, 0, kMadeUpRightParen});
  PushResultRegister(ws);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{syn::kLeftParen, 0, kMadeUpLeftParen});
  return xstate::kParse;
}

int ResumeSuspendedParenthesis(Workspace& ws) { RaiseNonceError(ws); }
int EvaluateNiladicName(Workspace& ws) { RaiseNonceError(ws); }
void SplitStrandForOperand(Workspace& ws) { RaiseNonceError(ws); }
int SkipToEndIf(Workspace& ws) { RaiseNonceError(ws); }
int DispatchControlKeyword(Workspace& ws) { RaiseNonceError(ws); }
int EachMonadic(Workspace& ws) { RaiseNonceError(ws); }
int EachDyadic(Workspace& ws) { RaiseNonceError(ws); }
int ReduceScanMonadic(Workspace& ws) { RaiseNonceError(ws); }
int ReduceNWise(Workspace& ws) { RaiseNonceError(ws); }
int OuterProduct(Workspace& ws) { RaiseNonceError(ws); }
int ApplyScalarWithAxis(Workspace& ws) {
  // The function entry lies between the left (top) and right arguments.
  return ApplyScalarFunction(ws, StackEntryOffset(ws, 1));
}
int EnterDefinedFunction(Workspace& ws, bool /*dyadic*/) { RaiseNonceError(ws); }
int CallDerivedOperand(Workspace& ws, bool /*dyadic*/) { RaiseNonceError(ws); }
// A system function applied to arguments: the row of the system-name table
// gives the form's handler code; a code without a handler yet is NONCE
// ERROR.  System functions as operands are not served yet.
int CallSystemFunction(Workspace& ws, bool dyadic) {
  AddToTokenCounter(ws, -1);
  const uint32_t functionEntry = StackEntryOffset(ws, dyadic ? 1 : 0);
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  const uint32_t row = ws.u32(RecordOfToken(f.value & 0xFFFF) + symrec::kValue) / 4;
  QuadForms name;
  if (!QuadFormsOfRow(row, name)) RaiseSystemError(ws);
  ws.setU32(hdr::kSymbolCode, 4 * row);
  ws.setU32(hdr::kPropertyWord, 0);
  if (f.aux != 0) RaiseNonceError(ws);
  if (CallHasAxis(ws, functionEntry, 0)) RaiseAxisError(ws);
  const uint32_t rightEntry = StackEntryOffset(ws, dyadic ? 2 : 1);
  const uint32_t leftEntry = dyadic ? StackEntryOffset(ws, 0) : 0;
  if (dyadic) {
    LoadArgument(ws, 0, hdr::kLeftDescriptor, leftEntry);
  } else {
    ws.setU8(hdr::kLeftDescriptor + desc::kType, 0);
  }
  LoadArgument(ws, 0, hdr::kRightDescriptor, rightEntry);
  if (!dyadic) PushEmptyEntry(ws);
  constexpr uint16_t kNestedRightAllowed = 0x02, kNestedLeftAllowed = 0x04;
  constexpr uint32_t kValenceCode = 0x1204;
  if (!(name.flags & kNestedRightAllowed) &&
      ws.u8(hdr::kRightDescriptor + desc::kType) == etype::kNested)
    RaiseDomainError(ws);
  if (dyadic && !(name.flags & kNestedLeftAllowed) &&
      ws.u8(hdr::kLeftDescriptor + desc::kType) == etype::kNested)
    RaiseDomainError(ws);
  const uint32_t code = dyadic ? name.dyadic : name.monadic;
  if (code == kValenceCode) RaiseValenceError(ws);
  const PrimitiveHandler run = code > 0xFFFF ? nullptr : FindPrimitiveHandler(uint16_t(code));
  if (run == nullptr) RaiseNonceError(ws);
  const uint32_t left = dyadic ? ResolveEntryValue(ws, leftEntry) : 0;
  const uint32_t right = ResolveEntryValue(ws, rightEntry);
  run(ws, left, right, functionEntry, 0);
  return xstate::kCompleteApplication;
}
int BeginSelectiveAssignment(Workspace& ws) { RaiseNonceError(ws); }
int InnerProduct(Workspace& ws) { RaiseNonceError(ws); }

}  // namespace zelk
