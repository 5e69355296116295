// The typed loops at work: dyadic + - × ⌈ ⌊ = < ∧ ∨ over boolean, integer and
// float vectors of 10^3 to 10^7 elements, ≠ and monadic ~ over booleans,
// monadic - | ⌊ over each type and roll over 10^6 elements, each through its
// driver as the dispatch runs it.  Beside them, plain C++ loops doing the
// same work on the same data (the overflow test for integers, the result
// checks for doubles, the tolerance for float comparisons, one word
// operation per 32 booleans) mark the floor of what is possible.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

using test::PropertyOf;

using namespace scalarsym;

bool IsLogical(uint8_t symbol) { return symbol == kOr || symbol == kAnd; }

// The value of element i of argument `seed`: 0 and 1 for the logical
// functions, else small numbers that never overflow.
double Sample(int64_t i, int seed, bool logical) {
  const int64_t k = (i * seed + i / 7) % 1000;
  return logical ? double(k % 2) : double(k + 1);
}

// A workspace holding two arguments of n elements.
struct BenchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t leftHolder = 0, rightHolder = 0;

  BenchTask(uint8_t type, int64_t n, bool logical) {
    const uint64_t bytes = uint64_t(ElementDataBytes(type, uint64_t(n)));
    ws = std::make_unique<Workspace>(size_t(4 * bytes + 8 * uint64_t(n) + (8u << 20)),
                                     InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    leftHolder = Push(type, n, 1, logical);
    rightHolder = Push(type, n, 3, logical);
  }

  uint32_t Push(uint8_t type, int64_t n, int seed, bool logical) {
    const uint32_t shape = AllocateArray(*ws, n, 4, type);
    ws->setU32(shape, uint32_t(n));
    uint8_t* data = ws->at(shape + 4, int64_t(ElementDataBytes(type, uint64_t(n))));
    std::memset(data, 0, size_t(ElementDataBytes(type, uint64_t(n))));
    for (int64_t i = 0; i < n; ++i) {
      const double v = Sample(i, seed, logical);
      switch (type) {
        case etype::kBoolean:
          if (int64_t(v) % 2) data[4 * (i / 32) + 3 - (i % 32) / 8] |= uint8_t(0x80 >> (i % 8));
          break;
        case etype::kInteger: {
          const int32_t x = int32_t(v);
          std::memcpy(data + 4 * i, &x, 4);
          break;
        }
        default: {
          const double x = logical ? v : v / 8;
          std::memcpy(data + 8 * i, &x, 8);
          break;
        }
      }
    }
    return ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  // Allocates the result, runs the driver with the float retry, releases it.
  template <typename Driver>
  void Run(uint8_t leftType, Driver driver) {
    Workspace& w = *ws;
    for (;;) {
      const uint8_t type = ScalarResultTypeByRule(w.u32(hdr::kPropertyWord), leftType,
                                                  w.u8(hdr::kRightDescriptor + desc::kType));
      const uint32_t count = w.u32(hdr::kRightDescriptor + desc::kCount);
      const uint32_t shape = AllocateArray(w, count, 4, type);
      w.setU32(shape, count);
      const int status = driver();
      const StackEntry result = PopStackEntry(w);
      ReleaseObject(w, result.value);
      if (status == 0) return;
      w.setU32(hdr::kPropertyWord, w.u32(hdr::kPropertyWord) | prop::kFloatResult);
      SetUpArgumentDescriptor(w, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
      SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    }
  }

  void Dyadic(uint8_t symbol) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, PropertyOf(symbol));
    w.setU32(hdr::kSymbolCode, 4u * symbol);
    SetUpArgumentDescriptor(w, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    Run(w.u8(hdr::kLeftDescriptor + desc::kType), [&] { return ApplyScalarDyadic(w); });
  }

  void Monadic(uint8_t symbol) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, PropertyOf(symbol));
    w.setU32(hdr::kSymbolCode, 4u * symbol);
    w.setU8(hdr::kLeftDescriptor + desc::kType, 0);
    SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    Run(0, [&] { return ApplyScalarMonadic(w); });
  }
};

void RunDyadic(benchmark::State& state, uint8_t type, uint8_t symbol) {
  const int64_t n = state.range(0);
  BenchTask task(type, n, IsLogical(symbol));
  for (auto _ : state) task.Dyadic(symbol);
  state.SetItemsProcessed(state.iterations() * n);
}

void RunMonadic(benchmark::State& state, uint8_t type, uint8_t symbol) {
  const int64_t n = state.range(0);
  BenchTask task(type, n, false);
  for (auto _ : state) task.Monadic(symbol);
  state.SetItemsProcessed(state.iterations() * n);
}

#define ZELK_TYPED_DYADIC(name, type, symbol)                                     \
  void name(benchmark::State& state) { RunDyadic(state, type, symbol); }         \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond)

