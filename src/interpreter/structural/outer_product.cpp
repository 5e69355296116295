// Outer product: the typed rows, the pair-by-pair loop through the value
// slots, and the called path.
#include "interpreter/structural/outer_product.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/each.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/operator_kernels.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/resume_frames.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
constexpr uint32_t kRankLimit = 63;

// The frame fields of the called path.
namespace outerframe {
constexpr uint32_t kRowLength = resumeframe::kInitial;         // the right argument's count
constexpr uint32_t kRowCountdown = resumeframe::kInitialAgain;  // calls left with this left item
}  // namespace outerframe

uint32_t Get(const Workspace& ws, uint32_t frame, uint32_t at) { return FrameValue(ws, frame, at); }
void Set(Workspace& ws, uint32_t frame, uint32_t at, uint32_t v) { SetFrameValue(ws, frame, at, v); }

// The operand's property word when it is a primitive without an axis, with
// its symbol code in the function-code register; 0 (the operand is called)
// for anything else.
uint32_t PrimitiveOperandProperty(Workspace& ws, uint32_t functionEntry) {
  const StackEntry function = ReadStackEntry(ws, functionEntry);
  StackEntry operand = function;  // a primitive's own entry carrying the flag
  if (ClassOf(function.tag) == syn::kDefinedFunction) {
    const uint32_t object = DerivedObjectOf(ws, functionEntry);
    if (IsSelfStandingDerived(ws, object)) return 0;
    operand = ReadStackEntry(ws, object + derivedobj::kFirstOperand);
  } else {
    operand.aux = uint8_t(operand.aux & ~derived::kOuterProduct);
  }
  if (operand.tag != syn::kPrimitive || operand.aux != 0 || (operand.value >> 16) != 0) return 0;
  const uint8_t code = (operand.value >> 1) & 0x7F;
  ws.setU32(hdr::kSymbolCode, 4u * code);
  return PrimitiveTableEntry(ws, code).property;
}

bool NonemptyCharacters(const Workspace& ws, int64_t d) {
  return ws.u8(d + desc::kType) == etype::kCharacter && ws.u32(d + desc::kCount) != 0;
}

// The element data at a descriptor's first element.
const uint8_t* ArgumentData(Workspace& ws, int64_t d, uint64_t count) {
  const uint8_t type = ws.u8(d + desc::kType);
  return ws.at(int64_t(DescribedObject(ws, d)) + ws.u32(d + desc::kFirstElement),
               int64_t(ElementDataBytes(type, count)));
}

// Element i of a simple argument, as a typed loop reads a single element: a
// boolean as a word with its bit in every position.
void LoadSingleElement(const uint8_t* data, uint8_t type, uint64_t i, uint8_t* scratch) {
  switch (type) {
    case etype::kBoolean:
      StoreWord(scratch, BooleanAt(data, i) ? 0xFFFFFFFFu : 0);
      return;
    default: {
      const uint32_t size = ElementSizeOfType(type);
      std::memcpy(scratch, data + size * i, size);
    }
  }
}

