// Scan and reverse: the result's type and allocation, the typed and generic
// scan loops, and the reversal of the items along an axis.
#include "interpreter/structural/scan.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/reduction_loops.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/scan_loops.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/operator_kernels.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

// The vectors of the walk: vector (o, t) has its position k at element
// (o·length + k)·stride + t.
struct Walk {
  int64_t outer, length, stride;
  int64_t At(int64_t o, int64_t t, int64_t k) const { return (o * length + k) * stride + t; }
  template <typename Body>
  void EachVector(Body body) const {
    for (int64_t o = 0; o < outer; ++o)
      for (int64_t t = 0; t < stride; ++t) body(o, t);
  }
};

// --- reverse ------------------------------------------------------------------------

// Positions [k0, k1) of a run of n reversed.
template <size_t kSize>
void ReverseRun(uint8_t* out, const uint8_t* in, int64_t n, int64_t k0, int64_t k1) {
  for (int64_t k = k0; k < k1; ++k) std::memcpy(out + kSize * k, in + kSize * (n - 1 - k), kSize);
}

void ReverseAlongAxis(Workspace& ws, const Walk& walk) {
  const ElementData in = DataOf(ws, DescribedObject(ws, kRight));
  const ElementData out = DataOf(ws, DescribedObject(ws, kResult));
  AttentionTicker ticker(ws);
  const int64_t n = walk.length;
  if (walk.stride != 1) {
    for (int64_t o = 0; o < walk.outer; ++o)
      for (int64_t k = 0; k < n; ++k)
        CopyElements(ticker, out, uint64_t(walk.At(o, 0, k)), in,
                     uint64_t(walk.At(o, 0, n - 1 - k)), uint64_t(walk.stride));
    if (in.type == etype::kBoolean) ClearAfterLastElement(ws, DescribedObject(ws, kResult));
    return;
  }
  if (in.type == etype::kBoolean) {
    typed::BitWriter bits(out.data);
    for (int64_t o = 0; o < walk.outer; ++o)
      ForEachTickedSlice(ticker, uint64_t(n), [&](uint64_t k0, uint64_t k1) {
        for (uint64_t k = k0; k < k1; ++k)
          bits.Put(BooleanAt(in.data, uint64_t(o * n) + (uint64_t(n) - 1 - k)));
      });
    bits.Finish();
    return;
  }
  const uint32_t size = ElementSizeOfType(in.type);
  for (int64_t o = 0; o < walk.outer; ++o) {
    uint8_t* to = out.data + size * o * n;
    const uint8_t* from = in.data + size * o * n;
    ForEachTickedSlice(ticker, uint64_t(n), [&](uint64_t k0, uint64_t k1) {
      switch (size) {
        case 1: ReverseRun<1>(to, from, n, int64_t(k0), int64_t(k1)); break;
        case 4: ReverseRun<4>(to, from, n, int64_t(k0), int64_t(k1)); break;
        case 8: ReverseRun<8>(to, from, n, int64_t(k0), int64_t(k1)); break;
        default: ReverseRun<16>(to, from, n, int64_t(k0), int64_t(k1)); break;
      }
    });
  }
}

// --- scan -------------------------------------------------------------------------------

// Rounds the result slot to a result element of the type; false (the result
// discarded for a retry in floats) when an integer cannot hold it.
bool RoundOrDiscard(Workspace& ws, uint8_t type) {
  if (RoundToResultType(ws, type)) return true;
  DiscardResultAndRewind(ws);
  return false;
}

// The first element of vector (o, t) as its first result: false when the
// result was discarded.
bool StoreFirstElement(Workspace& ws, const Walk& walk, int64_t o, int64_t t) {
  FetchRightElementToResult(ws, uint64_t(walk.At(o, t, 0)));
  return StoreResultAt(ws, uint64_t(walk.At(o, t, 0))) != 0;
}

