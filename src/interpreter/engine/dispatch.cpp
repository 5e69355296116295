// Dispatch of functions: the reduction actions, and the primitive and named
// calls with the scalar-function entry; what lies in the modules above is
// reached through the vocabulary.
#include "interpreter/engine/dispatch.h"

#include <cstring>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/control_keywords.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

using namespace handler;

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr uint8_t kExecuteCode = 24;  // ⍎

// Selective assignment: only primitives that allow it may see a marked value;
// system functions and derived functions (whose operators compute new
// numbers from the tags, as ⌈/ does) never may (property 0).
void CheckSelectiveAssignment(Workspace& ws, uint32_t property, uint32_t argumentEntry) {
  if (!(ws.u8(hdr::kSelectionFlags) & selection::kInProgress)) return;
  ws.clearU8(hdr::kSelectionFlags, selection::kFirstOrPick);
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
  const PrimitiveHandler run = FindPrimitiveHandler(ws, code);
  if (run == nullptr) RaiseForHandlerCode(ws, code);
  // The arguments are loaded: their descriptors' holder words name them.
  const uint32_t left = leftEntry ? DescribedObject(ws, hdr::kLeftDescriptor) : 0;
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  run(ws, left, right, functionEntry, property);
}

}  // namespace

uint8_t SymbolCodeOfEntry(const Workspace& ws, uint32_t functionEntry) {
  return (ws.u8(functionEntry + entry::kValue) >> 1) & 0x7F;
}

namespace {

// The property word of a primitive's row with the call's flags, stored with
// the symbol code where the primitives read them.
[[gnu::always_inline]] inline uint32_t TakePrimitiveProperties(Workspace& ws, ImageAccess& image,
                                                               const PrimitiveEntry& row,
                                                               uint8_t code, uint32_t flags) {
  if (row.property == 0) RaiseSyntaxWrongClass(ws);
  const uint32_t word = row.property | flags;
  image.setU32(hdr::kPropertyWord, word);
  image.setU32(hdr::kSymbolCode, 4u * code);
  return word;
}

}  // namespace

uint32_t GetPrimitiveProperties(Workspace& ws, uint32_t* word, uint32_t flags,
                                uint32_t functionEntry) {
  const uint8_t code = SymbolCodeOfEntry(ws, functionEntry);
  *word = TakePrimitiveProperties(ws, ws, PrimitiveTableEntry(ws, code), code, flags);
  return 4u * code;
}

void LoadArgument(Workspace& ws, uint32_t numericMask, int64_t descriptor,
                  uint32_t entryOffset) {
  // The descriptor's fields are written through one range check, and the
  // argument's head (type and rank) read through another.
  uint8_t* d = ws.at(descriptor, desc::kBytes);
  const auto put32 = [d](int64_t field, uint32_t v) { std::memcpy(d + field, &v, 4); };
  put32(desc::kBitsLeft, 0);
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
  const uint8_t* head = ws.at(object, obj::kShape);
  const uint8_t type = head[obj::kType];
  uint16_t rankBytes;
  std::memcpy(&rankBytes, head + obj::kRankBytes, 2);
  const uint32_t rank = rankBytes / 4;
  const bool refuseCharacters =
      (numericMask & (ws.u32(hdr::kPropertyWord) & 0xFFFF)) != 0 && type == etype::kCharacter;
  d[desc::kType] = type;
  put32(desc::kHolderPointer, holder);
  uint64_t count = 1;
  uint8_t flags;
  const uint32_t dataOffset = 12 + 4 * rank;
  if (rank == 0) {
    flags = desc::kSingle;
  } else {
    const uint8_t* shape = ws.at(int64_t(object) + obj::kShape, 4 * int64_t(rank));
    for (uint32_t i = 0; i < rank; ++i) {
      uint32_t extent;
      std::memcpy(&extent, shape + 4 * i, 4);
      count *= extent;
    }
    if (count == 1)
      flags = uint8_t(desc::kSingle | desc::kSingleOfArray | (rank == 1 ? desc::kRankOne : 0));
    else if (count == 0)
      flags = rank == 1 ? uint8_t(desc::kEmpty | desc::kRankOne) : desc::kEmpty;
    else
      flags = rank == 1 ? desc::kRankOne : 0;
  }
  if (refuseCharacters && count != 0) RaiseDomainError(ws);
  uint32_t step = ElementSizeOfType(type);
  if (type == etype::kNested) put32(desc::kBitBuffer, uint32_t(dataOffset + 4 * count));
  if (flags & desc::kSingle) step = 0;
  d[desc::kShapeFlags] = flags;
  put32(desc::kCount, uint32_t(count));
  put32(desc::kStride, step);
  put32(desc::kCursor, dataOffset);
  put32(desc::kFirstElement, dataOffset);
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
      if ((aux & derived::kEach) && (aux & ~derived::kEach)) return RunSeam(ws, Seam::kEachMonadic);
      if (CallHasAxis(ws, functionEntry, property)) RaiseAxisError(ws);
      return ApplyMonadicScalarFunction(ws, property);
    }
  }
  if (aux & derived::kEach) return RunSeam(ws, Seam::kEachMonadic);
  if (aux & derived::kSlash) return RunSeam(ws, Seam::kReduceScanMonadic);
  const uint16_t handlerCode = PrimitiveTableEntry(ws, code).monadic;
  RunPrimitiveHandler(ws, handlerCode, 0, argumentEntry, functionEntry, property);
  return xstate::kCompleteApplication;
}

int CallDyadicPrimitive(Workspace& ws, uint32_t extraFlags, uint32_t functionEntry) {
  ImageAccess image = ws;
  // AddToTokenCounter(ws, -1), through the local accessor.
  image.setU32(hdr::kTokenCounter, image.u32(hdr::kTokenCounter) - 1);
  // The function entry read once: its symbol code, operator marks and axis.
  const StackEntry function = ReadStackEntry(image, functionEntry);
  const uint8_t code = uint8_t(function.value >> 1) & 0x7F;
  const PrimitiveEntry& row = PrimitiveTableEntry(ws, code);
  const uint32_t property = TakePrimitiveProperties(ws, image, row, code, extraFlags);
  const uint32_t leftEntry = StackEntryOffset(image, 0);
  const uint32_t rightEntry = StackEntryOffset(image, 2);
  // A plain call (no operator, axis or selective assignment) may go a short
  // way: a scalar function on two single numbers, the commonest call of a
  // loop, or a primitive's own short way for the arguments it serves.
  if (extraFlags == 0 && (property & prop::kHasDyadic) && function.aux == 0 &&
      !(image.u8(hdr::kSelectionFlags) & selection::kInProgress)) {
    // CallHasAxis, with the axis bytes already read.
    const bool axis = (function.value >> 16) != 0 ||
                      ((property & prop::kAsOperand) && CallHasAxis(ws, functionEntry, property));
    if (property & prop::kDyadicScalar) {
      if (!axis) {
        const int state = ApplySingleScalarDyadic(ws, property, leftEntry, rightEntry);
        if (state != kScalarShortWayDeclined) return state;
      }
    } else {
      const PrimitiveShortWay shortWay = FindPrimitiveShortWay(ws, row.dyadic);
      if (shortWay != nullptr && !axis) {
        const int state = shortWay(ws, leftEntry, rightEntry);
        if (state != kShortWayDeclined) return state;
      }
    }
  }
  CheckSelectiveAssignment(ws, property, rightEntry);
  if (!(property & prop::kHasDyadic)) RaiseValenceError(ws);
  LoadArgument(ws, prop::kNumericRight | prop::kNumericLeft, hdr::kLeftDescriptor, leftEntry);
  LoadArgument(ws, prop::kNumericRight, hdr::kRightDescriptor, rightEntry);
  const uint8_t aux = image.u8(functionEntry + entry::kAux);
  if (aux & derived::kOuterProduct) return RunSeam(ws, Seam::kOuterProduct);
  if (aux & derived::kSlash) return RunSeam(ws, Seam::kReduceNWise);
  if (!(property & prop::kDyadicScalar)) {
    if (aux & derived::kEach) return RunSeam(ws, Seam::kEachDyadic);
    RunPrimitiveHandler(ws, row.dyadic, leftEntry, rightEntry, functionEntry, property);
    return xstate::kCompleteApplication;
  }
  if ((aux & derived::kEach) && (aux & ~derived::kEach)) return RunSeam(ws, Seam::kEachDyadic);
  // The function entry: on the stack, or the operand field of a derived
  // function that carries an axis list.
  if (CallHasAxis(ws, functionEntry, property)) return ApplyScalarFunctionWithAxis(ws, functionEntry);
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
  return FunctionObject(ws, functionSlot) + derivedobj::kFirstOperand;
}

