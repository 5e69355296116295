// Reduce and n-wise reduce: the operand and axis of the call, the result's
// shape, the identity elements, and the reduction of a simple argument with
// a dyadic scalar function by the typed or the generic loops.
#include "interpreter/structural/reduce.h"

#include <algorithm>
#include <limits>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/reduction_loops.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/derived_functions.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/operator_kernels.h"
#include "interpreter/structural/join_reduction.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

// The operator's axis: the byte recorded from f/[k], or one axis given to the
// derived function by f/[k] written as (f/)[k]; 1-based, 0 for none.
uint32_t OperatorAxis(Workspace& ws, uint32_t object) {
  const uint32_t axisByte = ws.u8(object + derivedobj::kAxisByte);
  const uint32_t list = ws.u32(object + derivedobj::kAxisList);
  if (list == 0) return axisByte;
  if (axisByte != 0 || ws.u32(object + list) != 1) RaiseAxisError(ws);
  return ws.u32(object + list + 4);
}

// Reads the derived function's operand into the registers: the property word
// (a dyadic scalar primitive's own, else 0x40 only), the function code and
// the operand token.  Answers the operator's axis, or −1 when the operand is
// an array (the slash is replicate or expand after all).
int64_t ReadOperand(Workspace& ws, uint32_t functionEntry) {
  const StackEntry function = ReadStackEntry(ws, functionEntry);
  uint8_t token = 0;
  bool operandAxis = false;
  int64_t axis = 0;
  if (ClassOf(function.tag) == syn::kDefinedFunction) {
    const uint32_t object = DerivedObjectOf(ws, functionEntry);
    const int64_t operand = object + derivedobj::kFirstOperand;
    const uint8_t tag = ws.u8(operand + entry::kTag);
    if (OperandIsArray(ws, object)) return -1;
    axis = OperatorAxis(ws, object);
    if (tag == syn::kPrimitive && ws.u8(operand + entry::kAux) == 0) {
      token = ws.u8(operand + entry::kValue);
      operandAxis = ws.u16(operand + entry::kValue + entry::kAxisByte) != 0;
    }
  } else {
    // A primitive's own entry carrying the operator's flags.
    token = function.value & 0xFF;
    operandAxis = (function.value >> 16) != 0;
  }
  uint32_t property = prop::kHasDyadic;
  if (token != 0 && !operandAxis) {
    const uint8_t code = token >> 1;
    property = (PrimitiveTableEntry(ws, code).property & ~prop::kFirstAxis) | prop::kAsOperand;
    ws.setU32(hdr::kSymbolCode, 4u * code);
  }
  if (function.aux & derived::kFirstAxis) property |= prop::kFirstAxis;
  ws.setU32(hdr::kPropertyWord, property);
  ws.setU8(hdr::kOperandToken, token);
  return axis;
}

// Along the last axis of a boolean argument the associative boolean
// functions run bit by bit.
bool BitSerial(uint32_t property, uint8_t argumentType, uint8_t mode, uint64_t stride) {
  return argumentType == etype::kBoolean && mode == window::kNone && stride == 1 &&
         (property & (prop::kOperatorFlag2000 | kAssociativeOnBooleans));
}

