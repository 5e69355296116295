// 10⊥ of a 9 × 10^6 matrix of digits and (9⍴10)⊤ of 10^6 integers, through
// the primitives as the dispatch calls them (arguments loaded, result
// allocated and filled, result released), each beside a plain C++ loop
// doing the same arithmetic with the same overflow checks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/structural/decode_encode.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

constexpr uint32_t kDigits = 9;
constexpr uint32_t kNumbers = 1000000;

std::vector<int32_t> RandomIntegers(size_t n, int32_t low, int32_t high) {
  std::mt19937 rng(28);
  std::uniform_int_distribution<int32_t> draw(low, high);
  std::vector<int32_t> v(n);
  for (int32_t& x : v) x = draw(rng);
  return v;
}

// A task whose workspace holds two integer arguments, ready to be applied.
struct ApplyTask {
  std::unique_ptr<Workspace> ws;
  uint32_t rightHolder = 0, leftHolder = 0, function = 0;
  uint8_t symbol;

  uint32_t Push(const std::vector<uint32_t>& shape, const std::vector<int32_t>& values) {
    const uint32_t at =
        AllocateArray(*ws, int64_t(values.size()), uint32_t(4 * shape.size()), etype::kInteger);
    for (size_t k = 0; k < shape.size(); ++k) ws->setU32(at + 4 * int64_t(k), shape[k]);
    std::memcpy(ws->at(at + 4 * int64_t(shape.size()), int64_t(4 * values.size())), values.data(),
                4 * values.size());
    return ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  ApplyTask(uint8_t symbolCode, std::vector<uint32_t> leftShape, const std::vector<int32_t>& left,
            std::vector<uint32_t> rightShape, const std::vector<int32_t>& right)
      : symbol(symbolCode) {
    ws = std::make_unique<Workspace>(size_t(256) << 20, InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    rightHolder = Push(rightShape, right);
    function = PushStackEntry(*ws, StackEntry{0, 0, 2u * symbol});
    leftHolder = Push(leftShape, left);
  }

  void Apply(PrimitiveHandler handler) {
    Workspace& w = *ws;
    SetUpArgumentDescriptor(w, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    handler(w, w.u32(leftHolder), w.u32(rightHolder), function, test::PropertyOf(symbol));
    const StackEntry result = PopStackEntry(w);
    benchmark::DoNotOptimize(w.u32(result.value + obj::kSize));
    ReleaseObject(w, result.value);
  }
};

void Decode10(benchmark::State& state) {
  const std::vector<int32_t> digits = RandomIntegers(size_t(kDigits) * kNumbers, 0, 9);
  ApplyTask task(66, {}, {10}, {kDigits, kNumbers}, digits);
  for (auto _ : state) task.Apply(Decode);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(Decode10)->Unit(benchmark::kMillisecond);

// The same evaluation column by column, checking each step for 32 bits,
// the radix read from memory as the primitive reads it.
void PlainDecodeLoop(benchmark::State& state) {
  const std::vector<int32_t> digits = RandomIntegers(size_t(kDigits) * kNumbers, 0, 9);
  std::vector<int32_t> radix(1, 10);
  benchmark::DoNotOptimize(radix.data());
  std::vector<int32_t> out(kNumbers);
  for (auto _ : state) {
    for (uint32_t j = 0; j < kNumbers; ++j) {
      int64_t y = digits[j];
      for (uint32_t k = 1; k < kDigits; ++k) {
        y = y * radix[0];
        if (y > INT32_MAX || y < INT32_MIN) std::abort();
        y += digits[size_t(k) * kNumbers + j];
        if (y > INT32_MAX || y < INT32_MIN) std::abort();
      }
      out[j] = int32_t(y);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(PlainDecodeLoop)->Unit(benchmark::kMillisecond);

void Encode10(benchmark::State& state) {
  const std::vector<int32_t> numbers = RandomIntegers(kNumbers, -999999999, 999999999);
  ApplyTask task(78, {kDigits}, std::vector<int32_t>(kDigits, 10), {kNumbers}, numbers);
  for (auto _ : state) task.Apply(Encode);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(Encode10)->Unit(benchmark::kMillisecond);

// Digits from the last by floor residue and exact division, the radices
// read from memory as the primitive reads them.
void PlainEncodeLoop(benchmark::State& state) {
  const std::vector<int32_t> numbers = RandomIntegers(kNumbers, -999999999, 999999999);
  std::vector<int32_t> radices(kDigits, 10);
  benchmark::DoNotOptimize(radices.data());
  std::vector<int32_t> out(size_t(kDigits) * kNumbers);
  for (auto _ : state) {
    for (uint32_t x = 0; x < kNumbers; ++x) {
      int64_t v = numbers[x];
      for (uint32_t k = kDigits; k-- > 0;) {
        const int64_t radix = radices[k];
        int64_t digit = v % radix;
        if (digit != 0 && (digit < 0) != (radix < 0)) digit += radix;
        out[size_t(k) * kNumbers + x] = int32_t(digit);
        v = (v - digit) / radix;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kNumbers);
}
BENCHMARK(PlainEncodeLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
