// Inner product: the choice of a loop, the extended loop through the value
// slots, and the called path f/¨(⊂[⍴⍴A]A)∘.g(⊂[1]B).
#include "interpreter/structural/inner_product.h"

#include <array>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/inner_product_loops.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/structural/each.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/operator_kernels.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/resume_frames.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kRankLimit = 63;
constexpr uint8_t kEncloseToken = 2 * 90 + 1;  // ⊂
constexpr uint8_t kDerivedTag = entry::kOwns | syn::kDefinedFunction;

// The loop a product of two scalar primitives runs on.
enum class InnerLoop {
  kExtended,    // the value slots, step by step
  kUntilOne,    // ∨.g with g boolean-valued: the slots, stopping at the first 1
  kUntilZero,   // ^.g likewise, stopping at the first 0
  kMatch,       // ^.= on characters
  kInteger,     // f and g with integer kernels on booleans and integers
  kIntegerSum,  // +.× on integers, checked
  kDoubleSum,   // +.× with a float argument (or after an integer overflow)
  kGreater,     // >.> on integers
  kBooleans,    // logical f and g on booleans, 32 columns at a time
};

// The result's shape and how the arguments are walked.
struct InnerShape {
  uint32_t rank = 0;
  std::array<uint32_t, 2 * scratchbuf::kWords> words{};
  uint64_t count = 0;
  InnerProductCall walk;
};

// LENGTH ERROR for inner lengths that differ and are both other than 1;
// SYSTEM LIMIT for a result of more than 63 axes; WS FULL for a count that
// does not fit.
InnerShape InnerProductShape(Workspace& ws) {
  InnerShape s;
  const uint32_t left = DescribedObject(ws, kLeft);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint32_t leftRank = ArrayRank(ws, left);
  const uint32_t rightRank = ArrayRank(ws, right);
  auto length = [&](uint32_t array, uint32_t k) { return ws.u32(array + obj::kShape + 4 * int64_t(k)); };
  const int64_t leftLength = leftRank == 0 ? 1 : length(left, leftRank - 1);
  const int64_t rightLength = rightRank == 0 ? 1 : length(right, 0);
  if (leftLength != 1 && rightLength != 1 && leftLength != rightLength) RaiseLengthError(ws);
  if ((leftRank == 0 ? 0 : leftRank - 1) + (rightRank == 0 ? 0 : rightRank - 1) > kRankLimit)
    RaiseRankLimit(ws);
  uint64_t rows = 1, columns = 1;
  bool empty = false;
  constexpr uint64_t kPast = uint64_t(1) << 40;  // far past any count that fits
  auto multiply = [&](uint64_t& product, uint32_t n) {
    empty = empty || n == 0;
    product = product > kPast ? product : product * n;
  };
  for (uint32_t k = 0; k + 1 < leftRank; ++k) {
    s.words[s.rank++] = length(left, k);
    multiply(rows, length(left, k));
  }
  for (uint32_t k = 1; k < rightRank; ++k) {
    s.words[s.rank++] = length(right, k);
    multiply(columns, length(right, k));
  }
  s.count = empty ? 0 : rows * columns;
  if (!empty && (rows > kPast || columns > kPast || s.count > 0x7FFFFFFF)) RaiseWsFull(ws);
  s.walk.rows = int64_t(rows);
  s.walk.columns = int64_t(columns);
  s.walk.leftLength = leftLength;
  s.walk.rightLength = rightLength;
  s.walk.inner = rightLength != 1 ? rightLength : leftLength;
  s.walk.leftType = ws.u8(kLeft + desc::kType);
  s.walk.rightType = ws.u8(kRight + desc::kType);
  return s;
}

bool IsPrimitiveWithoutAxis(const StackEntry& e) {
  return e.tag == syn::kPrimitive && e.aux == 0 && (e.value >> 16) == 0;
}