// The typed rows: one typed-loop call per left element against the whole
// right argument, the rows counted as a long loop's work (a row too short
// for a typed loop's own tick still adds up).  Answers the loop's status;
// for kNotHandled `row` is the row where no typed loop served (nothing of it
// written).
int RunTypedRows(Workspace& ws, uint8_t type, uint64_t& row) {
  const uint8_t leftType = ws.u8(kLeft + desc::kType);
  const uint8_t rightType = ws.u8(kRight + desc::kType);
  const uint16_t loopCode = DyadicLoopCode(rightType, leftType, type);
  if (loopCode == 0) return typedloop::kNotHandled;
  const uint64_t m = ws.u32(kLeft + desc::kCount);
  const uint64_t n = ws.u32(kRight + desc::kCount);
  const uint8_t* left = ArgumentData(ws, kLeft, m);
  TypedLoopCall base;
  base.flags = ws.u8(kRight + desc::kShapeFlags) |
               uint32_t(ws.u8(kLeft + desc::kShapeFlags) | desc::kSingle) << 8 |
               (ws.u32(hdr::kPropertyWord) & 0xFFFF) << 16;
  base.symbolTimesFour = ws.u32(hdr::kSymbolCode);
  base.right = ArgumentData(ws, kRight, n);
  base.rightStep = ws.u32(kRight + desc::kStride);
  base.leftStep = 0;
  base.count = int64_t(n);
  base.leftType = leftType;
  base.rightType = rightType;
  uint8_t* out = ws.at(int64_t(DescribedObject(ws, kResult)) + ws.u32(kResult + desc::kCursor),
                       int64_t(ElementDataBytes(type, m * n)));
  // Boolean rows that end inside a word are made apart and then packed bit
  // after bit behind the previous row.
  const bool packRows = type == etype::kBoolean && n % 32 != 0;
  std::vector<uint8_t> rowBits(packRows ? size_t(ElementDataBytes(etype::kBoolean, n)) : 0);
  typed::BitWriter packer(out);
  // The current left element lies in the left value slot, which the typed
  // loops never use: some of them read their arguments as workspace data.
  uint8_t* single = ws.at(kLeft + desc::kValueSlot, 8);
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < m; ++i) {
    if (i != 0) ticker.Done(int64_t(n));
    LoadSingleElement(left, leftType, i, single);
    TypedLoopCall call = base;
    call.left = single;
    call.result = packRows ? rowBits.data() : out + ElementDataBytes(type, i * n);
    const int status = RunScalarTypedLoop(ws, loopCode, call);
    if (status == typedloop::kNotHandled) {
      if (packRows) packer.Finish();
      row = i;
      return status;
    }
    if (status != typedloop::kDone) return status;
    for (uint64_t w = 0; packRows && 32 * w < n; ++w)
      packer.PutBits(LoadWord(rowBits.data() + 4 * w), int(std::min<uint64_t>(32, n - 32 * w)));
  }
  if (packRows) packer.Finish();
  return typedloop::kDone;
}

// Pair by pair through the value slots, from row `row` on: false when an
// integer result cannot hold a value (the result is then discarded).
bool OuterProductGeneric(Workspace& ws, uint64_t row) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint64_t m = ws.u32(kLeft + desc::kCount);
  const uint64_t n = ws.u32(kRight + desc::kCount);
  AttentionTicker ticker(ws);
  for (uint64_t i = row; i < m; ++i)
    for (uint64_t j = 0; j < n; ++j) {
      ElementAtIndex(ws, uint32_t(i), kLeft);
      ElementAtIndex(ws, uint32_t(j), kRight);
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      ApplyDyadicKernel(ws, symbol);
      if (StoreResultAt(ws, i * n + j) == 0) return false;
      ticker.Done(1);
    }
  return true;
}

// Fills the allocated result of a scalar operand: false when an integer
// result cannot hold a value (the result is then discarded and the property
// word marked for a float result).
bool FillWithScalarFunction(Workspace& ws, uint8_t type) {
  uint64_t row = 0;
  const int status = RunTypedRows(ws, type, row);
  if (status == typedloop::kDone) return true;
  if (status != typedloop::kNotHandled) {
    DiscardResultAndRewind(ws);
    return false;
  }
  if (!OuterProductGeneric(ws, row)) return false;
  if (type == etype::kBoolean) ClearAfterLastElement(ws, DescribedObject(ws, kResult));
  return true;
}

// --- the called path ------------------------------------------------------------------

// A link, the next right item, the operand and the current left item, which
// moves on only with the last pair of its row.
int OuterProductCallStep(Workspace& ws, uint32_t frame) {
  using namespace resumeframe;
  PushResumeLink(ws, frame);
  PushNextRightItem(ws, frame);
  PushOperandAlone(ws, frame, derived::kOuterProduct);
  if (Get(ws, frame, outerframe::kRowCountdown) == 1) {
    PushNextLeftItem(ws, frame);
  } else {
    const uint32_t cursor = Get(ws, frame, kLeftCursor);
    const uint32_t bits = Get(ws, frame, kLeftBits);
    const uint32_t bitsLeft = Get(ws, frame, kLeftBitsLeft);
    PushNextLeftItem(ws, frame);
    Set(ws, frame, kLeftCursor, cursor);
    Set(ws, frame, kLeftBits, bits);
    Set(ws, frame, kLeftBitsLeft, bitsLeft);
  }
  return CallOperand(ws, true);
}