namespace {

// Whether a derived function's operand needs its arguments as objects of
// their own: any operand but a primitive other than ⍎.
bool OperandNeedsOwnArguments(const Workspace& ws, uint32_t object) {
  const uint8_t tag = ws.u8(object + derivedobj::kFirstOperand) & entry::kClassMask;
  return tag != syn::kPrimitive || SymbolCodeOfEntry(ws, object + derivedobj::kFirstOperand) == kExecuteCode;
}

}  // namespace

namespace {

// A function reference whose operand is a function copied into it: the
// inner function becomes an object of its own that replaces the function
// entry, and the call starts again with it.
void CopyFunctionPart(Workspace& ws, uint32_t functionEntry, uint32_t object) {
  const uint8_t aux = ws.u8(object + derivedobj::kFirstOperand + entry::kAux);
  const uint32_t inner = ws.u32(object + derivedobj::kFirstOperand + entry::kValue);
  const uint32_t bytes = ws.u32(object + inner + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  const uint32_t source = FunctionObject(ws, functionEntry) + inner;  // it may have moved
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  const StackEntry old = ReadStackEntry(ws, functionEntry);
  WriteStackEntry(ws, functionEntry,
                  StackEntry{uint8_t(entry::kOwns | syn::kDefinedFunction), aux, copy});
  SetOwner(ws, copy, obj::kOwnerStack, functionEntry);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
}

// A function reference whose operand is a named function (a defined or a
// system function): the name's entry replaces the function entry.
void TakeNamedOperand(Workspace& ws, uint32_t functionEntry, uint32_t object) {
  if (ws.u32(object + derivedobj::kAxisList) != 0) RaiseAxisError(ws);
  const StackEntry operand{ws.u8(object + derivedobj::kFirstOperand + entry::kTag),
                           ws.u8(object + derivedobj::kFirstOperand + entry::kAux),
                           ws.u32(object + derivedobj::kFirstOperand + entry::kValue)};
  const StackEntry old = ReadStackEntry(ws, functionEntry);
  WriteStackEntry(ws, functionEntry, operand);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
}

}  // namespace

void MaterializeStackValue(Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  if (e.tag & entry::kOwns) return;
  ResolveEntryValue(ws, entryOffset);
  const uint32_t copy = CopyHeldObject(ws, RecordOfToken(e.value & 0xFFFF) + symrec::kValue);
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
    // The operator's application is completed (state 2) as a primitive's is.
    AddToTokenCounter(ws, -1);
    const uint32_t argumentEntry = StackEntryOffset(ws, 1);
    CheckSelectiveAssignment(ws, 0, argumentEntry);
    if (OperandNeedsOwnArguments(ws, object)) MaterializeStackValue(ws, argumentEntry);
    LoadArgument(ws, 0, hdr::kRightDescriptor, argumentEntry);
    PushEmptyEntry(ws);
    if (aux & derived::kEach) return RunSeam(ws, Seam::kEachMonadic);
    if (aux & derived::kSlash) return RunSeam(ws, Seam::kReduceScanMonadic);
    if (aux & derived::kOuterProduct) RaiseValenceError(ws);
    RaiseNonceError(ws);
  }
  if (ws.u8(object + derivedobj::kOperatorEntry) == derivedobj::kInnerProductMark) RaiseValenceError(ws);
  if (ws.u16(object + derivedobj::kOperatorValue) != 0) return CallDefinedOperator(ws, false);
  const uint8_t operandTag = ws.u8(object + derivedobj::kFirstOperand) & entry::kClassMask;
  if (operandTag == syn::kPrimitive)
    return CallMonadicPrimitive(ws, prop::kAsOperand, object + derivedobj::kFirstOperand);
  if (operandTag == derivedobj::kCopiedOperandTag) {
    CopyFunctionPart(ws, functionEntry, object);
    return CallNamedMonadic(ws);
  }
  if (operandTag == syn::kSystemFunction) {
    TakeNamedOperand(ws, functionEntry, object);
    return CallQuadMonadic(ws);
  }
  RaiseNonceError(ws);
}