// One pass, through the value slots: result k := result k−1 f element k.
bool ExtendedCumulative(Workspace& ws, const Walk& walk, uint8_t type) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint8_t argumentType = ws.u8(kLeft + desc::kType);
  AttentionTicker ticker(ws);
  bool stored = true;
  walk.EachVector([&](int64_t o, int64_t t) {
    if (!stored || !(stored = StoreFirstElement(ws, walk, o, t))) return;
    for (int64_t k = 1; k < walk.length; ++k) {
      CopyResultValueToLeft(ws);
      FetchRightElementToResult(ws, uint64_t(walk.At(o, t, k)));
      CopyResultValueToRight(ws);
      WriteExtended(ws, ext::kResultSlot, ext::kZero);
      // From the second step on the previous result is a result element.
      if (k >= 2) ws.setU8(kLeft + desc::kType, type);
      ApplyDyadicKernel(ws, symbol);
      ws.setU8(kLeft + desc::kType, argumentType);
      if (!(stored = RoundOrDiscard(ws, type) && StoreResultAt(ws, uint64_t(walk.At(o, t, k))) != 0))
        return;
    }
    ticker.Done(walk.length);
  });
  return stored;
}

// One pass on integers or bits with the integer kernel.
bool IntegerCumulative(Workspace& ws, const Walk& walk) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const int64_t data = CursorAddress(ws, kRight);
  const int64_t out = CursorAddress(ws, kResult);
  AttentionTicker ticker(ws);
  bool fits = true;
  walk.EachVector([&](int64_t o, int64_t t) {
    if (!fits) return;
    int32_t acc = FetchIntOrBitElement(ws, uint64_t(walk.At(o, t, 0)), data);
    ws.setI32(out + 4 * walk.At(o, t, 0), acc);
    for (int64_t k = 1; k < walk.length && fits; ++k) {
      int32_t value = FetchIntOrBitElement(ws, uint64_t(walk.At(o, t, k)), data);
      fits = IntegerReductionStep(ws, symbol, acc, value) == 0;
      acc = value;
      ws.setI32(out + 4 * walk.At(o, t, k), acc);
    }
    ticker.Done(walk.length);
  });
  if (!fits) DiscardResultAndRewind(ws);
  return fits;
}

// One pass on bits along the last axis: for < only the first 1 of a vector
// survives; the others combine each next bit with the previous result.
void BitCumulative(Workspace& ws, const Walk& walk) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint8_t* in = DataOf(ws, DescribedObject(ws, kRight)).data;
  typed::BitWriter out(DataOf(ws, DescribedObject(ws, kResult)).data);
  const bool less = (symbol / 4) == scalarsym::kLess;
  AttentionTicker ticker(ws);
  for (int64_t o = 0; o < walk.outer; ++o) {
    uint32_t acc = BooleanAt(in, uint64_t(walk.At(o, 0, 0)));
    bool seen = acc != 0;
    out.Put(acc);
    for (int64_t k = 1; k < walk.length; ++k) {
      const uint32_t bit = BooleanAt(in, uint64_t(walk.At(o, 0, k)));
      if (less) {
        acc = bit && !seen;
        seen = seen || bit;
      } else {
        acc = ApplyBooleanKernel(ws, symbol, acc, bit);
      }
      out.Put(acc);
    }
    ticker.Done(walk.length);
  }
  out.Finish();
}

// Every prefix reduced again, right to left: L(L+1)/2 steps per vector.
bool GeneralLoop(Workspace& ws, const Walk& walk, uint8_t type, bool integers) {
  AttentionTicker ticker(ws);
  const int64_t out = CursorAddress(ws, kResult);
  bool stored = true;
  walk.EachVector([&](int64_t o, int64_t t) {
    for (int64_t k = walk.length - 1; k >= 0 && stored; --k) {
      const int64_t at = walk.At(o, t, k);
      if (integers) {
        int32_t value;
        stored = ReduceSliceInteger(ws, ticker, at, walk.stride, k + 1, value);
        if (stored) ws.setI32(out + 4 * at, value);
        else DiscardResultAndRewind(ws);
      } else if (!ReduceSliceExtended(ws, ticker, at, walk.stride, k + 1, type)) {
        DiscardResultAndRewind(ws);
        stored = false;
      } else {
        stored = StoreResultAt(ws, uint64_t(at)) != 0;
      }
    }
  });
  return stored;
}