#define ZELK_TYPED_MONADIC(name, type, symbol)                                    \
  void name(benchmark::State& state) { RunMonadic(state, type, symbol); }        \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond)

ZELK_TYPED_DYADIC(TypedBooleanPlus, etype::kBoolean, kPlus);
ZELK_TYPED_DYADIC(TypedBooleanMinus, etype::kBoolean, kMinus);
ZELK_TYPED_DYADIC(TypedBooleanTimes, etype::kBoolean, kTimes);
ZELK_TYPED_DYADIC(TypedBooleanMaximum, etype::kBoolean, kCeiling);
ZELK_TYPED_DYADIC(TypedBooleanMinimum, etype::kBoolean, kFloor);
ZELK_TYPED_DYADIC(TypedBooleanEqual, etype::kBoolean, kEqual);
ZELK_TYPED_DYADIC(TypedBooleanLess, etype::kBoolean, kLess);
ZELK_TYPED_DYADIC(TypedBooleanAnd, etype::kBoolean, kAnd);
ZELK_TYPED_DYADIC(TypedBooleanOr, etype::kBoolean, kOr);
ZELK_TYPED_DYADIC(TypedBooleanNotEqual, etype::kBoolean, kNotEqual);
ZELK_TYPED_DYADIC(TypedIntegerPlus, etype::kInteger, kPlus);
ZELK_TYPED_DYADIC(TypedIntegerMinus, etype::kInteger, kMinus);
ZELK_TYPED_DYADIC(TypedIntegerTimes, etype::kInteger, kTimes);
ZELK_TYPED_DYADIC(TypedIntegerMaximum, etype::kInteger, kCeiling);
ZELK_TYPED_DYADIC(TypedIntegerMinimum, etype::kInteger, kFloor);
ZELK_TYPED_DYADIC(TypedIntegerEqual, etype::kInteger, kEqual);
ZELK_TYPED_DYADIC(TypedIntegerLess, etype::kInteger, kLess);
ZELK_TYPED_DYADIC(TypedIntegerAnd, etype::kInteger, kAnd);
ZELK_TYPED_DYADIC(TypedIntegerOr, etype::kInteger, kOr);
ZELK_TYPED_DYADIC(TypedFloatPlus, etype::kFloat, kPlus);
ZELK_TYPED_DYADIC(TypedFloatMinus, etype::kFloat, kMinus);
ZELK_TYPED_DYADIC(TypedFloatTimes, etype::kFloat, kTimes);
ZELK_TYPED_DYADIC(TypedFloatMaximum, etype::kFloat, kCeiling);
ZELK_TYPED_DYADIC(TypedFloatMinimum, etype::kFloat, kFloor);
ZELK_TYPED_DYADIC(TypedFloatEqual, etype::kFloat, kEqual);
ZELK_TYPED_DYADIC(TypedFloatLess, etype::kFloat, kLess);
ZELK_TYPED_DYADIC(TypedFloatAnd, etype::kFloat, kAnd);
ZELK_TYPED_DYADIC(TypedFloatOr, etype::kFloat, kOr);

ZELK_TYPED_MONADIC(TypedBooleanNegate, etype::kBoolean, kMinus);
ZELK_TYPED_MONADIC(TypedBooleanMagnitude, etype::kBoolean, kResidue);
ZELK_TYPED_MONADIC(TypedBooleanFloor, etype::kBoolean, kFloor);
ZELK_TYPED_MONADIC(TypedBooleanNot, etype::kBoolean, kNot);
ZELK_TYPED_MONADIC(TypedIntegerNegate, etype::kInteger, kMinus);
ZELK_TYPED_MONADIC(TypedIntegerMagnitude, etype::kInteger, kResidue);
ZELK_TYPED_MONADIC(TypedIntegerFloor, etype::kInteger, kFloor);
ZELK_TYPED_MONADIC(TypedFloatNegate, etype::kFloat, kMinus);
ZELK_TYPED_MONADIC(TypedFloatMagnitude, etype::kFloat, kResidue);
ZELK_TYPED_MONADIC(TypedFloatFloor, etype::kFloat, kFloor);

void TypedRoll(benchmark::State& state) { RunMonadic(state, etype::kInteger, kRoll); }
BENCHMARK(TypedRoll)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// --- the floor: plain loops over host vectors ------------------------------------

template <typename T>
std::vector<T> Samples(int64_t n, int seed, bool logical, double scale = 1) {
  std::vector<T> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[size_t(i)] = T(Sample(i, seed, logical) / scale);
  return v;
}

std::vector<uint32_t> Words(int64_t n, int seed) {
  std::vector<uint32_t> w(static_cast<size_t>((n + 31) / 32), 0);
  for (int64_t i = 0; i < n; ++i)
    if (int64_t(Sample(i, seed, true))) w[size_t(i / 32)] |= 0x80000000u >> (i % 32);
  return w;
}