int CallNamedDyadic(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 1);
  const uint32_t object = FunctionObject(ws, functionEntry);
  const uint8_t aux = ws.u8(functionEntry + entry::kAux);
  const bool innerProduct = ws.u8(object + derivedobj::kOperatorEntry) == derivedobj::kInnerProductMark;
  if (aux != 0 || innerProduct) {
    // The operator's application is completed (state 2) as a primitive's is.
    AddToTokenCounter(ws, -1);
    const uint32_t leftEntry = StackEntryOffset(ws, 0);
    const uint32_t rightEntry = StackEntryOffset(ws, 2);
    CheckSelectiveAssignment(ws, 0, rightEntry);
    if (OperandNeedsOwnArguments(ws, object)) {
      MaterializeStackValue(ws, leftEntry);
      MaterializeStackValue(ws, rightEntry);
    }
    LoadArgument(ws, 0, hdr::kLeftDescriptor, leftEntry);
    LoadArgument(ws, 0, hdr::kRightDescriptor, rightEntry);
    if (aux & derived::kOuterProduct) return RunSeam(ws, Seam::kOuterProduct);
    if (aux & derived::kEach) return RunSeam(ws, Seam::kEachDyadic);
    if (aux & derived::kSlash) return RunSeam(ws, Seam::kReduceNWise);
    if (innerProduct) return RunSeam(ws, Seam::kInnerProduct);
    RaiseNonceError(ws);
  }
  if (ws.u16(object + derivedobj::kOperatorValue) != 0) return CallDefinedOperator(ws, true);
  const uint8_t operandTag = ws.u8(object + derivedobj::kFirstOperand);
  if (operandTag == syn::kPrimitive)
    return CallDyadicPrimitive(ws, prop::kAsOperand, object + derivedobj::kFirstOperand);
  if (operandTag == derivedobj::kCopiedOperandTag) {
    CopyFunctionPart(ws, functionEntry, object);
    return CallNamedDyadic(ws);
  }
  if (operandTag == syn::kSystemFunction) {
    TakeNamedOperand(ws, functionEntry, object);
    return CallQuadDyadic(ws);
  }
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
      return CallQuadMonadic(ws);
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
      return CallQuadDyadic(ws);
    default:
      RaiseSystemError(ws);
  }
}

// --- the engine's reduction actions ---------------------------------------------------

int SyntaxNotFunctionAction(Workspace& ws) { RaiseSyntaxNotFunction(ws); }
int SyntaxNotValueAction(Workspace& ws) { RaiseSyntaxNotValue(ws); }
int SyntaxOperandAction(Workspace& ws) { RaiseSyntaxError(ws); }
int SyntaxWrongClassAction(Workspace& ws) { RaiseSyntaxWrongClass(ws); }

int DotOperandAction(Workspace& ws) {
  const uint32_t top = StackEntryOffset(ws, 0);
  ws.setU8(top + entry::kTag, syn::kDotWithOperand);
  return xstate::kParse;
}

