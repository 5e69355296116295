// The typed reduction loops: integers with overflow detection, doubles by the
// scalar functions' double rules, and packed booleans a word at a time.
#include "interpreter/scalar/reduction_loops.h"

#include <algorithm>
#include <type_traits>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/double_rules.h"
#include "interpreter/scalar/integer_rules.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/scalar/vector_reductions.h"

namespace zelk {

namespace {

using namespace typed;

// x f acc into x (as an integer rule does), deciding a kernel's "does not
// fit" again in extended precision where the kernel cannot tell.
template <typename Rule>
struct ReductionStep {
  Workspace& ws;
  uint32_t symbolTimesFour;
  Rule rule;
  int operator()(int32_t* x, int32_t acc) const {
    const int32_t left = *x;
    const int answer = rule(x, acc);
    if (answer == intk::kDone) return intk::kDone;
    if constexpr (std::is_same_v<Rule, intrule::Called>) {
      if (!rule.exact) {
        int32_t value = acc;
        if (IntegerReductionStep(ws, symbolTimesFour, left, value) != intk::kDone) return answer;
        *x = value;
        return intk::kDone;
      }
    }
    return answer;
  }
};

// Result elements of a type held in memory.
template <typename Value>
Value LoadValue(const uint8_t* p) {
  if constexpr (std::is_same_v<Value, double>) return LoadDouble(p);
  else return LoadInt(p);
}
template <typename Value>
void StoreValue(uint8_t* p, Value v) {
  if constexpr (std::is_same_v<Value, double>) StoreDouble(p, v);
  else StoreInt(p, v);
}

// Folds the vector of n positions from `block` right to left into acc:
// fold(x, acc) leaves x f acc in acc and answers false when it does not fit,
// which ends the fold with false.
template <typename Value, typename Element, typename Fold>
bool FoldVector(AttentionTicker& ticker, Element at, int64_t block, int64_t n, Fold fold,
                Value& acc) {
  acc = at(block + n - 1);
  ticker.Done(1);
  for (int64_t hi = n - 2; hi >= 0;) {
    const int64_t lo = std::max<int64_t>(0, hi - kElementsPerPollTick + 1);
    for (int64_t i = hi; i >= lo; --i)
      if (!fold(at(block + i), acc)) return false;
    ticker.Done(hi - lo + 1);
    hi = lo - 1;
  }
  return true;
}

// Folds every vector right to left into a result of Value (int32_t or
// double), as FoldVector does; a step that does not fit ends the loop with
// the overflow answer.
template <typename Value, typename Element, typename Fold>
int FoldVectors(Workspace& ws, const ReductionCall& call, Element at, Fold fold) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  constexpr int64_t kSize = sizeof(Value);
  uint8_t* const out = call.result;
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    if (s == 1) {
      Value acc;
      if (!FoldVector(ticker, at, block, n, fold, acc)) return intk::kOverflow;
      StoreValue(out + kSize * o, acc);
      continue;
    }
    // The result row holds the accumulators.
    uint8_t* row = out + kSize * o * s;
    for (int64_t t = 0; t < s; ++t) StoreValue<Value>(row + kSize * t, at(block + (n - 1) * s + t));
    ticker.Done(s);
    for (int64_t i = n - 2; i >= 0; --i) {
      const int64_t from = block + i * s;
      for (int64_t t = 0; t < s; ++t) {
        Value acc = LoadValue<Value>(row + kSize * t);
        if (!fold(at(from + t), acc)) return intk::kOverflow;
        StoreValue(row + kSize * t, acc);
      }
      ticker.Done(s);
    }
  }
  return 0;
}

// The element loop's step x f acc for integers (or bits taken as integers).
template <typename Rule>
auto IntegerFold(Workspace& ws, uint32_t symbolTimesFour, Rule rule) {
  return [step = ReductionStep<Rule>{ws, symbolTimesFour, rule}](int32_t x, int32_t& acc) {
    if (step(&x, acc) != intk::kDone) return false;
    acc = x;
    return true;
  };
}

// Integers (or bits taken as integers) into an integer result.
template <typename Element>
int ReduceIntegers(Workspace& ws, const ReductionCall& call, Element at) {
  return WithIntegerRule(call.symbolTimesFour / 4, [&](auto rule) {
    return FoldVectors<int32_t>(ws, call, at, IntegerFold(ws, call.symbolTimesFour, rule));
  });
}