uint8_t CodeOf(const StackEntry& e) { return (e.value >> 1) & 0x7F; }

bool NonemptyCharacters(const Workspace& ws, int64_t d) {
  return ws.u8(d + desc::kType) == etype::kCharacter && ws.u32(d + desc::kCount) != 0;
}

// The element type of a result, as f/ of the items of g would give it: over
// one item f/ gives the item back as it is.
uint8_t InnerResultType(uint32_t fProperty, uint8_t itemType, int64_t inner, bool inFloat) {
  if (inFloat || (inner != 1 && (fProperty & prop::kFloatResult))) return etype::kFloat;
  if (inner == 1) return itemType;
  if (fProperty & prop::kBooleanResult) return etype::kBoolean;
  return itemType == etype::kFloat ? etype::kFloat : etype::kInteger;
}

InnerLoop ChooseLoop(uint8_t f, uint32_t fProperty, uint8_t g, uint32_t gProperty, uint8_t leftType,
                     uint8_t rightType) {
  using namespace scalarsym;
  const bool characters = leftType == etype::kCharacter && rightType == etype::kCharacter;
  const bool anyFloat = leftType == etype::kFloat || rightType == etype::kFloat;
  const bool anyBoolean = leftType == etype::kBoolean || rightType == etype::kBoolean;
  const bool integers = leftType == etype::kInteger && rightType == etype::kInteger;
  if (f == kAnd && g == kEqual && characters) return InnerLoop::kMatch;
  if (leftType == etype::kBoolean && rightType == etype::kBoolean &&
      BooleanFormulaOf(f) != nullptr && BooleanFormulaOf(g) != nullptr)
    return InnerLoop::kBooleans;
  if (f == kPlus && g == kTimes && anyFloat && !anyBoolean) return InnerLoop::kDoubleSum;
  if (f == kGreater && g == kGreater && integers) return InnerLoop::kGreater;
  // Stopping early must not skip an error a later step would raise: only g
  // that gives booleans without fail.
  const bool gSafeBoolean = (gProperty & prop::kBooleanResult) &&
                            (!(gProperty & prop::kBooleanArguments) ||
                             (leftType == etype::kBoolean && rightType == etype::kBoolean));
  if (f == kOr) return gSafeBoolean ? InnerLoop::kUntilOne : InnerLoop::kExtended;
  if (f == kAnd) return gSafeBoolean ? InnerLoop::kUntilZero : InnerLoop::kExtended;
  constexpr uint32_t kNotInteger = prop::kBooleanResult | prop::kFloatResult;
  if (!((fProperty | gProperty) & kNotInteger) && !anyFloat && !characters) {
    if (f == kPlus && g == kTimes && !anyBoolean) return InnerLoop::kIntegerSum;
    return InnerLoop::kInteger;
  }
  return InnerLoop::kExtended;
}

// Rounds the value g gave to what an item of g's result holds: a float to
// the nearest double, an integer that does not fit to a double as well (g's
// items are then floats).
void RoundItem(Workspace& ws, uint8_t itemType) {
  if (itemType == etype::kBoolean) return;
  if (itemType == etype::kInteger && RoundToResultType(ws, etype::kInteger)) return;
  RoundToResultType(ws, etype::kFloat);
}