// The generic loops, result element by result element: false when an
// integer result cannot hold a value (the caller redoes it in floats).
bool ReduceByElements(Workspace& ws, const AxisLayout& layout, uint64_t n, uint8_t mode,
                      uint8_t type) {
  const uint32_t property = ws.u32(hdr::kPropertyWord);
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  const int64_t s = int64_t(layout.trail), length = int64_t(layout.length);
  const int64_t windows = length - int64_t(n) + 1;
  const int64_t step = mode == window::kNegative ? -s : s;
  const int64_t start = mode == window::kNegative ? 0 : (int64_t(n) - 1) * s;
  enum class Loop { kExtended, kInteger, kBits } loop = Loop::kExtended;
  if (!(property & prop::kFloatResult)) {
    if (!(property & prop::kBooleanResult)) {
      if ((property & prop::kOperatorFlag08) && argumentType <= etype::kInteger) loop = Loop::kInteger;
    } else if (BitSerial(property, argumentType, mode, layout.trail)) {
      loop = Loop::kBits;
    }
  }
  AttentionTicker ticker(ws);
  const int64_t data = CursorAddress(ws, kRight);
  for (int64_t o = 0; o < int64_t(layout.lead); ++o)
    for (int64_t w = 0; w < windows; ++w)
      for (int64_t t = 0; t < s; ++t) {
        const int64_t first = (o * length + w) * s + t + start;
        switch (loop) {
          case Loop::kInteger: {
            int32_t value;
            if (!ReduceSliceInteger(ws, ticker, first, step, int64_t(n), value)) return false;
            WriteExtended(ws, ext::kResultSlot, IntegerToExtended(value));
            break;
          }
          case Loop::kBits: {
            uint32_t acc = BooleanAt(ws, data, uint64_t(first));
            for (int64_t j = 1; j < int64_t(n); ++j)
              acc = ApplyBooleanKernel(ws, symbol, BooleanAt(ws, data, uint64_t(first - j * step)), acc);
            ticker.Done(int64_t(n));
            WriteExtended(ws, ext::kResultSlot, acc ? ext::kOne : ext::kZero);
            break;
          }
          case Loop::kExtended:
            if (!ReduceSliceExtended(ws, ticker, first, step, int64_t(n), type)) return false;
            break;
        }
        if (StoreResultElement(ws) == store::kOverflow) return false;
      }
  return true;
}

// Fills the allocated result: false when an integer result cannot hold a
// value.
bool FillReduction(Workspace& ws, uint64_t n, uint8_t type) {
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  const uint8_t mode = ws.u8(hdr::kWindowMode);
  const uint32_t property = ws.u32(hdr::kPropertyWord);
  if (n == 0) {
    const ExtendedValue identity = IdentityElement(ws, ws.u8(hdr::kOperandToken));
    AttentionTicker ticker(ws);
    for (;;) {
      WriteExtended(ws, ext::kResultSlot, identity);
      const int stored = StoreResultElement(ws);
      if (stored == store::kLast) return true;
      if (stored == store::kOverflow) return false;
      ticker.Done(1);
    }
  }
  if (argumentType == etype::kCharacter && (property & (prop::kNumericRight | prop::kNumericLeft)))
    RaiseDomainError(ws);
  const uint32_t right = DescribedObject(ws, kRight);
  const AxisLayout layout = LayoutAlongAxis(ws, right, ws.u16(hdr::kAxisTimesFour) / 4);
  if (mode == window::kNone && !(ws.u8(hdr::kModeFlags) & kForceElementLoop)) {
    if (const ReductionLoop loop = ReductionLoopFor(argumentType, type)) {
      const uint64_t count = ElementCount(ws, right);
      const uint32_t result = DescribedObject(ws, kResult);
      ReductionCall call;
      call.argument = ws.at(right + obj::kShape + ws.u16(right + obj::kRankBytes),
                            int64_t(ElementDataBytes(argumentType, count)));
      call.result = ws.at(result + obj::kShape + ws.u16(result + obj::kRankBytes),
                          int64_t(ElementDataBytes(type, layout.lead * layout.trail)));
      call.outer = int64_t(layout.lead);
      call.length = int64_t(layout.length);
      call.stride = int64_t(layout.trail);
      call.symbolTimesFour = ws.u32(hdr::kSymbolCode);
      const int status = loop(ws, call);
      if (status != typedloop::kNotHandled) return status == 0;
    }
  }
  return ReduceByElements(ws, layout, n, mode, type);
}

