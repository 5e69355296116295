// Each: one call of the operand per item through a resume frame, and the
// prototype of an empty result.
#include "interpreter/structural/each.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/each_kernels.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/resume_frames.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int16_t kFreshNestingBudget = 100;
// Tokens (twice the symbol code plus one) of the substitutions made when an
// operand is applied to prototypes only: the zero function for a scalar
// function, ⍉ for ⌹ (the same result shape, nothing inverted).
constexpr uint8_t kZeroFunctionToken = 65;
constexpr uint8_t kDominoCode = 31;
constexpr uint8_t kTransposeToken = 39;

uint32_t Get(const Workspace& ws, uint32_t frame, uint32_t at) { return FrameValue(ws, frame, at); }
void Set(Workspace& ws, uint32_t frame, uint32_t at, uint32_t v) { SetFrameValue(ws, frame, at, v); }

// Whether the argument a frame saved has no elements.
bool SavedArgumentEmpty(const Workspace& ws, uint32_t frame, bool left) {
  const uint32_t flagsAndBits =
      Get(ws, frame, left ? resumeframe::kLeftBitsLeft : resumeframe::kRightBitsLeft);
  return ((flagsAndBits >> 16) & desc::kEmpty) != 0;
}

// (f¨)[k]: each has no axis.
void RefuseAxisOnEach(Workspace& ws, uint32_t functionEntry) {
  if (ClassOf(ws.u8(functionEntry + entry::kTag)) != syn::kDefinedFunction) return;
  if (ws.u32(DerivedObjectOf(ws, functionEntry) + derivedobj::kAxisList) != 0) RaiseAxisError(ws);
}

// A link, the next item (items) and the operand; the call is pending.
int NextEachCall(Workspace& ws, uint32_t frame, bool dyadic) {
  PushResumeLink(ws, frame);
  PushNextRightItem(ws, frame);
  PushOperandAlone(ws, frame, derived::kEach);
  if (dyadic) PushNextLeftItem(ws, frame);
  return CallOperand(ws, dyadic);
}

// The prototype item of an empty argument, else its next item.
void PushItemForPrototype(Workspace& ws, uint32_t frame, bool left) {
  if (SavedArgumentEmpty(ws, frame, left)) {
    if (left) PushLeftPrototypeItem(ws, frame);
    else PushRightPrototypeItem(ws, frame);
  } else if (left) {
    PushNextLeftItem(ws, frame);
  } else {
    PushNextRightItem(ws, frame);
  }
}

// The divisor of B⌹A applied to prototypes, owned by the entry at `slot`:
// zeros, which no matrix divides by.  Ones on its diagonal give it full rank
// wherever its shape allows, so that ⌹ makes zeros of the quotient's shape
// after the checks a real division makes (rank, lengths, characters).
void GiveDivisorFullRank(Workspace& ws, uint32_t slot) {
  const uint32_t array = ws.u32(slot + entry::kValue);
  const uint8_t type = ws.u8(array + obj::kType);
  const uint32_t rank = ArrayRank(ws, array);
  if (rank > 2 || (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat))
    return;
  const uint64_t rows = rank == 0 ? 1 : ws.u32(array + obj::kShape);
  const uint64_t columns = rank == 2 ? ws.u32(array + obj::kShape + 4) : 1;
  const int64_t data = int64_t(array) + obj::kShape + 4 * int64_t(rank);
  for (uint64_t i = 0; i < rows && i < columns; ++i) {
    const uint64_t k = i * columns + i;
    if (type == etype::kBoolean) {
      const int64_t word = data + 4 * int64_t(k / 32);
      ws.setU32(word, ws.u32(word) | BooleanBitMask(k));
    } else if (type == etype::kInteger) {
      ws.setU32(data + 4 * int64_t(k), 1);
    } else {
      ws.setF64(data + 8 * int64_t(k), 1.0);
    }
  }
}

// A primitive applied to prototypes: a scalar function becomes the zero
// function, which gives 0 of the right shape without any domain check;
// monadic ⌹ becomes ⍉ (the same shape, nothing inverted) and dyadic ⌹
// divides by a divisor of full rank; the operators' flags go.  The right
// item lies on the stack top.
void PushPrimitiveForPrototypes(Workspace& ws, StackEntry operand, bool dyadic) {
  const uint8_t code = (operand.value >> 1) & 0x7F;
  const uint32_t scalar = dyadic ? prop::kDyadicScalar : prop::kMonadicScalar;
  uint8_t token = operand.value & 0xFF;
  if (PrimitiveTableEntry(ws, code).property & scalar) token = kZeroFunctionToken;
  else if (code == kDominoCode && !dyadic) token = kTransposeToken;
  else if (code == kDominoCode) GiveDivisorFullRank(ws, StackPointer(ws));
  operand.value = (operand.value & ~0xFFu) | token;
  operand.aux = uint8_t(operand.aux & ~(derived::kEach | derived::kOuterProduct));
  PushStackEntry(ws, operand);
}