// Doubles by the function's double rule into a float result.
template <typename Element>
int ReduceDoubles(Workspace& ws, const ReductionCall& call, Element at) {
  return WithDoubleRule(ws, call.symbolTimesFour / 4, [&](auto rule) {
    return FoldVectors<double>(ws, call, at, [&](double x, double& acc) {
      acc = CheckedDoubleResult(ws, rule(x, acc));
      return true;
    });
  });
}

// Runs body(lo, hi) over positions hi down to lo of one vector, from
// `highest` to 0, at most one attention tick's worth at a time.
template <typename Body>
void DownInSlices(AttentionTicker& ticker, int64_t highest, Body body) {
  for (int64_t hi = highest; hi >= 0;) {
    const int64_t lo = std::max<int64_t>(0, hi - kElementsPerPollTick + 1);
    body(lo, hi);
    ticker.Done(hi - lo + 1);
    hi = lo - 1;
  }
}

// --- whole vectors ---------------------------------------------------------------
// +/ ⌈/ ⌊/ along the last axis by the kernels of vector_reductions.h, at the
// processor's instruction-set level, a slice of at most one attention tick
// at a time.  Each gives what the element loop's fold gives, or leaves the
// vector to that fold where it cannot tell.

// Runs body(from, n) over the n positions of a vector from the first, at
// most one attention tick's worth at a time, ticking after each.
template <typename Body>
void UpInSlices(AttentionTicker& ticker, int64_t n, Body body) {
  for (int64_t from = 0; from < n; from += kElementsPerPollTick) {
    const int64_t take = std::min(kElementsPerPollTick, n - from);
    body(from, take);
    ticker.Done(take);
  }
}

constexpr int64_t kMostInt32 = 2147483647, kLeastInt32 = -kMostInt32 - 1;

// The sums of the positive and of the negative elements of a vector of n
// integers, at most one attention tick's worth at a time.
SignedSums SumsBySign(AttentionTicker& ticker, const uint8_t* data, int64_t n, CpuLevel level) {
  SignedSums signs;
  UpInSlices(ticker, n, [&](int64_t from, int64_t take) {
    const SignedSums part = SumIntegersBySign(data + 4 * from, take, level);
    signs.positive += part.positive;
    signs.negative += part.negative;
  });
  return signs;
}

// +/ of one vector of n integers, as IntegerFold would fold it: kDone with the
// sum, kOverflow where some step leaves 32 bits, kNotHandled where the sums
// cannot tell whether one does.  The steps' sums are the sums of the last k
// elements; each lies between the sum of the negative elements and that of
// the positive ones, and the last is the total.
int SumIntegerVector(AttentionTicker& ticker, const uint8_t* data, int64_t n, CpuLevel level,
                     int32_t& value) {
  const SignedSums signs = SumsBySign(ticker, data, n, level);
  const int64_t total = signs.positive + signs.negative;
  if (total > kMostInt32 || total < kLeastInt32) return intk::kOverflow;
  value = int32_t(total);
  if (signs.positive <= kMostInt32 && signs.negative >= kLeastInt32) return intk::kDone;
  return typedloop::kNotHandled;
}

// ⌈/ or ⌊/ of one vector of n ≥ 1 integers or doubles: each slice's extreme
// by its kernel, the slices' taken as the fold takes them.
template <bool kLargest, typename Value>
Value VectorExtreme(AttentionTicker& ticker, const uint8_t* data, int64_t n, CpuLevel level) {
  constexpr int64_t kSize = sizeof(Value);
  Value extreme = LoadValue<Value>(data);
  UpInSlices(ticker, n, [&](int64_t from, int64_t take) {
    const uint8_t* slice = data + kSize * from;
    Value part;
    if constexpr (std::is_same_v<Value, double>)
      part = kLargest ? LargestDouble(slice, take, level) : SmallestDouble(slice, take, level);
    else
      part = kLargest ? LargestInteger(slice, take, level) : SmallestInteger(slice, take, level);
    extreme = PickExtreme<kLargest>(part, extreme);
  });
  return extreme;
}