// Result element by result element through the value slots: false when an
// integer result cannot hold a value (the result is left in place).
bool InnerProductExtended(Workspace& ws, const InnerProductCall& c, InnerLoop loop,
                          uint8_t itemType, uint8_t resultType) {
  const int64_t left = CursorAddress(ws, kLeft);
  const int64_t right = CursorAddress(ws, kRight);
  AttentionTicker ticker(ws);
  // L[i;k] g R[k;j] into the result slot.
  auto item = [&](int64_t i, int64_t j, int64_t k) {
    LoadElementToResult(ws, uint32_t(i * c.leftLength + (c.leftLength == 1 ? 0 : k)), left, c.leftType);
    CopyResultValueToLeft(ws);
    LoadElementToResult(ws, uint32_t((c.rightLength == 1 ? 0 : k) * c.columns + j), right,
                        c.rightType);
    CopyResultValueToRight(ws);
    WriteExtended(ws, ext::kResultSlot, ext::kZero);
    ApplyDyadicKernel(ws, c.gTimesFour);
    RoundItem(ws, itemType);
  };
  auto decided = [&](const ExtendedValue& acc) {
    if (loop == InnerLoop::kUntilOne) return !acc.isZero();
    if (loop == InnerLoop::kUntilZero) return acc.isZero();
    return false;
  };
  for (int64_t i = 0; i < c.rows; ++i) {
    for (int64_t j = 0; j < c.columns; ++j) {
      item(i, j, c.inner - 1);
      ExtendedValue acc = ReadExtended(ws, ext::kResultSlot);
      for (int64_t k = c.inner - 2; k >= 0 && !decided(acc); --k) {
        item(i, j, k);
        CopyResultValueToLeft(ws);
        WriteExtended(ws, ext::kRightSlot, acc);
        WriteExtended(ws, ext::kResultSlot, ext::kZero);
        // The items of g are numbers of one kind; f sees them as floats.
        ws.setU8(kLeft + desc::kType, etype::kFloat);
        ws.setU8(kRight + desc::kType, etype::kFloat);
        ApplyDyadicKernel(ws, c.fTimesFour);
        ws.setU8(kLeft + desc::kType, c.leftType);
        ws.setU8(kRight + desc::kType, c.rightType);
        if (!RoundToResultType(ws, resultType)) return false;
        acc = ReadExtended(ws, ext::kResultSlot);
      }
      WriteExtended(ws, ext::kResultSlot, acc);
      if (StoreResultElement(ws) == store::kOverflow) return false;
    }
    ticker.Done(c.inner * c.columns);
  }
  return true;
}

// Every element f's identity: an empty inner axis.  False when an integer
// result cannot hold it.
bool FillWithIdentity(Workspace& ws, uint8_t fToken, uint64_t count) {
  const ExtendedValue identity = IdentityElement(ws, fToken);
  AttentionTicker ticker(ws);
  for (uint64_t n = 0; n < count; ++n) {
    WriteExtended(ws, ext::kResultSlot, identity);
    if (StoreResultElement(ws) == store::kOverflow) return false;
    ticker.Done(1);
  }
  return true;
}

const uint8_t* ArgumentData(Workspace& ws, int64_t d) {
  const uint8_t type = ws.u8(d + desc::kType);
  return ws.at(CursorAddress(ws, d), int64_t(ElementDataBytes(type, ws.u32(d + desc::kCount))));
}

int InnerProductWithKernels(Workspace& ws, InnerShape& s, const StackEntry& f, uint32_t fProperty,
                            const StackEntry& g, uint32_t gProperty) {
  InnerProductCall& c = s.walk;
  c.fTimesFour = 4u * CodeOf(f);
  c.gTimesFour = 4u * CodeOf(g);
  ws.setU32(hdr::kPropertyWord, gProperty);
  ws.setU32(hdr::kSymbolCode, c.gTimesFour);
  const uint8_t itemType = ScalarResultType(ws, nullptr, uint8_t(gProperty));
  InnerLoop loop = ChooseLoop(CodeOf(f), fProperty, CodeOf(g), gProperty, c.leftType, c.rightType);
  bool inFloat = false;
  for (;;) {
    const uint8_t type = InnerResultType(fProperty, itemType, c.inner, inFloat);
    const uint32_t shape = AllocateArray(ws, int64_t(s.count), 4 * s.rank, type);
    for (uint32_t k = 0; k < s.rank; ++k) ws.setU32(shape + 4 * int64_t(k), s.words[k]);
    if (s.count == 0) return xstate::kCompleteApplication;
    bool done = true;
    if (c.inner == 0) {
      done = FillWithIdentity(ws, uint8_t(f.value), s.count);
    } else {
      // Nothing allocates while the loops run: the data stays where it is.
      c.left = ArgumentData(ws, kLeft);
      c.right = ArgumentData(ws, kRight);
      c.result = ws.at(CursorAddress(ws, kResult), int64_t(ElementDataBytes(type, s.count)));
      switch (loop) {
        case InnerLoop::kDoubleSum: InnerProductDoubleLoop(ws, c); break;
        case InnerLoop::kIntegerSum: done = InnerProductIntegerSumLoop(ws, c); break;
        case InnerLoop::kInteger: done = InnerProductIntegerLoop(ws, c); break;
        case InnerLoop::kMatch: InnerProductMatchLoop(ws, c); break;
        case InnerLoop::kGreater: InnerProductGreaterLoop(ws, c); break;
        case InnerLoop::kBooleans: InnerProductBooleanLoop(ws, c); break;
        default: done = InnerProductExtended(ws, c, loop, itemType, type); break;
      }
    }
    if (done) return xstate::kCompleteApplication;
    // An integer result cannot hold a value: again with a float result, by
    // the loop that computes each step as a double does.
    DiscardResultAndRewind(ws);
    inFloat = true;
    loop = loop == InnerLoop::kIntegerSum ? InnerLoop::kDoubleSum
           : loop == InnerLoop::kInteger  ? InnerLoop::kExtended
                                          : loop;
  }
}

// --- the called path ----------------------------------------------------------------

// The argument in the operator's call at `slot` moves up onto the stack top
// with its object; its old entry owns nothing any more.
void MoveArgumentUp(Workspace& ws, uint32_t slot) {
  const StackEntry e = ReadStackEntry(ws, slot);
  PushStackEntry(ws, e);
  if (e.tag & entry::kOwns) WriteStackEntry(ws, slot, StackEntry{});
}

// ⊂ along one axis (1-based, 0 for none).
void PushEnclose(Workspace& ws, uint32_t axis) {
  PushStackEntry(ws, StackEntry{syn::kPrimitive, 0, kEncloseToken | axis << 16});
}

// The rank of the argument whose owner slot the frame saved.
uint32_t SavedArgumentRank(const Workspace& ws, uint32_t frame, bool left) {
  const uint32_t holder =
      FrameValue(ws, frame, left ? resumeframe::kLeftOwner : resumeframe::kRightOwner);
  return ArrayRank(ws, ws.u32(holder));
}

uint32_t LinkedFrame(const Workspace& ws) {
  return ws.u32(StackEntryOffset(ws, 1) + entry::kValue);
}

// A new object of `bytes` (a multiple of 4) holding a derived function whose
// first operand is the object copied to offset 42, with the given auxiliary
// byte; the rest of the fixed part is zero.  Returns its offset.
uint32_t AllocateWrapper(Workspace& ws, uint32_t copyBytes, uint8_t operandAux) {
  const uint32_t object =
      AllocateRawObject(ws, derivedobj::kFixedBytes - uint32_t(obj::kHeaderBytes) + copyBytes);
  std::memset(ws.at(object + obj::kHeaderBytes, derivedobj::kFixedBytes - obj::kHeaderBytes), 0,
              derivedobj::kFixedBytes - obj::kHeaderBytes);
  ws.setU8(object + derivedobj::kFirstOperand + entry::kTag, derivedobj::kCopiedOperandTag);
  ws.setU8(object + derivedobj::kFirstOperand + entry::kAux, operandAux);
  ws.setU32(object + derivedobj::kFirstOperand + entry::kValue, derivedobj::kFixedBytes);
  return object;
}

// The size of a derived object of the fixed part and `extra` bytes.
uint32_t DerivedBytes(uint32_t extra) { return (derivedobj::kFixedBytes + extra + 3) & ~3u; }