// A comparison scanned over numbers other than booleans.  From the second
// element on every result is 0 or 1: prefix k reduced right to left is
// g_0(g_1(… g_(k−2)(x_(k−1) f x_k))) with g_j(v) = x_j f v, and since v is 0
// or 1, each g_j, like any composition of them, is one of the four functions
// of one bit, v∧keep ≠ flip.  Each g_j is found by the kernel on x_j and a
// result element 0 and 1, as the reductions apply it, so one pass gives what
// reducing every prefix gives.  False when the result was discarded.
bool ComposedComparisons(Workspace& ws, const Walk& walk, uint8_t type) {
  const uint32_t symbol = ws.u32(hdr::kSymbolCode);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  // left f right into the result slot as a result element; whether it is 1.
  auto apply = [&](bool rightIsResult) {
    WriteExtended(ws, ext::kResultSlot, ext::kZero);
    if (rightIsResult) ws.setU8(kRight + desc::kType, type);
    ApplyDyadicKernel(ws, symbol);
    ws.setU8(kRight + desc::kType, argumentType);
    RoundToResultType(ws, type);
    return !ReadExtended(ws, ext::kResultSlot).isZero();
  };
  AttentionTicker ticker(ws);
  bool stored = true;
  walk.EachVector([&](int64_t o, int64_t t) {
    if (!stored || !(stored = StoreFirstElement(ws, walk, o, t))) return;
    uint32_t keep = 1, flip = 0;  // g_0 ∘ … ∘ g_(k−2), at first none
    for (int64_t k = 1; k < walk.length; ++k) {
      const uint64_t before = uint64_t(walk.At(o, t, k - 1));
      FetchRightElementToResult(ws, uint64_t(walk.At(o, t, k)));
      CopyResultValueToRight(ws);
      FetchRightElementToResult(ws, before);
      CopyResultValueToLeft(ws);
      const uint32_t pair = apply(false);
      WriteExtended(ws, ext::kResultSlot, ((pair & keep) ^ flip) ? ext::kOne : ext::kZero);
      if (!(stored = StoreResultAt(ws, uint64_t(walk.At(o, t, k))) != 0)) return;
      // g_(k−1), for the prefixes after this one.
      WriteExtended(ws, ext::kRightSlot, ext::kZero);
      const uint32_t atZero = apply(true);
      WriteExtended(ws, ext::kRightSlot, ext::kOne);
      const uint32_t atOne = apply(true);
      flip ^= atZero & keep;
      keep &= atZero ^ atOne;
      ticker.Done(1);
    }
  });
  return stored;
}

// The generic loops, chosen by the function's properties.
bool ScanByElements(Workspace& ws, const Walk& walk, uint8_t type) {
  const uint32_t property = ws.u32(hdr::kPropertyWord);
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  const bool less = ws.u32(hdr::kSymbolCode) / 4 == scalarsym::kLess;
  const bool forced = ws.u8(hdr::kWindowMode) != 0;
  if (forced && !(ws.u8(hdr::kModeFlags) & kForceElementLoop))
    return ComposedComparisons(ws, walk, type);
  bool cumulative;
  if (property & prop::kOperatorFlag2000) cumulative = true;
  else if ((property & prop::kFloatResult) || argumentType == etype::kFloat || forced) cumulative = false;
  else if (!(property & prop::kOperatorFlag08))
    cumulative = argumentType == etype::kBoolean && ((property & kAssociativeOnBooleans) || less);
  else return GeneralLoop(ws, walk, type, true);
  if (!cumulative) return GeneralLoop(ws, walk, type, false);
  if (property & prop::kFloatResult) return ExtendedCumulative(ws, walk, type);
  if (!(property & prop::kBooleanResult)) {
    if ((property & prop::kOperatorFlag08) && argumentType <= etype::kInteger)
      return IntegerCumulative(ws, walk);
    return ExtendedCumulative(ws, walk, type);
  }
  if (argumentType == etype::kBoolean && walk.stride == 1) {
    BitCumulative(ws, walk);
    return true;
  }
  if (argumentType == etype::kBoolean && less) return GeneralLoop(ws, walk, type, false);
  return ExtendedCumulative(ws, walk, type);
}