int MarkLeftArgumentAction(Workspace& ws) {
  const uint32_t top = StackEntryOffset(ws, 0);
  ws.setU8(top, uint8_t((ws.u8(top) & entry::kOwns) | syn::kLeftArgument));
  return xstate::kParse;
}

int ShiftAction(Workspace& ws) { return xstate::kShift; }
int MonadicPrimitiveAction(Workspace& ws) {
  return CallMonadicPrimitive(ws, 0, StackEntryOffset(ws, 0));
}
int DyadicPrimitiveAction(Workspace& ws) {
  return CallDyadicPrimitive(ws, 0, StackEntryOffset(ws, 1));
}
int ControlKeywordAction(Workspace& ws) { return DispatchControlKeyword(ws); }

// --- seams ----------------------------------------------------------------------------

int ResumeAfterCall(Workspace& ws) {
  // The link below the result names the top of the resume frame, which holds
  // the resume code; the module that pushed the frame registers what follows.
  const uint32_t link = StackEntryOffset(ws, 1);
  const uint32_t frameTop = ws.u32(link + entry::kValue);
  const uint32_t code = ws.u32(frameTop + entry::kValue);
  if (code > kLastResumeCode || code % 4 != 0 || code == kSelectiveAssignmentResumeCode)
    RaiseSystemError(ws);
  const ActionHandler resume = FindResumeHandler(ws, code);
  if (resume == nullptr) RaiseNonceError(ws);
  return resume(ws);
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

// --- named calls: system functions and defined functions ----------------------------

namespace {

bool HasValueClass(const Workspace& ws, uint32_t entryOffset) {
  const uint8_t cls = ClassOf(ws.u8(entryOffset));
  return cls == syn::kValue || cls == syn::kLeftArgument;
}

// System functions that may change or release the line being executed get
// arguments of their own before an operator applies them.
bool OperandNeedsOwnRight(uint32_t monadicCode) {
  return monadicCode == kQuadEx || monadicCode == kQuadFx || monadicCode == kQuadEdit ||
         monadicCode == kQuadEc;
}
bool OperandNeedsOwnArguments(uint32_t dyadicCode) {
  return dyadicCode == kQuadEditDyadic || dyadicCode == kQuadOv || dyadicCode == kQuadEa ||
         dyadicCode == kQuadFxDyadic || dyadicCode == kQuadTf;
}

// A system function takes no axis and a nested argument only where its row
// allows it.
void CheckSystemFunctionArguments(Workspace& ws, uint32_t functionEntry, uint16_t flags,
                                  bool dyadic) {
  if (CallHasAxis(ws, functionEntry, 0)) RaiseAxisError(ws);
  if (dyadic) LoadArgument(ws, 0, hdr::kLeftDescriptor, StackEntryOffset(ws, 0));
  LoadArgument(ws, 0, hdr::kRightDescriptor, StackEntryOffset(ws, 2));
  if (!(flags & quadflag::kNestedRight) &&
      ws.u8(hdr::kRightDescriptor + desc::kType) == etype::kNested)
    RaiseDomainError(ws);
  if (dyadic && !(flags & quadflag::kNestedLeft) &&
      ws.u8(hdr::kLeftDescriptor + desc::kType) == etype::kNested)
    RaiseDomainError(ws);
}

// Runs the handler of a system function's form on its loaded arguments; the
// handler leaves the result on the stack top.
int RunSystemFunction(Workspace& ws, uint32_t code) {
  if (code == handler::kValence) RaiseValenceError(ws);
  const PrimitiveHandler run = code > 0xFFFF ? nullptr : FindPrimitiveHandler(ws, uint16_t(code));
  if (run == nullptr) RaiseNonceError(ws);
  const uint32_t leftEntry = StackEntryOffset(ws, 0);
  const uint32_t left =
      ws.u8(hdr::kLeftDescriptor + desc::kType) != 0 ? ResolveEntryValue(ws, leftEntry) : 0;
  const uint32_t right = ResolveEntryValue(ws, StackEntryOffset(ws, 2));
  run(ws, left, right, StackEntryOffset(ws, 1), 0);
  return xstate::kCompleteApplication;
}

// Both valences of a named call.  A defined function is entered by its own
// call path; a system function, once the stack holds (top first) the left
// argument (an empty entry when monadic), the function and the right
// argument, is checked by the flags of its row and run by its form's handler.
int CallNamedFunction(Workspace& ws, bool dyadic) {
  AddToTokenCounter(ws, -1);
  const uint32_t functionEntry = StackEntryOffset(ws, dyadic ? 1 : 0);
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  const uint16_t token = f.value & 0xFFFF;
  const uint8_t kind = SymbolKindOfToken(ws, token) & symrec::kKindMask;
  if (kind != symkind::kSystemFunction && kind != symkind::kSystemNiladic)
    return CallNamedDefinedFunction(ws, dyadic);
  const uint32_t place = ws.u32(RecordOfToken(token) + symrec::kValue) / 4;
  const Vocabulary& vocabulary = ws.vocabulary();
  if (place >= uint32_t(vocabulary.systemNameCount)) RaiseSystemError(ws);
  const SystemNameRow& name = vocabulary.systemNames[place];
  const uint32_t top = StackEntryOffset(ws, 0);
  const uint32_t right = StackEntryOffset(ws, dyadic ? 2 : 1);
  if (!HasValueClass(ws, right) || (dyadic && !HasValueClass(ws, top))) RaiseSyntaxNotValue(ws);
  if (!dyadic) {
    PushEmptyEntry(ws);
    ws.setU8(hdr::kLeftDescriptor + desc::kType, 0);
  }
  CheckSelectiveAssignment(ws, 0, StackEntryOffset(ws, 2));
  ws.setU32(hdr::kSymbolCode, 4 * place);
  ws.setU32(hdr::kPropertyWord, 0);
  if (f.aux != 0)
    return ApplyNamedOperand(ws, dyadic, f.aux,
                             dyadic ? OperandNeedsOwnArguments(name.dyadic)
                                    : OperandNeedsOwnRight(name.monadic));
  CheckSystemFunctionArguments(ws, StackEntryOffset(ws, 1), name.flags, dyadic);
  return RunSystemFunction(ws, dyadic ? name.dyadic : name.monadic);
}

}  // namespace

int ApplyNamedOperand(Workspace& ws, bool dyadic, uint8_t mark, bool ownArguments) {
  const uint32_t leftEntry = StackEntryOffset(ws, 0);
  const uint32_t rightEntry = StackEntryOffset(ws, 2);
  if (ownArguments) {
    MaterializeStackValue(ws, rightEntry);
    if (dyadic) MaterializeStackValue(ws, leftEntry);
  }
  if (dyadic) LoadArgument(ws, 0, hdr::kLeftDescriptor, leftEntry);
  LoadArgument(ws, 0, hdr::kRightDescriptor, rightEntry);
  if (!dyadic) {
    if (mark & derived::kEach) return RunSeam(ws, Seam::kEachMonadic);
    if (mark & derived::kSlash) return RunSeam(ws, Seam::kReduceScanMonadic);
    RaiseNonceError(ws);
  }
  if (mark & derived::kEach) return RunSeam(ws, Seam::kEachDyadic);
  if (mark & derived::kOuterProduct) return RunSeam(ws, Seam::kOuterProduct);
  if (mark & derived::kSlash) return RunSeam(ws, Seam::kReduceNWise);
  RaiseNonceError(ws);
}

int CallQuadMonadic(Workspace& ws) {
  PollHostInterrupt(ws);
  ws.setU16(hdr::kMonadicCall, 1);
  return CallNamedFunction(ws, false);
}

int CallQuadDyadic(Workspace& ws) {
  PollHostInterrupt(ws);
  ws.setU16(hdr::kMonadicCall, 0);
  return CallNamedFunction(ws, true);
}

}  // namespace zelk