void PlainIntegerPlus(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 1, false), b = Samples<int32_t>(n, 3, false);
  std::vector<int32_t> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i)
      if (__builtin_add_overflow(a[i], b[i], &r[i])) break;
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainIntegerPlus)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainIntegerTimes(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 1, false), b = Samples<int32_t>(n, 3, false);
  std::vector<int32_t> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i)
      if (__builtin_mul_overflow(a[i], b[i], &r[i])) break;
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainIntegerTimes)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainIntegerMaximum(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 1, false), b = Samples<int32_t>(n, 3, false);
  std::vector<int32_t> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] > b[i] ? a[i] : b[i];
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainIntegerMaximum)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainIntegerEqual(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 1, false), b = Samples<int32_t>(n, 3, false);
  std::vector<uint32_t> r(size_t((n + 31) / 32));
  for (auto _ : state) {
    for (int64_t w = 0; w * 32 < n; ++w) {
      uint32_t word = 0;
      for (int64_t i = w * 32; i < n && i < w * 32 + 32; ++i) word = word << 1 | (a[size_t(i)] == b[size_t(i)]);
      r[size_t(w)] = word;
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainIntegerEqual)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainIntegerNegate(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 3, false);
  std::vector<int32_t> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == INT32_MIN) break;
      r[i] = -a[i];
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainIntegerNegate)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainFloatPlus(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<double>(n, 1, false, 8), b = Samples<double>(n, 3, false, 8);
  std::vector<double> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) {
      const double z = a[i] + b[i];
      if (!std::isfinite(z)) break;
      r[i] = z + 0.0;
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainFloatPlus)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainFloatTimes(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<double>(n, 1, false, 8), b = Samples<double>(n, 3, false, 8);
  std::vector<double> r(a.size());
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) {
      const double z = a[i] * b[i];
      if (!std::isfinite(z)) break;
      r[i] = z + 0.0;
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainFloatTimes)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainFloatEqual(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<double>(n, 1, false, 8), b = Samples<double>(n, 3, false, 8);
  std::vector<uint32_t> r(size_t((n + 31) / 32));
  const double ct = 1E-13;
  for (auto _ : state) {
    for (int64_t w = 0; w * 32 < n; ++w) {
      uint32_t word = 0;
      for (int64_t i = w * 32; i < n && i < w * 32 + 32; ++i) {
        const double x = a[size_t(i)], y = b[size_t(i)];
        const bool equal = x == y || std::fmax(std::fabs(x), std::fabs(y)) * ct >= std::fabs(y - x);
        word = word << 1 | uint32_t(equal);
      }
      r[size_t(w)] = word;
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainFloatEqual)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

void PlainFloatFloor(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<double>(n, 3, false, 8);
  std::vector<int32_t> r(a.size());
  const double ct = 1E-13;
  for (auto _ : state) {
    // The tolerant floor: the integer above when x lies within the tolerance
    // of it, then the test that the result fits an integer.
    for (size_t i = 0; i < a.size(); ++i) {
      const double x = a[i], c = std::ceil(x);
      double f = c - 1.0;
      if (x == c || (std::fabs(c) * ct > c - x && c - x < 0.1)) f = c;
      if (!(f >= -2147483648.0 && f <= 2147483647.0)) break;
      r[i] = int32_t(f);
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainFloatFloor)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);

// The plain word loops over packed booleans that the boolean typed loops
// are measured against: one word operation per 32 elements.
template <typename Op>
void PlainBooleanWords(benchmark::State& state, Op op) {
  const int64_t n = state.range(0);
  const auto a = Words(n, 1), b = Words(n, 3);
  std::vector<uint32_t> r(a.size());
  for (auto _ : state) {
    for (size_t w = 0; w < a.size(); ++w) r[w] = op(a[w], b[w]);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#define ZELK_PLAIN_BOOLEAN(name, expression)                                         \
  void name(benchmark::State& state) {                                              \
    PlainBooleanWords(state, [](uint32_t a, uint32_t b) { return expression; });    \
  }                                                                                 \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond)

ZELK_PLAIN_BOOLEAN(PlainBooleanAnd, a & b);
ZELK_PLAIN_BOOLEAN(PlainBooleanOr, a | b);
ZELK_PLAIN_BOOLEAN(PlainBooleanNotEqual, a ^ b);
ZELK_PLAIN_BOOLEAN(PlainBooleanNot, (void(b), ~a));

void PlainRoll(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto a = Samples<int32_t>(n, 3, false);
  std::vector<int32_t> r(a.size());
  uint64_t seed = 16807;
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) {
      seed = 16807 * seed % 2147483647;
      r[i] = 1 + int32_t((uint64_t(2 * uint32_t(a[i])) * seed) >> 32);
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(PlainRoll)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk
