// The fast path of matrix divide: SolveSquareSystem on n × n float systems
// for n from 100 to 500, with the right-hand sides a full n × n matrix (the
// shape of an inverse) and the working matrix in the free space above the
// heap top, as matrix divide hands it over.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/square_solver.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

struct SolveTask {
  std::unique_ptr<Workspace> ws;
  uint32_t left = 0, right = 0, resultData = 0;

  explicit SolveTask(uint32_t n) {
    const uint64_t matrixBytes = 8 * uint64_t(n) * n;
    // Three matrices, the 2n-wide working matrix and room to spare.
    ws = std::make_unique<Workspace>(size_t(6 * matrixBytes + (4u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    std::mt19937 random(n);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    left = PushMatrix(n, [&](uint32_t, uint32_t) { return entry(random); });
    right = PushMatrix(n, [&](uint32_t i, uint32_t j) {
      return entry(random) + (i == j ? double(n) : 0.0);
    });
    resultData = AllocateArray(*ws, int64_t(n) * n, 8, etype::kFloat) + 8;
  }

  template <typename Entry>
  uint32_t PushMatrix(uint32_t n, Entry entryAt) {
    const uint32_t shape = AllocateArray(*ws, int64_t(n) * n, 8, etype::kFloat);
    ws->setU32(shape, n);
    ws->setU32(shape + 4, n);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < n; ++j) ws->setF64(shape + 8 + 8 * (int64_t(i) * n + j), entryAt(i, j));
    return shape - obj::kShape;
  }

  int Solve() {
    const uint32_t top = ws->u32(hdr::kHeapTop);
    const uint64_t free = ws->u32(hdr::kStackPointer) - uint64_t(top) - kHeapMargin;
    return SolveSquareSystem(*ws, left, right, resultData, top, free, nullptr);
  }
};

void BM_SolveSquareSystem(benchmark::State& state) {
  const uint32_t n = uint32_t(state.range(0));
  SolveTask task(n);
  for (auto _ : state) {
    const int answer = task.Solve();
    if (answer != solve::kDone) state.SkipWithError("the solver declined the system");
    benchmark::DoNotOptimize(answer);
  }
  // Gauss-Jordan on [B | A]: column k works n rows of 2n − k entries, about
  // 1.5 n³ multiply-adds in all.
  state.counters["flops"] = benchmark::Counter(
      3.0 * double(n) * n * n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SolveSquareSystem)->Arg(100)->Arg(200)->Arg(300)->Arg(400)->Arg(500)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
