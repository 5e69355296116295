// Dyadic + × = over integer, float and boolean vectors of 10^3 to 10^7
// elements, through the array drivers as the dispatch runs them: argument
// descriptors loaded, result allocated, driver run, result released.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

using test::PropertyOf;

constexpr uint8_t kPlus = 45, kTimes = 61, kEqual = 37;

// A task whose workspace holds two arguments of n elements and a result.
struct BenchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t leftHolder = 0, rightHolder = 0;

  BenchTask(uint8_t type, int64_t n) {
    const uint64_t bytes = uint64_t(ElementDataBytes(type, uint64_t(n)));
    ws = std::make_unique<Workspace>(size_t(4 * bytes + (8u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    leftHolder = Push(type, n, 1);
    rightHolder = Push(type, n, 2);
  }

  uint32_t Push(uint8_t type, int64_t n, int seed) {
    const uint32_t shape = AllocateArray(*ws, n, 4, type);
    ws->setU32(shape, uint32_t(n));
    uint8_t* data = ws->at(shape + 4, int64_t(ElementDataBytes(type, uint64_t(n))));
    for (int64_t i = 0; i < n; ++i) {
      switch (type) {
        case etype::kBoolean:
          if ((i * seed) % 3 == 0) data[4 * (i / 32) + 3 - (i % 32) / 8] |= uint8_t(0x80 >> (i % 8));
          break;
        case etype::kInteger: {
          const int32_t v = int32_t((i * seed) % 1000);
          std::memcpy(data + 4 * i, &v, 4);
          break;
        }
        default: {
          const double v = double((i * seed) % 1000) / 8;
          std::memcpy(data + 8 * i, &v, 8);
          break;
        }
      }
    }
    return ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  void Apply(uint8_t symbol) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, PropertyOf(symbol));
    w.setU32(hdr::kSymbolCode, 4u * symbol);
    SetUpArgumentDescriptor(w, 0x300, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(w, 0x100, hdr::kRightDescriptor, rightHolder);
    for (;;) {
      const uint8_t type = ScalarResultTypeByRule(w.u32(hdr::kPropertyWord),
                                                  w.u8(hdr::kLeftDescriptor + desc::kType),
                                                  w.u8(hdr::kRightDescriptor + desc::kType));
      const uint32_t count = w.u32(hdr::kRightDescriptor + desc::kCount);
      const uint32_t shape = AllocateArray(w, count, 4, type);
      w.setU32(shape, count);
      const int status = ApplyScalarDyadic(w);
      const StackEntry result = PopStackEntry(w);
      ReleaseObject(w, result.value);
      if (status == 0) return;
      w.setU32(hdr::kPropertyWord, w.u32(hdr::kPropertyWord) | 0x10);
      SetUpArgumentDescriptor(w, 0x300, hdr::kLeftDescriptor, leftHolder);
      SetUpArgumentDescriptor(w, 0x100, hdr::kRightDescriptor, rightHolder);
    }
  }
};

void RunScalar(benchmark::State& state, uint8_t type, uint8_t symbol) {
  const int64_t n = state.range(0);
  BenchTask task(type, n);
  for (auto _ : state) task.Apply(symbol);
  state.SetItemsProcessed(state.iterations() * n);
}

#define ZELK_SCALAR_BENCH(name, type, symbol)                                        \
  void name(benchmark::State& state) { RunScalar(state, type, symbol); }            \
  BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond)

ZELK_SCALAR_BENCH(IntegerPlus, etype::kInteger, kPlus);
ZELK_SCALAR_BENCH(IntegerTimes, etype::kInteger, kTimes);
ZELK_SCALAR_BENCH(IntegerEqual, etype::kInteger, kEqual);
ZELK_SCALAR_BENCH(FloatPlus, etype::kFloat, kPlus);
ZELK_SCALAR_BENCH(FloatTimes, etype::kFloat, kTimes);
ZELK_SCALAR_BENCH(FloatEqual, etype::kFloat, kEqual);
ZELK_SCALAR_BENCH(BooleanPlus, etype::kBoolean, kPlus);
ZELK_SCALAR_BENCH(BooleanTimes, etype::kBoolean, kTimes);
ZELK_SCALAR_BENCH(BooleanEqual, etype::kBoolean, kEqual);

}  // namespace
}  // namespace zelk
