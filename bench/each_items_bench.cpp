// Each over many small items: (+/)¨V and ⍴¨V, 1↓¨V for V of N vectors of
// 2 to 10 integers, beside a plain C++ loop summing the same vectors (kept
// as one array of integers and their lengths, the floor of the work).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(256) << 20;

void Type(Workspace& ws, const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                       uint32_t(text.size())) == lineresult::kReady)
    ExecStateMachine(ws, xstate::kBeginLine);
}

// Runs `expression` over V, N vectors of 2 to 10 integers.
void RunOverItems(benchmark::State& state, const std::string& expression) {
  const int64_t items = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  Type(ws, "V←(2+9|⍳" + std::to_string(items) + ")⍴¨⊂⍳10");
  const std::string run = "Z←" + expression;
  for (auto _ : state) Type(ws, run);
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_ReduceEach(benchmark::State& state) { RunOverItems(state, "(+/)¨V"); }
BENCHMARK(BM_ReduceEach)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ShapeEach(benchmark::State& state) { RunOverItems(state, "⍴¨V"); }
BENCHMARK(BM_ShapeEach)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DropEach(benchmark::State& state) { RunOverItems(state, "1↓¨V"); }
BENCHMARK(BM_DropEach)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainSumOfItems(benchmark::State& state) {
  const int64_t items = state.range(0);
  std::vector<int32_t> elements;
  std::vector<int32_t> lengths;
  for (int64_t i = 0; i < items; ++i) {
    const int32_t n = int32_t(2 + (i + 1) % 9);
    lengths.push_back(n);
    for (int32_t k = 1; k <= n; ++k) elements.push_back(k);
  }
  std::vector<int64_t> sums(static_cast<size_t>(items));
  for (auto _ : state) {
    const int32_t* at = elements.data();
    for (int64_t i = 0; i < items; ++i) {
      int64_t sum = 0;
      for (int32_t k = 0; k < lengths[size_t(i)]; ++k) sum += at[k];
      at += lengths[size_t(i)];
      sums[size_t(i)] = sum;
    }
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_PlainSumOfItems)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
