// Catenate of two integer vectors beside memcpy of the same bytes, and
// boolean compress of an integer vector beside a plain branch-free loop over
// the same packed bits, at 10^7 elements; each primitive runs as the
// dispatch runs it: descriptors loaded, handler called, result released.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/structural/catenate.h"
#include "interpreter/structural/replicate.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

constexpr int64_t kElements = 10000000;
constexpr uint8_t kComma = 44, kSlash = 47;

// A task whose workspace holds a left and a right argument and room for a
// result.
struct BenchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t leftSlot = 0, rightSlot = 0, functionSlot = 0;

  BenchTask(uint8_t leftType, uint8_t rightType, int64_t n, uint8_t functionCode) {
    const uint64_t bytes = ElementDataBytes(leftType, uint64_t(n)) +
                           2 * ElementDataBytes(rightType, uint64_t(n)) + ElementDataBytes(7, uint64_t(n));
    ws = std::make_unique<Workspace>(size_t(bytes + (16u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    rightSlot = Push(rightType, n, 7);
    functionSlot = PushStackEntry(*ws, StackEntry{syn::kPrimitive, 0, uint32_t(2 * functionCode + 1)});
    leftSlot = Push(leftType, n, 3);
  }

  uint32_t Push(uint8_t type, int64_t n, uint32_t seed) {
    std::mt19937 random(seed);
    const uint32_t shape = AllocateArray(*ws, n, 4, type);
    ws->setU32(shape, uint32_t(n));
    uint8_t* data = ws->at(shape + 4, int64_t(ElementDataBytes(type, uint64_t(n))));
    if (type == etype::kBoolean) {
      // Half the bits set, at random.
      for (int64_t w = 0; w < (n + 31) / 32; ++w) {
        const uint32_t word = uint32_t(random());
        std::memcpy(data + 4 * w, &word, 4);
      }
    } else {
      for (int64_t i = 0; i < n; ++i) {
        const int32_t v = int32_t(random() % 1000);
        std::memcpy(data + 4 * i, &v, 4);
      }
    }
    return ws->u32(hdr::kStackPointer);
  }

  void Apply(PrimitiveHandler run, uint32_t property) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, property);
    LoadArgument(w, prop::kNumericLeft | prop::kNumericRight, hdr::kLeftDescriptor, leftSlot);
    LoadArgument(w, prop::kNumericRight, hdr::kRightDescriptor, rightSlot);
    run(w, w.u32(leftSlot + entry::kValue), w.u32(rightSlot + entry::kValue), functionSlot, property);
    const StackEntry result = PopStackEntry(w);
    ReleaseObject(w, result.value);
  }
};

void CatenateTwoIntegerVectors(benchmark::State& state) {
  BenchTask task(etype::kInteger, etype::kInteger, kElements, kComma);
  for (auto _ : state) task.Apply(Catenate, test::PropertyOf(kComma));
  state.SetBytesProcessed(state.iterations() * 8 * kElements);
}
BENCHMARK(CatenateTwoIntegerVectors)->Unit(benchmark::kMillisecond);

// The same bytes moved by two memcpy calls into a buffer of both.
void MemcpyOfTheSameBytes(benchmark::State& state) {
  std::vector<int32_t> left(kElements, 1), right(kElements, 2), out(2 * kElements);
  for (auto _ : state) {
    std::memcpy(out.data(), left.data(), 4 * kElements);
    std::memcpy(out.data() + kElements, right.data(), 4 * kElements);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 8 * kElements);
}
BENCHMARK(MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

void BooleanCompressOfIntegers(benchmark::State& state) {
  BenchTask task(etype::kBoolean, etype::kInteger, kElements, kSlash);
  for (auto _ : state) task.Apply(Replicate, test::PropertyOf(kSlash));
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BooleanCompressOfIntegers)->Unit(benchmark::kMillisecond);

// A plain branch-free compress over the same packed bits (first element in
// bit 31 of each word): every element is written, the selected ones move the
// position on.
void PlainBranchFreeCompress(benchmark::State& state) {
  std::mt19937 random(3);
  std::vector<uint32_t> bits((kElements + 31) / 32);
  for (uint32_t& w : bits) w = uint32_t(random());
  std::vector<int32_t> in(kElements), out(kElements + 1);
  for (int32_t& v : in) v = int32_t(random() % 1000);
  for (auto _ : state) {
    int64_t j = 0;
    for (int64_t i = 0; i < kElements; ++i) {
      out[size_t(j)] = in[size_t(i)];
      j += (bits[size_t(i / 32)] >> (31 - i % 32)) & 1;
    }
    benchmark::DoNotOptimize(j);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(PlainBranchFreeCompress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