// A float scan with every prefix reduced again, by the reduction loops
// (which give what the element loop gives, without its trip through
// extended values at every step): row k ≥ 1 of a block, its positions along
// the trailing axes together, is the reduction of the block's first k+1
// rows.  The longest prefixes go first, as in the element loop.  The loop's
// answer; −1 (nothing written) where no loop serves, for packed bits, whose
// prefixes and rows need not start on a byte, and for integer results, whose
// element loop is as quick.
int PrefixReductions(Workspace& ws, const Walk& walk, uint8_t argumentType, uint8_t type) {
  if (argumentType == etype::kBoolean || type != etype::kFloat) return typedloop::kNotHandled;
  const ReductionLoop loop = ReductionLoopFor(argumentType, type);
  if (loop == nullptr) return typedloop::kNotHandled;
  const ElementData in = DataOf(ws, DescribedObject(ws, kRight));
  const ElementData out = DataOf(ws, DescribedObject(ws, kResult));
  const int64_t inSize = ElementSizeOfType(argumentType);
  ReductionCall call;
  call.outer = 1;
  call.stride = walk.stride;
  call.symbolTimesFour = ws.u32(hdr::kSymbolCode);
  // Each call ticks only for a prefix of 65536 elements or more.
  AttentionTicker ticker(ws);
  for (int64_t o = 0; o < walk.outer; ++o) {
    call.argument = in.data + inSize * walk.At(o, 0, 0);
    for (int64_t k = walk.length - 1; k >= 1; --k) {
      call.result = out.data + 8 * walk.At(o, 0, k);
      call.length = k + 1;
      if (const int status = loop(ws, call); status != 0) return status;
      ticker.Done((k + 1) * walk.stride);
    }
    // The first row as the element loop stores it: a float's zero without
    // its sign.
    for (int64_t t = 0; t < walk.stride; ++t) {
      const int64_t at = walk.At(o, t, 0);
      typed::StoreDouble(out.data + 8 * at, argumentType == etype::kInteger
                                                ? double(typed::LoadInt(in.data + 4 * at))
                                                : typed::LoadDouble(in.data + 8 * at) + 0.0);
    }
    ticker.Done(walk.stride);
  }
  return 0;
}

// Fills the allocated scan result: false when it was discarded for a retry
// with a float result.
bool FillScan(Workspace& ws, const Walk& walk, uint8_t type) {
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  const bool forced = ws.u8(hdr::kWindowMode) != 0;
  if (!forced && !(ws.u8(hdr::kModeFlags) & kForceElementLoop)) {
    if (const ScanLoop loop = ScanLoopFor(argumentType, type)) {
      const uint32_t right = DescribedObject(ws, kRight);
      const uint32_t result = DescribedObject(ws, kResult);
      ScanCall call;
      call.argument = DataOf(ws, right).data;
      call.result = DataOf(ws, result).data;
      call.outer = walk.outer;
      call.length = walk.length;
      call.stride = walk.stride;
      call.symbolTimesFour = ws.u32(hdr::kSymbolCode);
      int status = loop(ws, call);
      if (status == typedloop::kNotHandled) status = PrefixReductions(ws, walk, argumentType, type);
      if (status == 0) return true;
      if (status != typedloop::kNotHandled) {
        DiscardResultAndRewind(ws);
        return false;
      }
    }
  }
  return ScanByElements(ws, walk, type);
}

}  // namespace