// The function (f/)¨ built from the inner product's f, as binding would
// build it: an each around a reduction around f.
uint32_t BuildReduceEach(Workspace& ws, uint32_t functionSlot) {
  uint32_t product = DerivedObjectOf(ws, functionSlot);
  const StackEntry f = ReadStackEntry(ws, product + derivedobj::kSecondOperand);
  const bool copied = f.tag == derivedobj::kCopiedOperandTag;
  const uint32_t fBytes = copied ? ws.u32(product + f.value + obj::kSize) : 0;
  const uint32_t reduceBytes = DerivedBytes(fBytes);
  const uint32_t each = AllocateWrapper(ws, reduceBytes, derived::kSlash);
  const uint32_t reduction = each + derivedobj::kFixedBytes;
  std::memset(ws.at(reduction, reduceBytes), 0, reduceBytes);
  ws.setU32(reduction + obj::kSize, reduceBytes);
  product = DerivedObjectOf(ws, functionSlot);  // the allocation may have moved it
  if (copied) {
    std::memmove(ws.at(reduction + derivedobj::kFixedBytes, fBytes), ws.at(product + f.value, fBytes),
                 fBytes);
    ws.setU8(reduction + derivedobj::kFixedBytes + obj::kTag, 0);
    WriteStackEntry(ws, reduction + derivedobj::kFirstOperand,
                    StackEntry{derivedobj::kCopiedOperandTag, f.aux, derivedobj::kFixedBytes});
  } else {
    WriteStackEntry(ws, reduction + derivedobj::kFirstOperand, f);
  }
  return each;
}

// A copy of the inner product's derived function without its mark: the
// derived function of ∘.g.
uint32_t CopyDerivedWithoutInnerMark(Workspace& ws, uint32_t functionSlot) {
  const uint32_t bytes = ws.u32(DerivedObjectOf(ws, functionSlot) + obj::kSize);
  const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  const uint32_t source = DerivedObjectOf(ws, functionSlot);  // it may have moved
  std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               ws.at(source + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
               bytes - obj::kHeaderBytes);
  std::memset(ws.at(copy + derivedobj::kOperatorEntry, 6), 0, 6);
  return copy;
}

// Replaces the function entry at `slot` by one owning `object`.
void ReplaceFunction(Workspace& ws, uint32_t slot, uint32_t object, uint8_t aux) {
  const StackEntry old = ReadStackEntry(ws, slot);
  WriteStackEntry(ws, slot, StackEntry{kDerivedTag, aux, object});
  SetOwner(ws, object, obj::kOwnerStack, slot);
  if ((old.tag & entry::kOwns) && old.value != 0) ReleaseObject(ws, old.value);
}

// ⊂[1]B first.
int InnerProductCalled(Workspace& ws) {
  const uint32_t frame = PushResumeFrame(ws, resumecode::kInnerProductEncloseLeft, 0, 0);
  const uint32_t rank = SavedArgumentRank(ws, frame, false);
  PushResumeLink(ws, frame);
  MoveArgumentUp(ws, frame + resumeframe::kRightArgument);
  PushEnclose(ws, rank == 0 ? 0 : 1);
  return CallOperand(ws, false);
}

}  // namespace

