// ⍋ of 10^6 random integers, of 10^6 random floats and of a 10^5 × 10
// integer matrix, through the grade primitive as the dispatch calls it
// (argument loaded, result allocated and filled, result released), each
// beside std::stable_sort of an index vector by the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/structural/grade.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr uint8_t kGradeUpCode = 17;
constexpr uint32_t kGradeProperty = 0x68;
constexpr uint32_t kVectorLength = 1000000;
constexpr uint32_t kRows = 100000;
constexpr uint32_t kColumns = 10;

std::vector<int32_t> RandomIntegers(size_t n, int32_t low, int32_t high) {
  std::mt19937 rng(27);
  std::uniform_int_distribution<int32_t> draw(low, high);
  std::vector<int32_t> v(n);
  for (int32_t& x : v) x = draw(rng);
  return v;
}

std::vector<double> RandomFloats(size_t n) {
  std::mt19937_64 rng(185);
  std::uniform_real_distribution<double> draw(-1e6, 1e6);
  std::vector<double> v(n);
  for (double& x : v) x = draw(rng);
  return v;
}

// A task whose workspace holds the argument, with room for the result and
// the sort's working space.
struct GradeTask {
  std::unique_ptr<Workspace> ws;
  uint32_t holder = 0;
  uint32_t function = 0;

  GradeTask(uint8_t type, std::vector<uint32_t> shape, const void* data, size_t bytes) {
    ws = std::make_unique<Workspace>(size_t(4 * bytes + (16u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    uint64_t count = 1;
    for (uint32_t s : shape) count *= s;
    const uint32_t at = AllocateArray(*ws, int64_t(count), uint32_t(4 * shape.size()), type);
    for (size_t k = 0; k < shape.size(); ++k) ws->setU32(at + 4 * int64_t(k), shape[k]);
    std::memcpy(ws->at(at + 4 * int64_t(shape.size()), int64_t(bytes)), data, bytes);
    holder = ws->u32(hdr::kStackPointer) + entry::kValue;
    function = PushStackEntry(*ws, StackEntry{0, 0, 2u * kGradeUpCode});
  }

  void Grade() {
    Workspace& w = *ws;
    SetUpArgumentDescriptor(w, 0, hdr::kRightDescriptor, holder);
    GradeUp(w, 0, w.u32(holder), function, kGradeProperty);
    const StackEntry result = PopStackEntry(w);
    benchmark::DoNotOptimize(w.i32(result.value + 16));
    ReleaseObject(w, result.value);
  }
};

template <typename Precedes>
void StableSortIndices(benchmark::State& state, size_t n, Precedes precedes) {
  for (auto _ : state) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), precedes);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void GradeIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = RandomIntegers(kVectorLength, INT32_MIN, INT32_MAX);
  GradeTask task(etype::kInteger, {kVectorLength}, v.data(), 4 * v.size());
  for (auto _ : state) task.Grade();
  state.SetItemsProcessed(state.iterations() * kVectorLength);
}
BENCHMARK(GradeIntegers)->Unit(benchmark::kMillisecond);

void StableSortIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = RandomIntegers(kVectorLength, INT32_MIN, INT32_MAX);
  StableSortIndices(state, v.size(), [&](uint32_t a, uint32_t b) { return v[a] < v[b]; });
}
BENCHMARK(StableSortIntegers)->Unit(benchmark::kMillisecond);

void GradeFloats(benchmark::State& state) {
  const std::vector<double> v = RandomFloats(kVectorLength);
  GradeTask task(etype::kFloat, {kVectorLength}, v.data(), 8 * v.size());
  for (auto _ : state) task.Grade();
  state.SetItemsProcessed(state.iterations() * kVectorLength);
}
BENCHMARK(GradeFloats)->Unit(benchmark::kMillisecond);

void StableSortFloats(benchmark::State& state) {
  const std::vector<double> v = RandomFloats(kVectorLength);
  StableSortIndices(state, v.size(), [&](uint32_t a, uint32_t b) { return v[a] < v[b]; });
}
BENCHMARK(StableSortFloats)->Unit(benchmark::kMillisecond);

// Rows of small integers: many share their first elements, so comparisons
// go some way into the rows.
void GradeIntegerMatrix(benchmark::State& state) {
  const std::vector<int32_t> v = RandomIntegers(size_t(kRows) * kColumns, 0, 99);
  GradeTask task(etype::kInteger, {kRows, kColumns}, v.data(), 4 * v.size());
  for (auto _ : state) task.Grade();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(GradeIntegerMatrix)->Unit(benchmark::kMillisecond);

void StableSortIntegerRows(benchmark::State& state) {
  const std::vector<int32_t> v = RandomIntegers(size_t(kRows) * kColumns, 0, 99);
  StableSortIndices(state, kRows, [&](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(v.begin() + a * kColumns, v.begin() + (a + 1) * kColumns,
                                        v.begin() + b * kColumns, v.begin() + (b + 1) * kColumns);
  });
}
BENCHMARK(StableSortIntegerRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
