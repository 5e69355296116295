// Take, drop and rotate of a 10^7-element integer vector beside memcpy of the
// same bytes, and transpose of a 2000 × 2000 float matrix beside a plain
// cache-blocked transpose: each primitive runs as the dispatch runs it
// (argument descriptors loaded, result allocated and filled, result released).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/structural/rotate.h"
#include "interpreter/structural/take_drop.h"
#include "interpreter/structural/transpose.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr int64_t kVectorLength = 10000000;
constexpr uint32_t kMatrixOrder = 2000;

// A task whose stack holds, as the dispatch lays them out, the right
// argument, a function entry and (for a dyadic primitive) a left argument.
struct PrimitiveTask {
  std::unique_ptr<Workspace> ws;
  uint32_t rightSlot = 0, functionSlot = 0, leftSlot = 0;

  explicit PrimitiveTask(uint64_t argumentBytes) {
    ws = std::make_unique<Workspace>(size_t(3 * argumentBytes + (8u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
  }

  // The argument (shape, then filled by `fill` over its data) on a new entry.
  template <typename Fill>
  uint32_t Push(uint8_t type, std::vector<uint32_t> shape, Fill fill) {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    const uint32_t at = AllocateArray(*ws, int64_t(n), 4 * uint32_t(shape.size()), type);
    for (size_t k = 0; k < shape.size(); ++k) ws->setU32(at + 4 * k, shape[k]);
    fill(ws->at(at + 4 * int64_t(shape.size()), int64_t(ElementDataBytes(type, n))), n);
    return ws->u32(hdr::kStackPointer);
  }
  void PushFunction(uint8_t token) {
    functionSlot = PushStackEntry(*ws, StackEntry{syn::kPrimitive, 0, token});
  }
  void PushLeft(int32_t count) {
    leftSlot = Push(etype::kInteger, {}, [&](uint8_t* data, uint64_t) { std::memcpy(data, &count, 4); });
  }

  void Apply(PrimitiveHandler handler) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, 0);
    w.setU8(hdr::kLeftDescriptor + desc::kType, 0);
    if (leftSlot != 0) LoadArgument(w, 0, hdr::kLeftDescriptor, leftSlot);
    LoadArgument(w, 0, hdr::kRightDescriptor, rightSlot);
    handler(w, leftSlot ? w.u32(leftSlot + entry::kValue) : 0, w.u32(rightSlot + entry::kValue),
            functionSlot, 0);
    const StackEntry result = PopStackEntry(w);
    ReleaseObject(w, result.value);
  }
};

PrimitiveTask VectorTask(uint8_t token, int32_t count) {
  PrimitiveTask task(4 * uint64_t(kVectorLength));
  task.rightSlot = task.Push(etype::kInteger, {uint32_t(kVectorLength)}, [](uint8_t* data, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      const int32_t v = int32_t(i % 1000);
      std::memcpy(data + 4 * i, &v, 4);
    }
  });
  task.PushFunction(token);
  task.PushLeft(count);
  return task;
}

void RunVector(benchmark::State& state, PrimitiveHandler handler, uint8_t token, int32_t count) {
  PrimitiveTask task = VectorTask(token, count);
  for (auto _ : state) task.Apply(handler);
  state.SetBytesProcessed(state.iterations() * 4 * kVectorLength);
}

// The plain loop: the bytes the primitive moves, moved by memcpy (in two
// pieces where the primitive makes two runs).
void RunMemcpy(benchmark::State& state, int64_t firstElements, int64_t secondElements) {
  std::vector<int32_t> source(kVectorLength), target(kVectorLength);
  for (int64_t i = 0; i < kVectorLength; ++i) source[i] = int32_t(i % 1000);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data() + secondElements, 4 * firstElements);
    std::memcpy(target.data() + firstElements, source.data(), 4 * secondElements);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * kVectorLength);
}

constexpr uint8_t kTakeToken = 2 * 89 + 1;
constexpr uint8_t kDropToken = 2 * 85 + 1;
constexpr uint8_t kRotateToken = 2 * 18 + 1;
constexpr uint8_t kTransposeToken = 2 * 19 + 1;

// (N − 1)↑V and 1↓V copy all but one element; 1⌽V copies all in two runs.
void BM_TakeVector(benchmark::State& state) {
  RunVector(state, Take, kTakeToken, int32_t(kVectorLength - 1));
}
void BM_TakeVectorMemcpy(benchmark::State& state) { RunMemcpy(state, kVectorLength - 1, 0); }
void BM_DropVector(benchmark::State& state) { RunVector(state, Drop, kDropToken, 1); }
void BM_DropVectorMemcpy(benchmark::State& state) { RunMemcpy(state, kVectorLength - 1, 0); }
void BM_RotateVector(benchmark::State& state) { RunVector(state, Rotate, kRotateToken, 1); }
void BM_RotateVectorMemcpy(benchmark::State& state) { RunMemcpy(state, kVectorLength - 1, 1); }
BENCHMARK(BM_TakeVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeVectorMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropVectorMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateVectorMemcpy)->Unit(benchmark::kMillisecond);

void BM_TransposeFloatMatrix(benchmark::State& state) {
  const uint64_t n = kMatrixOrder;
  PrimitiveTask task(8 * n * n);
  task.rightSlot = task.Push(etype::kFloat, {kMatrixOrder, kMatrixOrder}, [](uint8_t* data, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
      const double v = double(i) / 8;
      std::memcpy(data + 8 * i, &v, 8);
    }
  });
  task.PushFunction(kTransposeToken);
  for (auto _ : state) task.Apply(TransposeMonadic);
  state.SetBytesProcessed(state.iterations() * 8 * int64_t(n * n));
}

// The plain loop: a transpose in 32 × 32 tiles.
void BM_TransposeFloatMatrixBlocked(benchmark::State& state) {
  const uint64_t n = kMatrixOrder;
  constexpr uint64_t kTile = 32;
  std::vector<double> source(n * n), target(n * n);
  for (uint64_t i = 0; i < n * n; ++i) source[i] = double(i) / 8;
  for (auto _ : state) {
    for (uint64_t i0 = 0; i0 < n; i0 += kTile)
      for (uint64_t j0 = 0; j0 < n; j0 += kTile)
        for (uint64_t i = i0; i < std::min(n, i0 + kTile); ++i)
          for (uint64_t j = j0; j < std::min(n, j0 + kTile); ++j) target[i * n + j] = source[j * n + i];
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 8 * int64_t(n * n));
}
BENCHMARK(BM_TransposeFloatMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransposeFloatMatrixBlocked)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