int InnerProduct(Workspace& ws) {
  const uint32_t object = DerivedObjectOf(ws, StackEntryOffset(ws, 1));
  const StackEntry g = ReadStackEntry(ws, object + derivedobj::kFirstOperand);
  const StackEntry f = ReadStackEntry(ws, object + derivedobj::kSecondOperand);
  InnerShape shape = InnerProductShape(ws);
  if (ws.u8(kLeft + desc::kType) == etype::kNested || ws.u8(kRight + desc::kType) == etype::kNested ||
      !IsPrimitiveWithoutAxis(g) || !IsPrimitiveWithoutAxis(f) ||
      ws.u32(object + derivedobj::kAxisList) != 0)
    return InnerProductCalled(ws);
  const uint32_t gProperty = PrimitiveTableEntry(ws, CodeOf(g)).property;
  if (!(gProperty & prop::kHasDyadic)) RaiseValenceError(ws);
  if (!(gProperty & prop::kDyadicScalar)) return InnerProductCalled(ws);
  if (NonemptyCharacters(ws, kLeft) && (gProperty & (prop::kNumericLeft | prop::kNumericRight)))
    RaiseDomainError(ws);
  if (NonemptyCharacters(ws, kRight) && (gProperty & prop::kNumericRight)) RaiseDomainError(ws);
  const uint32_t fProperty = PrimitiveTableEntry(ws, CodeOf(f)).property;
  if (!(fProperty & prop::kHasDyadic)) RaiseValenceError(ws);
  if (!(fProperty & prop::kDyadicScalar)) return InnerProductCalled(ws);
  return InnerProductWithKernels(ws, shape, f, fProperty, g, gProperty);
}

int InnerResumeEncloseLeft(Workspace& ws) {
  ReturnedFromOperand(ws);
  // ⊂[1]B stays above its link; ⊂[⍴⍴A]A next.
  const uint32_t frame = LinkedFrame(ws);
  SetFrameValue(ws, frame, resumeframe::kCode, resumecode::kInnerProductOuter);
  const uint32_t rank = SavedArgumentRank(ws, frame, true);
  PushResumeLink(ws, frame);
  MoveArgumentUp(ws, frame + resumeframe::kLeftArgument);
  PushEnclose(ws, rank);
  return CallOperand(ws, false);
}

int InnerResumeOuter(Workspace& ws) {
  ReturnedFromOperand(ws);
  // The link between the two enclosed arguments becomes the function ∘.g.
  const uint32_t link = StackEntryOffset(ws, 1);
  const uint32_t frame = ws.u32(link + entry::kValue);
  SetFrameValue(ws, frame, resumeframe::kCode, resumecode::kInnerProductReduceEach);
  const uint32_t outer = CopyDerivedWithoutInnerMark(ws, frame + resumeframe::kFunction);
  WriteStackEntry(ws, link, StackEntry{kDerivedTag, derived::kOuterProduct, outer});
  SetOwner(ws, outer, obj::kOwnerStack, link);
  return CallOperand(ws, true);
}

int InnerResumeReduceEach(Workspace& ws) {
  ReturnedFromOperand(ws);
  const uint32_t frame = LinkedFrame(ws);
  const uint32_t products = StackPointer(ws);
  const uint32_t rightSlot = frame + resumeframe::kRightArgument;
  MoveEntryTo(ws, rightSlot, ReadStackEntry(ws, products));
  ws.setU32(hdr::kStackPointer, products + uint32_t(entry::kBytes));
  const StackEntry outcome = ReadStackEntry(ws, rightSlot);
  if ((outcome.tag & entry::kOwns) && outcome.value != 0 && ElementCount(ws, outcome.value) == 0) {
    // No result elements: the outer product's empty result, with g's
    // prototype, is the result.
    const uint32_t place = frame + resumeframe::kInitialAgain;
    MoveEntryTo(ws, place, outcome);
    WriteStackEntry(ws, rightSlot, StackEntry{});
    ws.setU32(hdr::kStackPointer, place);
    return xstate::kCompleteApplication;
  }
  // f/¨ applied to the outer product completes the inner product's call.
  const uint32_t functionSlot = frame + resumeframe::kFunction;
  ReplaceFunction(ws, functionSlot, BuildReduceEach(ws, functionSlot), derived::kEach);
  WriteStackEntry(ws, frame + resumeframe::kLeftArgument, StackEntry{});
  ws.setU32(hdr::kStackPointer, functionSlot);
  return CallOperand(ws, false);
}

}  // namespace zelk