int OuterProductCalled(Workspace& ws, uint64_t count) {
  if (count == 0)
    return StartEmptyResult(ws, PushResumeFrame(ws, resumecode::kEachDyadicEmpty, 0, 0), true);
  const uint32_t frame = PushResumeFrame(ws, resumecode::kOuterProduct, uint32_t(count),
                                         ws.u32(kRight + desc::kCount));
  return OuterProductCallStep(ws, frame);
}

}  // namespace

int OuterProduct(Workspace& ws) {
  uint32_t property = PrimitiveOperandProperty(ws, StackEntryOffset(ws, 1));
  if (NonemptyCharacters(ws, kLeft) && (property & (prop::kNumericLeft | prop::kNumericRight)))
    RaiseDomainError(ws);
  if (NonemptyCharacters(ws, kRight) && (property & prop::kNumericRight)) RaiseDomainError(ws);
  ws.setU32(hdr::kPropertyWord, property);
  const uint64_t count = uint64_t(ws.u32(kLeft + desc::kCount)) * ws.u32(kRight + desc::kCount);
  if (count > 0x7FFFFFFF) RaiseWsFull(ws);
  const uint32_t leftRank = ArrayRank(ws, DescribedObject(ws, kLeft));
  const uint32_t rightRank = ArrayRank(ws, DescribedObject(ws, kRight));
  if (leftRank + rightRank > kRankLimit) RaiseRankLimit(ws);
  if (ws.u8(kLeft + desc::kType) == etype::kNested || ws.u8(kRight + desc::kType) == etype::kNested ||
      !(property & prop::kDyadicScalar))
    return OuterProductCalled(ws, count);
  for (;;) {
    const uint8_t type = ScalarResultType(ws, nullptr, uint8_t(property));
    const uint32_t shape = AllocateArray(ws, int64_t(count), 4 * (leftRank + rightRank), type);
    // The allocation may have moved the arguments: their shapes are read now.
    const uint32_t left = DescribedObject(ws, kLeft);
    const uint32_t right = DescribedObject(ws, kRight);
    std::memmove(ws.at(shape, 4 * leftRank), ws.at(left + obj::kShape, 4 * leftRank), 4 * leftRank);
    std::memmove(ws.at(shape + 4 * int64_t(leftRank), 4 * rightRank),
                 ws.at(right + obj::kShape, 4 * rightRank), 4 * rightRank);
    if (count == 0 || FillWithScalarFunction(ws, type)) return xstate::kCompleteApplication;
    property = ws.u32(hdr::kPropertyWord);
  }
}

int OuterProductContinue(Workspace& ws) {
  ReturnedFromOperand(ws);
  const uint32_t frame = PopCallResult(ws);
  const uint32_t done = Get(ws, frame, resumeframe::kProgress) + 1;
  Set(ws, frame, resumeframe::kProgress, done);
  if (done == Get(ws, frame, resumeframe::kCount)) {
    uint32_t shape[2 * scratchbuf::kWords];
    const uint32_t rank = FrameArgumentShapes(ws, frame, shape);
    return AssembleWithShape(ws, frame, done, shape, rank);
  }
  const uint32_t countdown = Get(ws, frame, outerframe::kRowCountdown);
  if (countdown > 1) {
    Set(ws, frame, outerframe::kRowCountdown, countdown - 1);
  } else {
    // The next row: the right argument from its start again.
    Set(ws, frame, resumeframe::kRightCursor, Get(ws, frame, resumeframe::kRightStart));
    Set(ws, frame, resumeframe::kRightBitsLeft,
        Get(ws, frame, resumeframe::kRightBitsLeft) & 0xFFFF0000u);
    Set(ws, frame, outerframe::kRowCountdown, Get(ws, frame, outerframe::kRowLength));
  }
  return OuterProductCallStep(ws, frame);
}

}  // namespace zelk
