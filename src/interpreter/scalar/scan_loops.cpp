// The typed scan loops: running integers with overflow detection, running
// doubles by the scalar functions' double rules, and packed booleans 32
// positions at a time.
#include "interpreter/scalar/scan_loops.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <bit>
#include <type_traits>

#include "interpreter/engine/element_types.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/double_rules.h"
#include "interpreter/scalar/integer_rules.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using namespace typed;

bool Associative(uint32_t symbolTimesFour) {
  switch ((symbolTimesFour / 4) & 0x7F) {
    case scalarsym::kPlus:
    case scalarsym::kTimes:
    case scalarsym::kCeiling:
    case scalarsym::kFloor:
      return true;
    default:
      return false;
  }
}

// Runs every vector left to right into a result of Value (int32_t or
// double): step(acc, x) leaves acc f x in acc and answers false when it does
// not fit, which ends the loop with the overflow answer.
template <typename Value, typename Element, typename Step>
int RunVectors(Workspace& ws, const ScanCall& call, Element at, Step step) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  constexpr int64_t kSize = sizeof(Value);
  // A copy of the pointer: a store through it could alias the call's field.
  uint8_t* const out = call.result;
  auto store = [out](int64_t i, Value v) {
    if constexpr (std::is_same_v<Value, double>) StoreDouble(out + kSize * i, v);
    else StoreInt(out + kSize * i, v);
  };
  // The first element as the element loop stores it: a float's zero
  // without its sign.
  auto first = [&at](int64_t i) -> Value {
    if constexpr (std::is_same_v<Value, double>) return at(i) + 0.0;
    else return at(i);
  };
  auto load = [out](int64_t i) -> Value {
    if constexpr (std::is_same_v<Value, double>) return LoadDouble(out + kSize * i);
    else return LoadInt(out + kSize * i);
  };
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    if (s == 1) {
      Value acc = first(block);
      store(block, acc);
      ticker.Done(1);
      for (int64_t lo = 1; lo < n;) {
        const int64_t hi = std::min<int64_t>(n, lo + kElementsPerPollTick);
        for (int64_t i = lo; i < hi; ++i) {
          if (!step(acc, at(block + i))) return intk::kOverflow;
          store(block + i, acc);
        }
        ticker.Done(hi - lo);
        lo = hi;
      }
      continue;
    }
    for (int64_t t = 0; t < s; ++t) store(block + t, first(block + t));
    ticker.Done(s);
    for (int64_t i = 1; i < n; ++i) {
      const int64_t row = block + i * s;
      for (int64_t t = 0; t < s; ++t) {
        Value acc = load(row - s + t);
        if (!step(acc, at(row + t))) return intk::kOverflow;
        store(row + t, acc);
      }
      ticker.Done(s);
    }
  }
  return 0;
}

// −\ of integers or bits.  Prefix k reduced right to left is its
// alternating sum S_k = x_0 − x_1 + x_2 − … ± x_k, and every step of that
// reduction leaves the reduction of a suffix from j on, which is
// S_k − S_(j−1) for an even j and S_(j−1) − S_k for an odd one (S_(−1) is
// 0).  So one pass holding S_k and the lowest and highest S_(j−1) over the
// even and the odd j so far gives every prefix, and the range of every step
// the prefix-by-prefix reduction would take.
struct AlternatingLane {
  // Beyond any sum, so that the empty set of odd j before element 1 passes
  // every test.
  static constexpr int64_t kFar = int64_t(1) << 62;
  int64_t sum = 0;  // S_(k−1) before element k is taken, S_k after
  int64_t lowEven = 0, highEven = 0, lowOdd = kFar, highOdd = -kFar;

  // Takes element k, for an odd or an even k; watched, false when a step of
  // the reduction of some prefix up to k leaves [low, high].
  template <bool kWatched>
  bool Take(bool odd, int32_t x, int64_t low, int64_t high) {
    if constexpr (!kWatched) {
      sum += odd ? -int64_t(x) : int64_t(x);
      return true;
    }
    if (odd) {
      lowOdd = std::min(lowOdd, sum);
      highOdd = std::max(highOdd, sum);
      sum -= x;
    } else {
      lowEven = std::min(lowEven, sum);
      highEven = std::max(highEven, sum);
      sum += x;
    }
    return (sum - highEven >= low) & (sum - lowEven <= high) & (lowOdd - sum >= low) &
           (highOdd - sum <= high);
  }
};

