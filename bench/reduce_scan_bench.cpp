// Reduce and scan at work: +/ and ⌈/ of 10^7 integers, +/ of 10^7 booleans,
// +\ and −\ of 10^7 integers and ≤\ of 10^7 booleans, each as the operator
// runs it once its operand is known (result allocated, typed loop, result
// released).  Beside them, plain C++ loops doing the same work on the same
// data: the right-to-left sum with the overflow test and the unchecked sum
// in 64 bits, the maximum, the
// population count a word at a time, the running sum and the running
// alternating sum with the overflow test stored element by element, and the
// chain of ≤ carried bit by bit.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

using test::PropertyOf;
using namespace scalarsym;

constexpr int64_t kCount = 10000000;

// Small enough that no sum of 10^7 of them leaves the 32-bit range.
int32_t Sample(int64_t i) { return int32_t((i * 7 + i / 13) % 100); }

// A workspace holding one vector of kCount elements of the type.
struct BenchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t holder = 0;

  explicit BenchTask(uint8_t type) {
    ws = std::make_unique<Workspace>(size_t(10 * 4 * kCount + (8 << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    const uint32_t shape = AllocateArray(*ws, kCount, 4, type);
    ws->setU32(shape, uint32_t(kCount));
    const uint64_t bytes = ElementDataBytes(type, kCount);
    uint8_t* data = ws->at(shape + 4, int64_t(bytes));
    std::memset(data, 0, bytes);
    for (int64_t i = 0; i < kCount; ++i) {
      if (type == etype::kBoolean) {
        if (Sample(i) % 3 == 0) data[4 * (i / 32) + 3 - (i % 32) / 8] |= uint8_t(0x80 >> (i % 8));
      } else {
        const int32_t x = Sample(i);
        std::memcpy(data + 4 * i, &x, 4);
      }
    }
    holder = ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  // f/ or f\ along the only axis, the result released afterwards.
  void Run(uint8_t symbol, bool scan) {
    Workspace& w = *ws;
    SetUpArgumentDescriptor(w, argmask::kNone, hdr::kRightDescriptor, holder);
    w.setU32(hdr::kPropertyWord, (PropertyOf(symbol) & ~prop::kFirstAxis) | prop::kAsOperand);
    w.setU32(hdr::kSymbolCode, 4u * symbol);
    w.setU8(hdr::kOperandToken, uint8_t(2 * symbol + 1));
    w.setU8(hdr::kWindowMode, window::kNone);
    if (scan) {
      StartScan(w, 0);
    } else {
      uint32_t length;
      w.setU16(hdr::kAxisTimesFour, uint16_t(4 * AxisAndLength(w, 0, length)));
      w.setU32(hdr::kAxisLength, length);
      ReduceWithScalarFunction(w);
    }
    const StackEntry result = PopStackEntry(w);
    benchmark::DoNotOptimize(w.u32(result.value + obj::kShape));
    ReleaseObject(w, result.value);
  }
};

std::vector<int32_t> Integers() {
  std::vector<int32_t> v(kCount);
  for (int64_t i = 0; i < kCount; ++i) v[size_t(i)] = Sample(i);
  return v;
}

// The boolean argument's words: bit i (first bit highest) is 1 where the
// integer sample is a multiple of 3.
std::vector<uint32_t> Booleans() {
  std::vector<uint32_t> words(size_t((kCount + 31) / 32));
  for (int64_t i = 0; i < kCount; ++i)
    if (Sample(i) % 3 == 0) words[size_t(i / 32)] |= 0x80000000u >> (i % 32);
  return words;
}

void BM_ReduceSumIntegers(benchmark::State& state) {
  BenchTask task(etype::kInteger);
  for (auto _ : state) task.Run(kPlus, false);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReduceSumIntegers)->Unit(benchmark::kMillisecond);

void BM_PlainSumIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = Integers();
  for (auto _ : state) {
    int32_t acc = v.back();
    for (int64_t i = kCount - 2; i >= 0; --i)
      if (__builtin_add_overflow(v[size_t(i)], acc, &acc)) state.SkipWithError("overflow");
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainSumIntegers)->Unit(benchmark::kMillisecond);

// The plain 32-bit sum with nothing checked, summed in 64 bits (the loop a
// compiler vectorises): the fastest sum of these elements.
void BM_PlainWideSumIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = Integers();
  for (auto _ : state) {
    int64_t acc = 0;
    for (int64_t i = 0; i < kCount; ++i) acc += v[size_t(i)];
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainWideSumIntegers)->Unit(benchmark::kMillisecond);

void BM_ReduceMaximumIntegers(benchmark::State& state) {
  BenchTask task(etype::kInteger);
  for (auto _ : state) task.Run(kCeiling, false);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReduceMaximumIntegers)->Unit(benchmark::kMillisecond);

void BM_PlainMaximumIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = Integers();
  for (auto _ : state) {
    int32_t acc = v.back();
    for (int64_t i = kCount - 2; i >= 0; --i) acc = v[size_t(i)] > acc ? v[size_t(i)] : acc;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainMaximumIntegers)->Unit(benchmark::kMillisecond);

void BM_ReduceSumBooleans(benchmark::State& state) {
  BenchTask task(etype::kBoolean);
  for (auto _ : state) task.Run(kPlus, false);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReduceSumBooleans)->Unit(benchmark::kMicrosecond);

void BM_PlainPopulationCount(benchmark::State& state) {
  const std::vector<uint32_t> words = Booleans();
  for (auto _ : state) {
    uint64_t ones = 0;
    for (uint32_t w : words) ones += uint64_t(std::popcount(w));
    benchmark::DoNotOptimize(ones);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainPopulationCount)->Unit(benchmark::kMicrosecond);

void BM_ScanSumIntegers(benchmark::State& state) {
  BenchTask task(etype::kInteger);
  for (auto _ : state) task.Run(kPlus, true);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScanSumIntegers)->Unit(benchmark::kMillisecond);

void BM_PlainRunningSumIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = Integers();
  std::vector<int32_t> out(static_cast<size_t>(kCount));
  for (auto _ : state) {
    int32_t acc = v[0];
    out[0] = acc;
    for (int64_t i = 1; i < kCount; ++i) {
      if (__builtin_add_overflow(acc, v[size_t(i)], &acc)) state.SkipWithError("overflow");
      out[size_t(i)] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainRunningSumIntegers)->Unit(benchmark::kMillisecond);

void BM_ScanDifferenceIntegers(benchmark::State& state) {
  BenchTask task(etype::kInteger);
  for (auto _ : state) task.Run(kMinus, true);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScanDifferenceIntegers)->Unit(benchmark::kMillisecond);

// The alternating sum of every prefix, each tested against the 32-bit range.
void BM_PlainAlternatingSumIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = Integers();
  std::vector<int32_t> out(static_cast<size_t>(kCount));
  for (auto _ : state) {
    int64_t acc = 0;
    for (int64_t i = 0; i < kCount; ++i) {
      acc += i % 2 ? -int64_t(v[size_t(i)]) : int64_t(v[size_t(i)]);
      if (acc != int32_t(acc)) state.SkipWithError("overflow");
      out[size_t(i)] = int32_t(acc);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainAlternatingSumIntegers)->Unit(benchmark::kMillisecond);

void BM_ScanNotGreaterBooleans(benchmark::State& state) {
  BenchTask task(etype::kBoolean);
  for (auto _ : state) task.Run(kLessEqual, true);
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScanNotGreaterBooleans)->Unit(benchmark::kMillisecond);

// ≤\ bit by bit, carrying what the chain x_0 ≤ (x_1 ≤ (… ≤ v)) so far makes
// of v = 0 and of v = 1.
void BM_PlainComposedBits(benchmark::State& state) {
  const std::vector<uint32_t> words = Booleans();
  std::vector<uint32_t> out(words.size());
  for (auto _ : state) {
    bool to0 = false, to1 = true;  // the chain so far applied to 0 and to 1
    for (int64_t i = 0; i < kCount; ++i) {
      const bool x = (words[size_t(i / 32)] >> (31 - i % 32)) & 1;
      const bool r = x ? to1 : to0;
      if (r) out[size_t(i / 32)] |= 0x80000000u >> (i % 32);
      else out[size_t(i / 32)] &= ~(0x80000000u >> (i % 32));
      // v ↦ x ≤ v: to 1 when x is 0, v itself when x is 1.
      if (!x) to0 = to1;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainComposedBits)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