// The result when the axis has length 1: the argument's elements in the
// result's shape.
void CopyWithoutAxis(Workspace& ws, const ReduceShape& shape) {
  const uint8_t type = ws.u8(kRight + desc::kType);
  const uint64_t count = AllocateWithShape(ws, shape.words.data(), shape.rank, type);
  if (count == 0) return;
  if (type != etype::kNested) {
    ConvertTicking(ws, count, kRight);
    return;
  }
  // The item words name the argument's items, which the finish copies in.
  const uint32_t result = DescribedObject(ws, kResult);
  const uint32_t right = DescribedObject(ws, kRight);
  const int64_t from = right + ws.u32(kRight + desc::kCursor);
  const int64_t to = result + ws.u32(kResult + desc::kCursor);
  for (uint64_t i = 0; i < count; ++i) ws.setU32(to + 4 * int64_t(i), ws.u32(from + 4 * int64_t(i)));
  FinishNestedFromRight(ws);
}

int Reduce(Workspace& ws, uint32_t axisByte) {
  uint32_t length;
  const uint32_t axis = AxisAndLength(ws, axisByte, length);
  ws.setU16(hdr::kAxisTimesFour, uint16_t(4 * axis));
  ws.setU32(hdr::kAxisLength, length);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  ws.setU8(kLeft + desc::kType, argumentType);
  const uint8_t mode = ws.u8(hdr::kWindowMode);
  const uint32_t window = ws.u32(hdr::kWindowSize);
  const ReduceShape shape = ReduceResultShape(ws, DescribedObject(ws, kRight), axis, mode, window);
  if (argumentType == etype::kNested && shape.count == 0) {
    AllocateWithShape(ws, shape.words.data(), shape.rank, etype::kNested);
    FinishNestedFromRight(ws);
    return xstate::kCompleteApplication;
  }
  uint64_t n = length;
  if (mode != window::kNone) {
    n = window;
    if (n == 1) {
      uint8_t type;
      uint32_t result;
      DuplicateRightArgument(ws, type, result);
      return xstate::kCompleteApplication;
    }
  }
  if (n == 1) {
    CopyWithoutAxis(ws, shape);
    return xstate::kCompleteApplication;
  }
  if (!(ws.u32(hdr::kPropertyWord) & prop::kDyadicScalar) || argumentType == etype::kNested) {
    if (shape.count == 0) {
      AllocateWithShape(ws, shape.words.data(), shape.rank, argumentType);
      return xstate::kCompleteApplication;
    }
    if (n != 0 && ReduceByJoining(ws, shape)) return xstate::kCompleteApplication;
    if (n != 0) return StartCalledReduction(ws, shape.count);
    return StartIdentityItems(ws, shape.count);
  }
  ReduceWithScalarFunction(ws);
  return xstate::kCompleteApplication;
}

// Reduce or scan, once the window (if any) is in its registers.
int ReduceScan(Workspace& ws) {
  const uint32_t functionEntry = StackEntryOffset(ws, 1);
  const int64_t axis = ReadOperand(ws, functionEntry);
  if (axis < 0) {
    RevertSlashToReplicate(ws, functionEntry);
    // The dispatch of replicate counts the function again.
    AddToTokenCounter(ws, 1);
    return xstate::kDispatchDyadicPrimitive;
  }
  if (ws.u8(functionEntry + entry::kAux) & derived::kScan) return StartScan(ws, uint32_t(axis));
  return Reduce(ws, uint32_t(axis));
}

}  // namespace

bool RoundToResultType(Workspace& ws, uint8_t type) {
  const ExtendedValue value = ReadExtended(ws, ext::kResultSlot);
  if (type == etype::kFloat) {
    WriteExtended(ws, ext::kResultSlot, DoubleToExtendedValue(ExtendedToDouble(ws, value)));
  } else if (type == etype::kInteger) {
    int32_t n;
    if (ExtendedToIntegerResult(value, &n) != ext::kDone) return false;
    WriteExtended(ws, ext::kResultSlot, IntegerToExtended(n));
  }
  return true;
}

void ConvertTicking(Workspace& ws, uint64_t count, int64_t source) {
  while (count > 0) {
    const uint64_t n = std::min<uint64_t>(count, uint64_t(kElementsPerPollTick));
    ConvertElementType(ws, uint32_t(n), source);
    TickAttentionCountdown(ws);
    count -= n;
  }
}