// The alternating sums of every vector, each stored; watched, false as soon
// as a step leaves [low, high].  A lane is worked on in a local copy: stores
// through the result's bytes could alias it.  The lanes of a walk along a
// leading axis go a few dozen at a time, so that each row is read in runs.
template <bool kWatched, typename Element, typename Store>
bool AlternatingSums(Workspace& ws, const ScanCall& call, Element at, int64_t low, int64_t high,
                     Store store) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  auto take = [&](AlternatingLane& lane, int64_t k, int64_t i) {
    const bool within = lane.Take<kWatched>(k % 2 != 0, at(i), low, high);
    store(i, lane.sum);
    return within;
  };
  if (s == 1) {
    for (int64_t o = 0; o < call.outer; ++o) {
      AlternatingLane lane;
      for (int64_t lo = 0; lo < n;) {
        const int64_t hi = std::min<int64_t>(n, lo + kElementsPerPollTick);
        bool within = true;
        for (int64_t k = lo; k < hi; ++k) within &= take(lane, k, o * n + k);
        if (!within) return false;
        ticker.Done(hi - lo);
        lo = hi;
      }
    }
    return true;
  }
  constexpr int64_t kLanes = 64;
  std::array<AlternatingLane, kLanes> lanes;
  for (int64_t o = 0; o < call.outer; ++o)
    for (int64_t t0 = 0; t0 < s; t0 += kLanes) {
      const int64_t width = std::min(kLanes, s - t0);
      std::fill_n(lanes.begin(), width, AlternatingLane{});
      for (int64_t k = 0; k < n; ++k) {
        bool within = true;
        for (int64_t u = 0; u < width; ++u) {
          AlternatingLane lane = lanes[size_t(u)];
          within &= take(lane, k, (o * n + k) * s + t0 + u);
          lanes[size_t(u)] = lane;
        }
        if (!within) return false;
        ticker.Done(width);
      }
    }
  return true;
}

// Whether the sum of the magnitudes of all the elements, which bounds every
// step of every prefix, is at most `high`: then no step needs watching.
template <typename Element>
bool MagnitudesWithin(Workspace& ws, const ScanCall& call, Element at, int64_t high) {
  AttentionTicker ticker(ws);
  const int64_t count = call.outer * call.length * call.stride;
  int64_t total = 0;
  for (int64_t lo = 0; lo < count;) {
    const int64_t hi = std::min<int64_t>(count, lo + kElementsPerPollTick);
    for (int64_t i = lo; i < hi; ++i) total += std::abs(int64_t(at(i)));
    if (total > high) return false;
    ticker.Done(hi - lo);
    lo = hi;
  }
  return true;
}

// Integer results: every step within 32 bits, else the overflow answer, as
// the reduction of each prefix in integers would give.
template <typename Element>
int IntegerAlternatingScan(Workspace& ws, const ScanCall& call, Element at) {
  uint8_t* const out = call.result;
  auto store = [out](int64_t i, int64_t v) { StoreInt(out + 4 * i, int32_t(v)); };
  const bool fits = MagnitudesWithin(ws, call, at, INT32_MAX)
                        ? AlternatingSums<false>(ws, call, at, 0, 0, store)
                        : AlternatingSums<true>(ws, call, at, INT32_MIN, INT32_MAX, store);
  return fits ? 0 : intk::kOverflow;
}

// Float results (the retry after an integer overflow): while every step
// stays within 2^53 each one is exact in doubles, as the reductions' steps
// would be; otherwise their roundings are left to them, with nothing written.
template <typename Element>
int FloatAlternatingScan(Workspace& ws, const ScanCall& call, Element at) {
  constexpr int64_t kExact = int64_t(1) << 53;
  if (!MagnitudesWithin(ws, call, at, kExact) &&
      !AlternatingSums<true>(ws, call, at, -kExact, kExact, [](int64_t, int64_t) {}))
    return typedloop::kNotHandled;
  uint8_t* const out = call.result;
  AlternatingSums<false>(ws, call, at, 0, 0,
                         [out](int64_t i, int64_t v) { StoreDouble(out + 8 * i, double(v)); });
  return 0;
}

bool IsMinus(uint32_t symbolTimesFour) { return ((symbolTimesFour / 4) & 0x7F) == scalarsym::kMinus; }

template <typename Element>
int ScanIntegers(Workspace& ws, const ScanCall& call, Element at) {
  if (IsMinus(call.symbolTimesFour)) return IntegerAlternatingScan(ws, call, at);
  if (!Associative(call.symbolTimesFour)) return typedloop::kNotHandled;
  return WithIntegerRule(call.symbolTimesFour / 4, [&](auto rule) {
    return RunVectors<int32_t>(ws, call, at,
                               [&](int32_t& acc, int32_t x) { return rule(&acc, x) == intk::kDone; });
  });
}