// An inner or outer product applied to prototypes is called as such, so that
// the product of the prototypes has its own shape (+.× of matrices, ∘.× of
// vectors) and checks its lengths; only when its functions are primitives (a
// defined one is not called on prototypes).
bool ProductOfPrimitives(const Workspace& ws, uint32_t product, bool inner) {
  const auto primitive = [&](int64_t at) {
    return ws.u8(product + at + entry::kTag) == syn::kPrimitive;
  };
  return primitive(derivedobj::kFirstOperand) && (!inner || primitive(derivedobj::kSecondOperand));
}

// In the copy of a product just pushed, g becomes the zero function when it is
// a dyadic scalar primitive without an axis: nothing is computed that could
// fail.
void ZeroScalarOperandOfTop(Workspace& ws) {
  const int64_t g = int64_t(ws.u32(StackPointer(ws) + entry::kValue)) + derivedobj::kFirstOperand;
  const StackEntry operand = ReadStackEntry(ws, uint32_t(g));
  if (operand.aux == 0 && (operand.value >> 16) == 0 &&
      (PrimitiveTableEntry(ws, (operand.value >> 1) & 0x7F).property & prop::kDyadicScalar))
    ws.setU8(g + entry::kValue, kZeroFunctionToken);
}

// A product copied into the derived object `object` of a dyadic each (as in
// A (+.×)¨ B): a copy of it is pushed for the call.  False, with nothing
// pushed, for any other operand, and for a monadic each (which applies the
// product's g as the zero function: a product takes two arguments).
bool PushProductForPrototypes(Workspace& ws, uint32_t frame, uint32_t object, bool dyadic) {
  if (!dyadic) return false;
  const StackEntry first = ReadStackEntry(ws, object + uint32_t(derivedobj::kFirstOperand));
  if (first.tag != derivedobj::kCopiedOperandTag) return false;
  const uint32_t product = object + first.value;
  if (ws.u8(product + obj::kType) != 0 || ws.u16(product + derivedobj::kOperatorValue) != 0 ||
      ws.u32(product + derivedobj::kAxisList) != 0)
    return false;
  const bool inner = ws.u8(product + derivedobj::kOperatorEntry) == derivedobj::kInnerProductMark;
  if (!inner && !(first.aux & derived::kOuterProduct)) return false;
  if (!ProductOfPrimitives(ws, product, inner)) return false;
  uint32_t aux = 0;
  PushOperandForCall(ws, frame, aux);
  ZeroScalarOperandOfTop(ws);
  return true;
}

// Whether the operand of the derived object `object` is a slash whose own
// operand is an array (copied into it): (2/)¨, (1 0 1\)¨.
bool SlashOfArray(const Workspace& ws, uint32_t object) {
  const StackEntry slash = ReadStackEntry(ws, object + uint32_t(derivedobj::kFirstOperand));
  if (slash.tag != derivedobj::kCopiedOperandTag) return false;
  const uint32_t derivedSlash = object + slash.value;
  return ws.u8(derivedSlash + obj::kType) == 0 && OperandIsArray(ws, derivedSlash);
}

