// Calls of a defined function in a loop: LOOP N calls the one-line dyadic
// PLUS N times (its frame pushed, the arguments bound, the line copied and
// run, the result handed back), counting with a label and a branch.  Beside
// it a plain C++ loop makes the same number of calls of a function that adds
// (kept out of line), the floor below which no interpreter goes.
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

constexpr size_t kBlockBytes = size_t(16) << 20;

// Tokenizes a typed line; runs it when it is one to run (definition mode
// consumes the lines of a definition).
void Type(Workspace& ws, const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                       uint32_t(text.size())) == lineresult::kReady)
    ExecStateMachine(ws, xstate::kBeginLine);
}

void BM_DefinedFunctionCalls(benchmark::State& state) {
  const int64_t calls = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (const char* line : {"∇Z←A PLUS B", "Z←A+B", "∇", "∇Z←LOOP N", "Z←0",
                           "L:Z←Z PLUS 1", "→(Z<N)⍴L", "∇"})
    Type(ws, line);
  const std::string run = "R←LOOP " + std::to_string(calls);
  for (auto _ : state) Type(ws, run);
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_DefinedFunctionCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] int64_t Plus(int64_t a, int64_t b) { return a + b; }

void BM_PlainLoopCalls(benchmark::State& state) {
  const int64_t calls = state.range(0);
  for (auto _ : state) {
    int64_t z = 0;
    while (z < calls) z = Plus(z, 1);
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_PlainLoopCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