template <typename Element>
int ScanDoubles(Workspace& ws, const ScanCall& call, Element at) {
  if (!Associative(call.symbolTimesFour)) return typedloop::kNotHandled;
  return WithDoubleRule(ws, call.symbolTimesFour / 4, [&](auto rule) {
    return RunVectors<double>(ws, call, at, [&](double& acc, double x) {
      acc = CheckedDoubleResult(ws, rule(acc, x));
      return true;
    });
  });
}

// The boolean scans.  Each object scans one vector 32 positions at a time
// (Word: the word's positions, first in bit 31, `take` of them counted) or
// 32 vectors side by side a row at a time (Row: the next element of each),
// never both; `state` carries what one word or row leaves for the next.
struct OrScan {
  uint32_t state = 0;  // the last result
  uint32_t Word(uint32_t w, int take) {
    const uint32_t r = state ? 0xFFFFFFFFu : (w == 0 ? 0 : 0xFFFFFFFFu >> std::countl_zero(w));
    state = (r >> (32 - take)) & 1;
    return r;
  }
  uint32_t Row(uint32_t x) { return state |= x; }
};
struct AndScan {
  uint32_t state = 0xFFFFFFFFu;  // the last result
  uint32_t Word(uint32_t w, int take) {
    const int ones = std::countl_zero(uint32_t(~w));
    const uint32_t r = state == 0 ? 0 : (ones >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> ones));
    state = (r >> (32 - take)) & 1;
    return r;
  }
  uint32_t Row(uint32_t x) { return state &= x; }
};
inline uint32_t PrefixParity(uint32_t w) {
  w ^= w >> 1;
  w ^= w >> 2;
  w ^= w >> 4;
  w ^= w >> 8;
  w ^= w >> 16;
  return w;
}
struct NotEqualScan {
  uint32_t state = 0;  // the last result
  uint32_t Word(uint32_t w, int take) {
    const uint32_t r = PrefixParity(w) ^ (state ? 0xFFFFFFFFu : 0);
    state = (r >> (32 - take)) & 1;
    return r;
  }
  uint32_t Row(uint32_t x) { return state ^= x; }
};
// r_k = r_(k-1) = x_k = r_(k-1) ≠ x_k ≠ 1: a parity with a 1 more at every
// other position.
struct EqualScan {
  uint32_t state = 0xFFFFFFFFu;  // the last result
  uint32_t Word(uint32_t w, int take) {
    const uint32_t r = PrefixParity(w) ^ 0xAAAAAAAAu ^ (state ? 0xFFFFFFFFu : 0);
    state = (r >> (32 - take)) & 1;
    return r;
  }
  uint32_t Row(uint32_t x) { return state = ~(state ^ x); }
};
// Only the first 1 of a vector survives.
struct LessScan {
  uint32_t state = 0;  // whether a 1 was seen
  uint32_t Word(uint32_t w, int take) {
    w = KeepFirstBits(w, take);
    const uint32_t r = (state || w == 0) ? 0 : 0x80000000u >> std::countl_zero(w);
    state |= w != 0;
    return r;
  }
  uint32_t Row(uint32_t x) {
    const uint32_t r = x & ~state;
    state |= x;
    return r;
  }
};

// Any other function of two bits (Op, a boolop formula).  With g_j(v) for
// x_j f v, prefix k reduced right to left is g_0(g_1(… g_(k−1)(x_k))), and
// each g_j, like any composition of them, is one of the four functions of
// one bit: v∧keep ≠ flip.  The composition of the g's so far is carried as
// that pair, 32 lanes to a word, one bit after another along a vector.
template <typename Op>
struct ComposedScan {
  static constexpr uint32_t kAll = 0xFFFFFFFFu;
  static constexpr uint32_t kFlipAfter0 = Op::Apply(0, 0);
  static constexpr uint32_t kKeepAfter0 = Op::Apply(0, 0) ^ Op::Apply(0, kAll);
  static constexpr uint32_t kFlipAfter1 = Op::Apply(kAll, 0);
  static constexpr uint32_t kKeepAfter1 = Op::Apply(kAll, 0) ^ Op::Apply(kAll, kAll);
  uint32_t keep = kAll, flip = 0;  // the identity

  uint32_t Row(uint32_t x) {
    const uint32_t r = (x & keep) ^ flip;
    // F∘g (v) = v∧keep∧keep_g ≠ (flip_g∧keep ≠ flip)
    flip ^= ((x & kFlipAfter1) | (~x & kFlipAfter0)) & keep;
    keep &= (x & kKeepAfter1) | (~x & kKeepAfter0);
    return r;
  }
  uint32_t Word(uint32_t w, int take) {
    uint32_t r = 0;
    for (int b = 31; b >= 32 - take; --b) r |= (Row(((w >> b) & 1) ? kAll : 0) & 1u) << b;
    return r;
  }
};

