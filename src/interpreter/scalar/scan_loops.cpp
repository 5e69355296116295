// The typed scan loops: running integers with overflow detection, running
// doubles by the scalar functions' double rules, and packed booleans 32
// positions at a time.
#include "interpreter/scalar/scan_loops.h"

#include <algorithm>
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
  auto load = [out](int64_t i) -> Value {
    if constexpr (std::is_same_v<Value, double>) return LoadDouble(out + kSize * i);
    else return LoadInt(out + kSize * i);
  };
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    if (s == 1) {
      Value acc = at(block);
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
    for (int64_t t = 0; t < s; ++t) store(block + t, at(block + t));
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

template <typename Element>
int ScanIntegers(Workspace& ws, const ScanCall& call, Element at) {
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

// The boolean scans on 32 positions of one vector at a time.  The state
// carried from one word to the next is the last result bit (for < whether
// a 1 was seen).  Each takes the word (first position in bit 31) and answers
// the results; `state` is updated for the `take` positions.
struct OrScan {
  static constexpr uint32_t kStart = 0;
  static uint32_t Run(uint32_t w, uint32_t& state, int take) {
    uint32_t r = state ? 0xFFFFFFFFu : (w == 0 ? 0 : 0xFFFFFFFFu >> std::countl_zero(w));
    state = (r >> (32 - take)) & 1;
    return r;
  }
};
struct AndScan {
  static constexpr uint32_t kStart = 1;
  static uint32_t Run(uint32_t w, uint32_t& state, int take) {
    const int ones = std::countl_zero(uint32_t(~w));
    uint32_t r = state == 0 ? 0 : (ones >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> ones));
    state = (r >> (32 - take)) & 1;
    return r;
  }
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
  static constexpr uint32_t kStart = 0;
  static uint32_t Run(uint32_t w, uint32_t& state, int take) {
    const uint32_t r = PrefixParity(w) ^ (state ? 0xFFFFFFFFu : 0);
    state = (r >> (32 - take)) & 1;
    return r;
  }
};
// r_k = r_(k-1) = x_k = r_(k-1) ≠ x_k ≠ 1: a parity with a 1 more at every
// other position.
struct EqualScan {
  static constexpr uint32_t kStart = 1;
  static uint32_t Run(uint32_t w, uint32_t& state, int take) {
    const uint32_t r = PrefixParity(w) ^ 0xAAAAAAAAu ^ (state ? 0xFFFFFFFFu : 0);
    state = (r >> (32 - take)) & 1;
    return r;
  }
};
struct LessScan {
  static constexpr uint32_t kStart = 0;
  static uint32_t Run(uint32_t w, uint32_t& seen, int take) {
    w = KeepFirstBits(w, take);
    const uint32_t r = (seen || w == 0) ? 0 : 0x80000000u >> std::countl_zero(w);
    seen |= w != 0;
    return r;
  }
};

// The same functions on whole rows: 32 lanes, each its own vector.
template <typename Scan>
uint32_t NextRow(uint32_t previous, uint32_t x, uint32_t& seen) {
  if constexpr (std::is_same_v<Scan, OrScan>) return previous | x;
  else if constexpr (std::is_same_v<Scan, AndScan>) return previous & x;
  else if constexpr (std::is_same_v<Scan, NotEqualScan>) return previous ^ x;
  else if constexpr (std::is_same_v<Scan, EqualScan>) return ~(previous ^ x);
  else {
    const uint32_t r = x & ~seen;
    seen |= x;
    return r;
  }
}

template <typename Scan>
void ScanBits(Workspace& ws, const ScanCall& call) {
  AttentionTicker ticker(ws);
  const int64_t n = call.length, s = call.stride;
  const uint8_t* in = call.argument;
  if (s == 1) {
    BitWriter out(call.result);
    for (int64_t o = 0; o < call.outer; ++o) {
      uint32_t state = Scan::kStart;
      for (int64_t i = 0; i < n; i += 32) {
        const int take = int(std::min<int64_t>(32, n - i));
        const uint32_t w = LoadBitsAt(in, uint64_t(o * n + i), take);
        out.PutBits(KeepFirstBits(Scan::Run(w, state, take), take), take);
      }
      ticker.Done(n);
    }
    out.Finish();
    return;
  }
  for (int64_t o = 0; o < call.outer; ++o) {
    const int64_t block = o * n * s;
    for (int64_t t = 0; t < s; t += 32) {
      const int take = int(std::min<int64_t>(32, s - t));
      uint32_t r = LoadBitsAt(in, uint64_t(block + t), take);
      uint32_t seen = r;
      StoreBitsAt(call.result, uint64_t(block + t), r, take);
      for (int64_t i = 1; i < n; ++i) {
        const uint64_t at = uint64_t(block + i * s + t);
        r = NextRow<Scan>(r, LoadBitsAt(in, at, take), seen);
        StoreBitsAt(call.result, at, r, take);
      }
      ticker.Done(n * take);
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
  return ScanDoubles(ws, call, AsDouble<IntegerAt>{IntegerAt{call.argument}});
}

int ScanFloatLoop(Workspace& ws, const ScanCall& call) {
  return ScanDoubles(ws, call, DoubleAt{call.argument});
}

int ScanBooleanToFloatLoop(Workspace& ws, const ScanCall& call) {
  return ScanDoubles(ws, call, AsDouble<BitAt>{BitAt{call.argument}});
}

int ScanBooleanLogicLoop(Workspace& ws, const ScanCall& call) {
  switch ((call.symbolTimesFour / 4) & 0x7F) {
    case scalarsym::kOr: ScanBits<OrScan>(ws, call); return 0;
    case scalarsym::kAnd: ScanBits<AndScan>(ws, call); return 0;
    case scalarsym::kNotEqual: ScanBits<NotEqualScan>(ws, call); return 0;
    case scalarsym::kEqual: ScanBits<EqualScan>(ws, call); return 0;
    case scalarsym::kLess: ScanBits<LessScan>(ws, call); return 0;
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