// The integer loop's whole vectors: −1 for a function other than + ⌈ ⌊ or an
// axis other than the last.
int ReduceIntegerVectors(Workspace& ws, const ReductionCall& call) {
  const uint16_t code = IntegerKernelTable[(call.symbolTimesFour / 4) & 0x7F];
  if (call.stride != 1 || (code != 0x110A && code != 0x110C && code != 0x110D))
    return typedloop::kNotHandled;
  AttentionTicker ticker(ws);
  const CpuLevel level = ActiveCpuLevel();
  const int64_t n = call.length;
  for (int64_t o = 0; o < call.outer; ++o) {
    const uint8_t* vector = call.argument + 4 * n * o;
    int32_t value;
    if (code == 0x110C) {
      value = VectorExtreme<true, int32_t>(ticker, vector, n, level);
    } else if (code == 0x110D) {
      value = VectorExtreme<false, int32_t>(ticker, vector, n, level);
    } else {
      const int answer = SumIntegerVector(ticker, vector, n, level, value);
      if (answer == intk::kOverflow) return intk::kOverflow;
      if (answer != intk::kDone &&
          !FoldVector(ticker, IntegerAt{call.argument}, n * o, n,
                      IntegerFold(ws, call.symbolTimesFour, intrule::Add{}), value))
        return intk::kOverflow;
    }
    StoreInt(call.result + 4 * o, value);
  }
  return 0;
}

// +/ of integers into a float result (after a step left 32 bits): every
// step's sum is an integer no larger than the sum of the magnitudes, exact as
// a double while that is at most 2^53, so the element loop's double is the
// total's.  −1 for any other function or axis.
int SumIntegerVectorsToFloat(Workspace& ws, const ReductionCall& call) {
  if (call.stride != 1 || DyadicDoubleKernelTable[(call.symbolTimesFour / 4) & 0x7F] != 0x1177)
    return typedloop::kNotHandled;
  constexpr int64_t kExactDoubles = int64_t(1) << 53;
  AttentionTicker ticker(ws);
  const CpuLevel level = ActiveCpuLevel();
  const int64_t n = call.length;
  for (int64_t o = 0; o < call.outer; ++o) {
    const uint8_t* vector = call.argument + 4 * n * o;
    const SignedSums signs = SumsBySign(ticker, vector, n, level);
    const bool exact = signs.positive - signs.negative <= kExactDoubles;
    double value = double(signs.positive + signs.negative);
    if (!exact) {
      FoldVector(ticker, AsDouble<IntegerAt>{IntegerAt{call.argument}}, n * o, n,
                 [&](double x, double& acc) {
                   acc = CheckedDoubleResult(ws, x + acc);
                   return true;
                 },
                 value);
    }
    StoreDouble(call.result + 8 * o, value);
  }
  return 0;
}

// +/ ⌈/ ⌊/ of doubles: the sum in the element loop's order, each slice's
// partial sum checked once (a step that is not finite leaves every later one
// so); the extremes in lanes.  The answer is +0 for a zero, as the fold's
// hygiene leaves it.  −1 for any other function or axis.
int ReduceDoubleVectors(Workspace& ws, const ReductionCall& call) {
  const uint16_t code = DyadicDoubleKernelTable[(call.symbolTimesFour / 4) & 0x7F];
  if (call.stride != 1 || (code != 0x1177 && code != 0x1183 && code != 0x1181))
    return typedloop::kNotHandled;
  AttentionTicker ticker(ws);
  const CpuLevel level = ActiveCpuLevel();
  const int64_t n = call.length;
  for (int64_t o = 0; o < call.outer; ++o) {
    const uint8_t* vector = call.argument + 8 * n * o;
    double value;
    if (code == 0x1177) {
      value = LoadDouble(vector + 8 * (n - 1));
      ticker.Done(1);
      DownInSlices(ticker, n - 2, [&](int64_t lo, int64_t hi) {
        value = SumDoublesRightToLeft(vector + 8 * lo, hi - lo + 1, value);
        if (!IsFiniteDouble(value)) RaiseDomainError(ws);
      });
    } else if (code == 0x1183) {
      value = VectorExtreme<true, double>(ticker, vector, n, level);
    } else {
      value = VectorExtreme<false, double>(ticker, vector, n, level);
    }
    StoreDouble(call.result + 8 * o, PositiveZero(value));
  }
  return 0;
}