template <typename Scan>
void ScanBits(Workspace& ws, const ScanCall& call) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  const uint8_t* in = call.argument;
  if (s == 1) {
    BitWriter out(call.result);
    for (int64_t o = 0; o < call.outer; ++o) {
      Scan scan;
      // Slices of a tick's worth of bits, each a whole number of words.
      ForEachTickedSlice(ticker, uint64_t(n), [&](uint64_t lo, uint64_t hi) {
        for (int64_t i = int64_t(lo); i < int64_t(hi); i += 32) {
          const int take = int(std::min<int64_t>(32, n - i));
          const uint32_t w = LoadBitsAt(in, uint64_t(o * n + i), take);
          out.PutBits(KeepFirstBits(scan.Word(w, take), take), take);
        }
      });
    }
    out.Finish();
    return;
  }
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    for (int64_t t = 0; t < s; t += 32) {
      const int take = int(std::min<int64_t>(32, s - t));
      Scan lanes;
      for (int64_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t(block + i * s + t);
        StoreBitsAt(call.result, at, lanes.Row(LoadBitsAt(in, at, take)), take);
        ticker.Done(take);
      }
    }
  }
  ClearBitsAfterLast(call.result, call.outer * n * s);
}

}  // namespace

int ScanIntegerLoop(Workspace& ws, const ScanCall& call) {
  return ScanIntegers(ws, call, IntegerAt{call.argument});
}

int ScanBooleanToIntegerLoop(Workspace& ws, const ScanCall& call) {
  return ScanIntegers(ws, call, BitAt{call.argument});
}

int ScanIntegerToFloatLoop(Workspace& ws, const ScanCall& call) {
  if (IsMinus(call.symbolTimesFour)) return FloatAlternatingScan(ws, call, IntegerAt{call.argument});
  return ScanDoubles(ws, call, AsDouble<IntegerAt>{IntegerAt{call.argument}});
}

int ScanFloatLoop(Workspace& ws, const ScanCall& call) {
  return ScanDoubles(ws, call, DoubleAt{call.argument});
}

int ScanBooleanToFloatLoop(Workspace& ws, const ScanCall& call) {
  if (IsMinus(call.symbolTimesFour)) return FloatAlternatingScan(ws, call, BitAt{call.argument});
  return ScanDoubles(ws, call, AsDouble<BitAt>{BitAt{call.argument}});
}

int ScanBooleanLogicLoop(Workspace& ws, const ScanCall& call) {
  switch ((call.symbolTimesFour / 4) & 0x7F) {
    case scalarsym::kOr: ScanBits<OrScan>(ws, call); return 0;
    case scalarsym::kAnd: ScanBits<AndScan>(ws, call); return 0;
    case scalarsym::kNotEqual: ScanBits<NotEqualScan>(ws, call); return 0;
    case scalarsym::kEqual: ScanBits<EqualScan>(ws, call); return 0;
    case scalarsym::kLess: ScanBits<LessScan>(ws, call); return 0;
    case scalarsym::kLessEqual: ScanBits<ComposedScan<boolop::LessEqual>>(ws, call); return 0;
    case scalarsym::kGreaterEqual: ScanBits<ComposedScan<boolop::GreaterEqual>>(ws, call); return 0;
    case scalarsym::kGreater: ScanBits<ComposedScan<boolop::Greater>>(ws, call); return 0;
    case scalarsym::kNand: ScanBits<ComposedScan<boolop::Nand>>(ws, call); return 0;
    case scalarsym::kNor: ScanBits<ComposedScan<boolop::Nor>>(ws, call); return 0;
    default: return typedloop::kNotHandled;
  }
}

ScanLoop ScanLoopFor(uint8_t argumentType, uint8_t resultType) {
  switch (argumentType * 16 + resultType) {
    case etype::kBoolean * 16 + etype::kBoolean: return ScanBooleanLogicLoop;
    case etype::kBoolean * 16 + etype::kInteger: return ScanBooleanToIntegerLoop;
    case etype::kBoolean * 16 + etype::kFloat: return ScanBooleanToFloatLoop;
    case etype::kInteger * 16 + etype::kInteger: return ScanIntegerLoop;
    case etype::kInteger * 16 + etype::kFloat: return ScanIntegerToFloatLoop;
    case etype::kFloat * 16 + etype::kFloat: return ScanFloatLoop;
    default: return nullptr;
  }
}

}  // namespace zelk