// Decides whether the operand is called on the prototype items, and pushes
// it when it is: answers true after the push, false when no call is made.
bool PrepareEmptyEachCall(Workspace& ws, uint32_t frame, bool dyadic) {
  const uint32_t functionSlot = frame + resumeframe::kFunction;
  const StackEntry function = ReadStackEntry(ws, functionSlot);
  if (ClassOf(function.tag) != syn::kDefinedFunction) {
    // A primitive's own entry carrying the operator's flags.
    PushPrimitiveForPrototypes(ws, function, dyadic);
    return true;
  }
  const uint32_t object = DerivedObjectOf(ws, functionSlot);
  if (ws.u8(object + derivedobj::kOperatorEntry) == derivedobj::kInnerProductMark) {
    // The outer product of an inner product, ∘.(+.×): the inner product is
    // called on the prototypes.
    if (!(function.aux & derived::kOuterProduct) || !ProductOfPrimitives(ws, object, true))
      RaiseDomainError(ws);
    PushOperandAlone(ws, frame, derived::kEach | derived::kOuterProduct);
    ZeroScalarOperandOfTop(ws);
    return true;
  }
  if (ws.u8(object + derivedobj::kFirstOperand + entry::kAux) & derived::kSlash) {
    // A reduction or scan has no item to give; a slash whose operand is an
    // array is replicate or expand, called on the prototype as on any item.
    if (!SlashOfArray(ws, object)) RaiseDomainError(ws);
    PushOperandAlone(ws, frame, derived::kEach | derived::kOuterProduct);
    return true;
  }
  // A defined operator's function is not called on prototypes.
  if (ws.u16(object + derivedobj::kOperatorValue) != 0) return false;
  if (PushProductForPrototypes(ws, frame, object, dyadic)) return true;
  // Operands copied into one another: the innermost operand decides.  Nothing
  // allocates on the way, so the offsets hold.
  uint32_t holder = object;
  int64_t field = int64_t(object) + derivedobj::kFirstOperand;
  while (ws.u8(field + entry::kTag) == derivedobj::kCopiedOperandTag) {
    const uint32_t copy = holder + ws.u32(field + entry::kValue);
    if (ws.u8(copy + obj::kType) != 0 || ws.u16(copy + derivedobj::kOperatorValue) != 0)
      return false;
    holder = copy;
    field = int64_t(copy) + derivedobj::kFirstOperand;
  }
  const StackEntry operand = ReadStackEntry(ws, uint32_t(field));
  if (operand.tag != syn::kPrimitive) return false;  // a defined function or a name
  if (ws.u32(holder + derivedobj::kAxisList) != 0) {
    // A primitive with an axis list is called as it stands.
    PushOperandAlone(ws, frame, derived::kEach | derived::kOuterProduct);
    return true;
  }
  PushPrimitiveForPrototypes(ws, operand, dyadic);
  return true;
}

// The shape the empty result takes: of the argument whose owner slot the
// frame's initial value names, or (0) the left shape followed by the right.
uint32_t EmptyResultShape(const Workspace& ws, uint32_t frame, uint32_t* shape) {
  const uint32_t source = Get(ws, frame, resumeframe::kInitial);
  if (source == 0) return FrameArgumentShapes(ws, frame, shape);
  const uint32_t array = ws.u32(source);
  const uint32_t rank = ArrayRank(ws, array);
  for (uint32_t k = 0; k < rank; ++k) shape[k] = ws.u32(array + obj::kShape + 4 * int64_t(k));
  return rank;
}

// The item above the frame becomes its own prototype, and the empty result
// is built around it: a simple scalar prototype gives an empty array of its
// type, any other is kept as the nested result's prototype item.
int FinishEmptyResult(Workspace& ws, uint32_t frame) {
  uint32_t itemBytes = 0;
  if (ItemResultType(ws, frame, 1, itemBytes) == 0) return xstate::kCompleteApplication;
  const uint32_t itemSlot = frame - uint32_t(entry::kBytes);
  ws.setI16(hdr::kNestingBudget, kFreshNestingBudget);
  PrototypeInPlace(ws, ws.u32(itemSlot + entry::kValue));
  uint32_t shape[2 * scratchbuf::kWords];
  const uint32_t rank = EmptyResultShape(ws, frame, shape);
  uint32_t item = ws.u32(itemSlot + entry::kValue);
  const uint8_t itemType = ws.u8(item + obj::kType);
  const bool simpleScalar = itemType != etype::kNested && ArrayRank(ws, item) == 0;
  const uint8_t type = simpleScalar ? itemType : etype::kNested;
  const uint32_t at = AllocateArray(ws, 0, 4 * rank, type, simpleScalar ? 0 : itemBytes);
  for (uint32_t k = 0; k < rank; ++k) ws.setU32(at + 4 * int64_t(k), shape[k]);
  item = ws.u32(itemSlot + entry::kValue);  // the allocation may have moved it
  if (!simpleScalar) {
    const int64_t place = int64_t(at) + 4 * int64_t(rank);
    std::memmove(ws.at(place, itemBytes), ws.at(item, itemBytes), itemBytes);
    ws.setU8(place + obj::kTag, 0);
  }
  ReleaseObject(ws, item);
  WriteStackEntry(ws, itemSlot, StackEntry{});
  AssembleItemResults(ws, type, frame, 0);
  return xstate::kCompleteApplication;
}

// The primitive the each at `functionEntry` applies, when its call always
// completes at once (any primitive but ⍎, with no operator or axis list of
// the derived function around it): its entry, else a tag of 0xFF.
StackEntry PrimitiveCalledAtOnce(Workspace& ws, uint32_t functionEntry) {
  constexpr StackEntry kNone{0xFF, 0, 0};
  const StackEntry function = ReadStackEntry(ws, functionEntry);
  if (ClassOf(function.tag) != syn::kDefinedFunction || function.aux != derived::kEach) return kNone;
  const uint32_t object = DerivedObjectOf(ws, functionEntry);
  if (IsSelfStandingDerived(ws, object)) return kNone;
  const StackEntry operand = ReadStackEntry(ws, object + uint32_t(derivedobj::kFirstOperand));
  if (operand.tag != syn::kPrimitive || operand.aux != 0 ||
      ((operand.value >> 1) & 0x7F) == symcode::kExecute)
    return kNone;
  return operand;
}