// The ones among n bits from `start`, ticking as it reads.
uint64_t CountOnesTicking(AttentionTicker& ticker, const uint8_t* data, uint64_t start,
                          uint64_t n) {
  uint64_t ones = 0;
  while (n > 0) {
    const uint64_t take = std::min<uint64_t>(n, uint64_t(kElementsPerPollTick));
    ones += CountOnes(data, start, take);
    ticker.Done(int64_t(take));
    start += take;
    n -= take;
  }
  return ones;
}

// Boolean functions of boolean arguments: Op is the word formula, x f acc =
// Op::Apply(x, acc) in every bit position at once.
template <typename Op>
void FoldBits(Workspace& ws, const ReductionCall& call) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  BitWriter out(call.result);
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    if (s == 1) {
      // ∨ ^ ≠ = from the count of ones; the others bit by bit.
      uint32_t bit;
      if constexpr (std::is_same_v<Op, boolop::Or> || std::is_same_v<Op, boolop::And> ||
                    std::is_same_v<Op, boolop::NotEqual> || std::is_same_v<Op, boolop::Equal>) {
        const uint64_t ones = CountOnesTicking(ticker, call.argument, uint64_t(block), uint64_t(n));
        if constexpr (std::is_same_v<Op, boolop::Or>) bit = ones != 0;
        else if constexpr (std::is_same_v<Op, boolop::And>) bit = ones == uint64_t(n);
        else if constexpr (std::is_same_v<Op, boolop::NotEqual>) bit = ones & 1;
        else bit = (ones ^ uint64_t(n - 1)) & 1;  // = is ≠ with a 1 for every step
      } else {
        bit = BooleanAt(call.argument, uint64_t(block + n - 1));
        ticker.Done(1);
        DownInSlices(ticker, n - 2, [&](int64_t lo, int64_t hi) {
          for (int64_t i = hi; i >= lo; --i)
            bit = Op::Apply(BooleanAt(call.argument, uint64_t(block + i)), bit) & 1;
        });
      }
      out.Put(bit);
      continue;
    }
    // 32 trailing positions at a time, each bit its own accumulator.
    for (int64_t t = 0; t < s; t += 32) {
      const int take = int(std::min<int64_t>(32, s - t));
      uint32_t acc = LoadBitsAt(call.argument, uint64_t(block + (n - 1) * s + t), take);
      for (int64_t i = n - 2; i >= 0; --i)
        acc = Op::Apply(LoadBitsAt(call.argument, uint64_t(block + i * s + t), take), acc);
      out.PutBits(KeepFirstBits(acc, take), take);
      ticker.Done(n * take);
    }
  }
  out.Finish();
}

// +/ of booleans counts ones; ⌈/ looks for a 1, ×/ and ⌊/ for a 0.
int CountBits(Workspace& ws, const ReductionCall& call, uint32_t symbol) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length;
  for (int64_t o = 0; o < call.outer; ++o) {
    const uint64_t ones = CountOnesTicking(ticker, call.argument, uint64_t(o * n), uint64_t(n));
    int32_t value;
    switch (symbol) {
      case scalarsym::kPlus: value = int32_t(ones); break;  // n < 2^31
      case scalarsym::kCeiling: value = ones != 0; break;
      default: value = ones == uint64_t(n); break;
    }
    StoreInt(call.result + 4 * o, value);
  }
  return 0;
}

}  // namespace

int IntegerReductionStep(Workspace& ws, uint32_t symbolTimesFour, int32_t x, int32_t& acc) {
  const uint32_t symbol = (symbolTimesFour / 4) & 0x7F;
  const IntegerElementKernel kernel = IntegerKernelForSymbol(symbol);
  if (kernel == nullptr) return intk::kOverflow;
  int32_t value = x;
  if (kernel(&value, acc) == intk::kDone) {
    acc = value;
    return intk::kDone;
  }
  const ElementKernel exact = ElementKernelForCode(DyadicScalarTable[symbol]);
  if (exact == nullptr || kernel == IntegerZeroKernel) return intk::kOverflow;
  // The pair as the element loop takes it: two integers in the value slots.
  const uint8_t leftType = ws.u8(hdr::kLeftDescriptor + desc::kType);
  const uint8_t rightType = ws.u8(hdr::kRightDescriptor + desc::kType);
  ws.setU8(hdr::kLeftDescriptor + desc::kType, etype::kInteger);
  ws.setU8(hdr::kRightDescriptor + desc::kType, etype::kInteger);
  WriteExtended(ws, ext::kLeftSlot, IntegerToExtended(x));
  WriteExtended(ws, ext::kRightSlot, IntegerToExtended(acc));
  WriteExtended(ws, ext::kResultSlot, ext::kZero);
  exact(ws);
  ws.setU8(hdr::kLeftDescriptor + desc::kType, leftType);
  ws.setU8(hdr::kRightDescriptor + desc::kType, rightType);
  if (ExtendedToIntegerResult(ReadExtended(ws, ext::kResultSlot), &value) != ext::kDone)
    return intk::kOverflow;
  acc = value;
  return intk::kDone;
}

