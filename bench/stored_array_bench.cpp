// Taking a stored array into the workspace (the checks ⎕FREAD makes of a
// component before it adopts it), each beside a plain loop doing the same
// work: for floats a pass that tests every element is finite, for a nested
// vector a pass over its item table that bounds each item by its length
// word and checks each item's type, rank and data as the walk does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/header.h"

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, size_t at, uint32_t w) { std::memcpy(&b[at], &w, 4); }

// A float vector of n elements.
Bytes FloatVector(uint32_t n) {
  Bytes b(16 + 8 * size_t(n));
  Put(b, 4, uint32_t(b.size()));
  b[obj::kType] = etype::kFloat;
  b[obj::kRankBytes] = 4;
  Put(b, 12, n);
  for (uint32_t i = 0; i < n; ++i) {
    const double v = i * 0.5;
    std::memcpy(&b[16 + 8 * size_t(i)], &v, 8);
  }
  return b;
}

// A nested vector of n integer scalars (16 bytes each).
Bytes NestedVector(uint32_t n) {
  const size_t table = 16, items = table + 4 * size_t(n);
  Bytes b(items + 16 * size_t(n));
  Put(b, 4, uint32_t(b.size()));
  b[obj::kType] = etype::kNested;
  b[obj::kRankBytes] = 4;
  Put(b, 12, n);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t item = items + 16 * size_t(i);
    Put(b, table + 4 * size_t(i), uint32_t(item));
    Put(b, item + 4, 16);
    b[item + obj::kType] = etype::kInteger;
    Put(b, item + 12, i);
  }
  return b;
}

constexpr uint32_t kElements = 1 << 17;  // 1 MB of floats

void BM_TakeStoredFloats(benchmark::State& state) {
  Bytes object = FloatVector(kElements);
  for (auto _ : state) {
    if (TakeStoredArray(object.data(), uint32_t(object.size()), false) != ArrayConversion::kDone)
      state.SkipWithError("refused");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(object.size()));
}
BENCHMARK(BM_TakeStoredFloats);

void BM_TakeStoredFloatsPlainLoop(benchmark::State& state) {
  const Bytes object = FloatVector(kElements);
  for (auto _ : state) {
    bool finite = true;
    for (uint32_t i = 0; i < kElements; ++i) {
      double v;
      std::memcpy(&v, &object[16 + 8 * size_t(i)], 8);
      finite &= std::isfinite(v);
    }
    benchmark::DoNotOptimize(finite);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(object.size()));
}
BENCHMARK(BM_TakeStoredFloatsPlainLoop);

constexpr uint32_t kItems = 1 << 16;

void BM_TakeStoredNested(benchmark::State& state) {
  Bytes object = NestedVector(kItems);
  for (auto _ : state) {
    if (TakeStoredArray(object.data(), uint32_t(object.size()), false) != ArrayConversion::kDone)
      state.SkipWithError("refused");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_TakeStoredNested);

void BM_TakeStoredNestedPlainLoop(benchmark::State& state) {
  const Bytes object = NestedVector(kItems);
  for (auto _ : state) {
    bool sound = true;
    uint32_t floor = 16 + 4 * kItems;
    for (uint32_t i = 0; i < kItems; ++i) {
      uint32_t item, size;
      std::memcpy(&item, &object[16 + 4 * size_t(i)], 4);
      std::memcpy(&size, &object[item + 4], 4);
      uint16_t rankBytes;
      std::memcpy(&rankBytes, &object[item + obj::kRankBytes], 2);
      const uint8_t type = object[item + obj::kType];
      sound &= item >= floor && item % 4 == 0 && size % 4 == 0 && size >= 12u + rankBytes &&
               item + size <= object.size() && rankBytes == 0 &&
               (type == etype::kInteger || type == etype::kCharacter) && 12u + 4 <= size;
      floor = item + size;
    }
    benchmark::DoNotOptimize(sound);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_TakeStoredNestedPlainLoop);

}  // namespace
}  // namespace zelk