uint32_t DerivedObjectHolder(Workspace& ws, uint32_t functionEntry) {
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  if (f.tag & entry::kOwns) return functionEntry + uint32_t(entry::kValue);
  const uint16_t token = f.value & 0xFFFF;
  if ((SymbolKindOfToken(ws, token) & symrec::kKindMask) == symkind::kUndefined)
    RaiseValueError(ws);
  return uint32_t(RecordOfToken(token) + symrec::kValue);
}

uint32_t DerivedObjectOf(Workspace& ws, uint32_t functionEntry) {
  const uint32_t object = ws.u32(DerivedObjectHolder(ws, functionEntry));
  if (object == 0) RaiseValueError(ws);
  return object;
}

bool OperandIsArray(const Workspace& ws, uint32_t object) {
  const int64_t operand = int64_t(object) + derivedobj::kFirstOperand;
  return ws.u8(operand + entry::kTag) == derivedobj::kCopiedOperandTag &&
         ws.u8(object + ws.u32(operand + entry::kValue) + obj::kType) != 0;
}

ReduceShape ReduceResultShape(Workspace& ws, uint32_t right, uint32_t axis, uint8_t mode,
                              uint32_t window) {
  ReduceShape shape;
  const uint32_t rank = ArrayRank(ws, right);
  for (uint32_t k = 0; k < rank; ++k) {
    const uint32_t n = ws.u32(right + obj::kShape + 4 * int64_t(k));
    if (k != axis) shape.words[shape.rank++] = n;
    else if (mode != window::kNone) shape.words[shape.rank++] = 0;  // set below
  }
  if (mode != window::kNone) {
    // A scalar counts as a vector of one element.
    const uint64_t length = rank == 0 ? 1 : ws.u32(right + obj::kShape + 4 * int64_t(axis));
    if (uint64_t(window) > length + 1) RaiseLengthError(ws);
    // A window of 0 along the longest axis of an empty array would need an
    // axis longer than any.
    const uint64_t windows = length + 1 - window;
    if (windows > obj::kLargestExtent) RaiseWsFull(ws);
    if (rank == 0) shape.rank = 1;
    shape.words[rank == 0 ? 0 : axis] = uint32_t(windows);
  }
  uint64_t count = 1;
  bool empty = false;
  for (uint32_t k = 0; k < shape.rank; ++k) {
    empty = empty || shape.words[k] == 0;
    const uint64_t limit = uint64_t(1) << 62;  // far past any count that fits
    count = shape.words[k] != 0 && count > limit / shape.words[k] ? limit : count * shape.words[k];
  }
  if (empty) count = 0;
  else if (count > 0x7FFFFFFF) RaiseWsFull(ws);
  shape.count = count;
  return shape;
}

ExtendedValue IdentityElement(Workspace& ws, uint8_t token) {
  switch (token >> 1) {
    case scalarsym::kBinomial:
    case scalarsym::kLessEqual:
    case scalarsym::kEqual:
    case scalarsym::kAnd:
    case scalarsym::kDivide:
    case scalarsym::kTimes:
    case scalarsym::kPower:
      return ext::kOne;
    case scalarsym::kLess:
    case scalarsym::kGreater:
    case scalarsym::kOr:
    case scalarsym::kNotEqual:
    case scalarsym::kPlus:
    case scalarsym::kResidue:
    case scalarsym::kMinus:
      return ext::kZero;
    case scalarsym::kFloor:
      return DoubleToExtendedValue(std::numeric_limits<double>::max());
    case scalarsym::kCeiling:
      return DoubleToExtendedValue(-std::numeric_limits<double>::max());
    default:
      RaiseDomainError(ws);
  }
}