int StartScan(Workspace& ws, uint32_t axisByte) {
  if (ws.u8(hdr::kWindowMode) != window::kNone) RaiseSyntaxNotFunction(ws);
  uint32_t property = ws.u32(hdr::kPropertyWord);
  // A comparison scanned over numbers other than booleans keeps the first
  // item as it is: the result is integer or float, by the general loop.
  constexpr uint32_t kComparison = prop::kDyadicScalar | prop::kBooleanResult;
  if ((property & (kComparison | prop::kBooleanArguments)) == kComparison &&
      ws.u8(kRight + desc::kType) != etype::kBoolean) {
    property ^= prop::kBooleanResult | prop::kOperatorFlag08;
    ws.setU32(hdr::kPropertyWord, property);
    ws.setU8(hdr::kWindowMode, uint8_t(property));
  }
  uint32_t length;
  const uint32_t axis = AxisAndLength(ws, axisByte, length);
  ws.setU16(hdr::kAxisTimesFour, uint16_t(4 * axis));
  ws.setU32(hdr::kAxisLength, length);
  return ScanOrReverse(ws, false);
}

int ScanOrReverse(Workspace& ws, bool reverse) {
  const uint8_t argumentType = ws.u8(kRight + desc::kType);
  ws.setU8(kLeft + desc::kType, argumentType);
  for (;;) {
    const uint32_t right = DescribedObject(ws, kRight);
    const uint32_t shapeBytes = ws.u16(right + obj::kRankBytes);
    const uint64_t count = ElementCount(ws, right);
    const AxisLayout layout = LayoutAlongAxis(ws, right, ws.u16(hdr::kAxisTimesFour) / 4);
    const uint32_t property = ws.u32(hdr::kPropertyWord);
    const bool asItIs = count == 1 || layout.length == 1;
    uint8_t type = argumentType;
    if (!reverse && !asItIs) {
      if (count != 0 && (!(property & prop::kDyadicScalar) || argumentType == etype::kNested))
        return StartCalledScan(ws);
      if (argumentType != etype::kNested)
        type = (property & prop::kFloatResult)     ? etype::kFloat
               : (property & prop::kBooleanResult) ? etype::kBoolean
               : argumentType > etype::kInteger    ? etype::kFloat
                                                   : etype::kInteger;
    }
    const uint32_t shape = count == 0 ? AllocateArray(ws, 0, shapeBytes, type)
                                      : AllocateLikeRight(ws, int64_t(count), shapeBytes, type);
    const uint32_t source = DescribedObject(ws, kRight);
    std::memmove(ws.at(shape, shapeBytes), ws.at(source + obj::kShape, shapeBytes), shapeBytes);
    if (count == 0) {
      if (type == etype::kNested) FinishNestedFromRight(ws);
      return xstate::kCompleteApplication;
    }
    if (asItIs) {
      ConvertTicking(ws, count, kRight);
      return xstate::kCompleteApplication;
    }
    const Walk walk{int64_t(layout.lead), int64_t(layout.length), int64_t(layout.trail)};
    if (reverse) {
      ReverseAlongAxis(ws, walk);
      return xstate::kCompleteApplication;
    }
    if (argumentType == etype::kCharacter) RaiseDomainError(ws);
    if (FillScan(ws, walk, type)) {
      // The loops that store bit by bit leave the last word's tail as it was.
      if (type == etype::kBoolean) ClearAfterLastElement(ws, DescribedObject(ws, kResult));
      return xstate::kCompleteApplication;
    }
  }
}

void Reverse(Workspace& ws, uint32_t, uint32_t, uint32_t functionEntry, uint32_t propertyWord) {
  uint32_t length;
  const uint32_t axis = CallAxisAndLength(ws, length, propertyWord, functionEntry);
  ws.setU16(hdr::kAxisTimesFour, uint16_t(4 * axis));
  ws.setU32(hdr::kAxisLength, length);
  ScanOrReverse(ws, true);
}

}  // namespace zelk