// The calls of a primitive operand, one per item, made here as the executor
// would make them (a poll, the call, its completion) but without going
// through it: each result takes its item's place above the frame, and the
// results are assembled at the end.  The call counts the operator's token
// as a call from a link does, so that an error shows its caret at the
// operator.  The first call polls as the executor would; the later ones are
// a long loop's, which an attention ends with INTERRUPT at once.
int CallPrimitiveOnEveryItem(Workspace& ws, uint32_t frame, StackEntry operand, bool dyadic) {
  const uint32_t count = Get(ws, frame, resumeframe::kCount);
  for (uint32_t done = 0; done < count; ++done) {
    PushNextRightItem(ws, frame);
    const uint32_t functionEntry = PushStackEntry(ws, operand);
    if (dyadic) PushNextLeftItem(ws, frame);
    AddToTokenCounter(ws, 1);
    if (done == 0)
      PollInterrupt(ws);
    else
      PollLongLoop(ws);
    const int state = dyadic ? CallDyadicPrimitive(ws, 0, functionEntry)
                             : CallMonadicPrimitive(ws, 0, functionEntry);
    if (state != xstate::kCompleteApplication) RaiseSystemError(ws);
    const uint32_t slot = FoldApplicationInPlace(ws);
    MaterializeStackValue(ws, slot);
    Set(ws, frame, resumeframe::kProgress, done + 1);
  }
  return FinishItemResults(ws, frame);
}

}  // namespace

int StartEmptyResult(Workspace& ws, uint32_t frame, bool dyadic) {
  PushResumeLink(ws, frame);
  PushItemForPrototype(ws, frame, false);
  if (!PrepareEmptyEachCall(ws, frame, dyadic)) {
    PopCallResult(ws);
    return FinishEmptyResult(ws, frame);
  }
  if (dyadic) PushItemForPrototype(ws, frame, true);
  return CallOperand(ws, dyadic);
}

int EachMonadic(Workspace& ws) {
  RefuseAxisOnEach(ws, StackEntryOffset(ws, 1));
  const uint32_t count = ws.u32(kRight + desc::kCount);
  const uint32_t holder = ws.u32(kRight + desc::kHolderPointer);
  if (count == 0)
    return StartEmptyResult(ws, PushResumeFrame(ws, resumecode::kEachMonadicEmpty, 0, holder), false);
  const int state = EachMonadicByKernel(ws);
  if (state != kEachKernelDeclined) return state;
  const StackEntry primitive = PrimitiveCalledAtOnce(ws, StackEntryOffset(ws, 1));
  const uint32_t frame = PushResumeFrame(ws, resumecode::kEachMonadic, count, holder);
  if (primitive.tag == syn::kPrimitive) return CallPrimitiveOnEveryItem(ws, frame, primitive, false);
  return NextEachCall(ws, frame, false);
}

int EachDyadic(Workspace& ws) {
  RefuseAxisOnEach(ws, StackEntryOffset(ws, 1));
  const int64_t governing = ConformShapes(ws).descriptor;
  const uint32_t count = ws.u32(governing + desc::kCount);
  const uint32_t holder = ws.u32(governing + desc::kHolderPointer);
  if (count == 0)
    return StartEmptyResult(ws, PushResumeFrame(ws, resumecode::kEachDyadicEmpty, 0, holder), true);
  const StackEntry primitive = PrimitiveCalledAtOnce(ws, StackEntryOffset(ws, 1));
  const uint32_t frame = PushResumeFrame(ws, resumecode::kEachDyadic, count, holder);
  if (primitive.tag == syn::kPrimitive) return CallPrimitiveOnEveryItem(ws, frame, primitive, true);
  return NextEachCall(ws, frame, true);
}

int EachContinue(Workspace& ws) {
  ReturnedFromOperand(ws);
  const uint32_t frame = PopCallResult(ws);
  const uint32_t done = Get(ws, frame, resumeframe::kProgress) + 1;
  Set(ws, frame, resumeframe::kProgress, done);
  if (done == Get(ws, frame, resumeframe::kCount)) return FinishItemResults(ws, frame);
  return NextEachCall(ws, frame, Get(ws, frame, resumeframe::kCode) == resumecode::kEachDyadic);
}

int EachEmptyResume(Workspace& ws) {
  ReturnedFromOperand(ws);
  return FinishEmptyResult(ws, PopCallResult(ws));
}

}  // namespace zelk