void ReduceWithScalarFunction(Workspace& ws) {
  const uint32_t axis = ws.u16(hdr::kAxisTimesFour) / 4;
  const uint8_t mode = ws.u8(hdr::kWindowMode);
  const uint32_t window = ws.u32(hdr::kWindowSize);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  const uint64_t n = mode == window::kNone ? ws.u32(hdr::kAxisLength) : window;
  for (;;) {
    const uint32_t property = ws.u32(hdr::kPropertyWord);
    const uint8_t type = (property & prop::kFloatResult)     ? etype::kFloat
                         : (property & prop::kBooleanResult) ? etype::kBoolean
                         : argumentType > etype::kInteger    ? etype::kFloat
                                                             : etype::kInteger;
    const ReduceShape shape = ReduceResultShape(ws, DescribedObject(ws, kRight), axis, mode, window);
    const uint64_t count = AllocateWithShape(ws, shape.words.data(), shape.rank, type);
    if (count == 0) return;
    if (FillReduction(ws, n, type)) {
      if (type == etype::kBoolean) ClearAfterLastElement(ws, DescribedObject(ws, kResult));
      return;
    }
    DiscardResultAndRewind(ws);
  }
}

bool ReduceSliceExtended(Workspace& ws, AttentionTicker& ticker, int64_t first, int64_t step,
                         int64_t n, uint8_t resultType) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  FetchRightElementToResult(ws, uint64_t(first));
  ticker.Done(1);
  for (int64_t j = 1; j < n; ++j) {
    CopyResultValueToRight(ws);
    FetchRightElementToResult(ws, uint64_t(first - j * step));
    CopyResultValueToLeft(ws);
    WriteExtended(ws, ext::kResultSlot, ext::kZero);
    // From the second step on the accumulator is a result element.
    if (j >= 2) ws.setU8(kRight + desc::kType, resultType);
    ApplyDyadicKernel(ws, symbol);
    ws.setU8(kRight + desc::kType, argumentType);
    if (!RoundToResultType(ws, resultType)) return false;
    ticker.Done(1);
  }
  return true;
}

bool ReduceSliceInteger(Workspace& ws, AttentionTicker& ticker, int64_t first, int64_t step,
                        int64_t n, int32_t& value) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const int64_t data = CursorAddress(ws, kRight);
  value = FetchIntOrBitElement(ws, uint64_t(first), data);
  ticker.Done(1);
  for (int64_t j = 1; j < n; ++j) {
    const int32_t x = FetchIntOrBitElement(ws, uint64_t(first - j * step), data);
    if (IntegerReductionStep(ws, symbol, x, value) != 0) return false;
    ticker.Done(1);
  }
  return true;
}

int ReduceScanMonadic(Workspace& ws) {
  ws.setU8(hdr::kWindowMode, window::kNone);
  ws.setU32(hdr::kWindowSize, 0);
  return ReduceScan(ws);
}

int ReduceNWise(Workspace& ws) {
  // Replicate and expand derived from an array, (1 0 1/), take no left
  // argument: it would be dropped unread.
  const uint32_t functionEntry = StackEntryOffset(ws, 1);
  if (ClassOf(ws.u8(functionEntry + entry::kTag)) == syn::kDefinedFunction &&
      OperandIsArray(ws, DerivedObjectOf(ws, functionEntry)))
    RaiseValenceError(ws);
  const uint8_t leftType = ws.u8(kLeft + desc::kType);
  if (leftType == etype::kNested || leftType == etype::kCharacter) RaiseDomainError(ws);
  const uint8_t flags = ws.u8(kLeft + desc::kShapeFlags);
  if (!(flags & desc::kSingle)) {
    if (flags & desc::kRankOne) RaiseLengthError(ws);
    RaiseRankError(ws);
  }
  const int32_t window = NextElementAsInteger(ws, kLeft);
  ws.setU8(hdr::kWindowMode, window < 0 ? window::kNegative : window::kPositive);
  ws.setU32(hdr::kWindowSize, window < 0 ? uint32_t(-int64_t(window)) : uint32_t(window));
  const uint32_t leftEntry = StackEntryOffset(ws, 0);
  const StackEntry left = ReadStackEntry(ws, leftEntry);
  if ((left.tag & entry::kOwns) && left.value != 0) ReleaseObject(ws, left.value);
  WriteStackEntry(ws, leftEntry, StackEntry{});
  return ReduceScan(ws);
}

}  // namespace zelk