int ReduceIntegerLoop(Workspace& ws, const ReductionCall& call) {
  const int whole = ReduceIntegerVectors(ws, call);
  if (whole != typedloop::kNotHandled) return whole;
  return ReduceIntegers(ws, call, IntegerAt{call.argument});
}

int ReduceIntegerToFloatLoop(Workspace& ws, const ReductionCall& call) {
  const int whole = SumIntegerVectorsToFloat(ws, call);
  if (whole != typedloop::kNotHandled) return whole;
  return ReduceDoubles(ws, call, AsDouble<IntegerAt>{IntegerAt{call.argument}});
}

int ReduceFloatLoop(Workspace& ws, const ReductionCall& call) {
  const int whole = ReduceDoubleVectors(ws, call);
  if (whole != typedloop::kNotHandled) return whole;
  return ReduceDoubles(ws, call, DoubleAt{call.argument});
}

int ReduceBooleanToFloatLoop(Workspace& ws, const ReductionCall& call) {
  return ReduceDoubles(ws, call, AsDouble<BitAt>{BitAt{call.argument}});
}

int ReduceBooleanLogicLoop(Workspace& ws, const ReductionCall& call) {
  const bool handled =
      WithBooleanWordOperation(BooleanKernelTable[(call.symbolTimesFour / 4) & 0x7F],
                               [&](auto op) { FoldBits<decltype(op)>(ws, call); });
  return handled ? 0 : typedloop::kNotHandled;
}

int ReduceBooleanToIntegerLoop(Workspace& ws, const ReductionCall& call) {
  const uint32_t symbol = (call.symbolTimesFour / 4) & 0x7F;
  const bool counts = symbol == scalarsym::kPlus || symbol == scalarsym::kCeiling ||
                      symbol == scalarsym::kTimes || symbol == scalarsym::kFloor;
  if (counts && call.stride == 1) return CountBits(ws, call, symbol);
  return ReduceIntegers(ws, call, BitAt{call.argument});
}

const uint16_t ReductionCodeTable[16] = {
    // argument boolean: result boolean, integer, float, character
    reductioncode::kBooleanLogic, reductioncode::kBooleanToInteger, reductioncode::kBooleanToFloat, 0,
    // argument integer
    0, reductioncode::kInteger, reductioncode::kIntegerToFloat, 0,
    // argument float
    0, 0, reductioncode::kFloat, 0,
    // argument character
    0, 0, 0, 0,
};

ReductionLoop ReductionLoopFor(uint8_t argumentType, uint8_t resultType) {
  auto index = [](uint8_t type) {
    return (type >= etype::kBoolean && type <= etype::kCharacter && (type & 1)) ? (type - 5) / 2 : -1;
  };
  const int a = index(argumentType), r = index(resultType);
  if (a < 0 || r < 0) return nullptr;
  switch (ReductionCodeTable[4 * a + r]) {
    case reductioncode::kBooleanToInteger: return ReduceBooleanToIntegerLoop;
    case reductioncode::kInteger: return ReduceIntegerLoop;
    case reductioncode::kIntegerToFloat: return ReduceIntegerToFloatLoop;
    case reductioncode::kFloat: return ReduceFloatLoop;
    case reductioncode::kBooleanLogic: return ReduceBooleanLogicLoop;
    case reductioncode::kBooleanToFloat: return ReduceBooleanToFloatLoop;
    default: return nullptr;
  }
}

}  // namespace zelk
