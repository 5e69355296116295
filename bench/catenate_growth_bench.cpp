// A name's value growing at its end in a loop: R←R,I (an integer at a time)
// and M←M⍪I,I,I (a row at a time), N passes of a loop with a label and a
// branch.  Beside them the same loop with S←S⌈I in place of the growth (the
// loop's own statements: the floor the growing loop stands on) and plain C++
// loops pushing back into a std::vector, the floor of the growth itself.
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

constexpr size_t kBlockBytes = size_t(64) << 20;

void Type(Workspace& ws, const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                       uint32_t(text.size())) == lineresult::kReady)
    ExecStateMachine(ws, xstate::kBeginLine);
}

// Runs `name` N in a clear workspace where `definition` was typed.
void RunLoop(benchmark::State& state, const std::vector<std::string>& definition,
             const char* name) {
  const int64_t passes = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (const std::string& line : definition) Type(ws, line);
  const std::string run = std::string("Z←") + name + " " + std::to_string(passes);
  for (auto _ : state) Type(ws, run);
  state.SetItemsProcessed(state.iterations() * passes);
}

void BM_GrowByCatenate(benchmark::State& state) {
  RunLoop(state, {"∇R←GROW N;I", "R←⍳0 ⋄ I←0", "L:I←I+1 ⋄ R←R,I ⋄ →(I<N)⍴L", "∇"}, "GROW");
}
BENCHMARK(BM_GrowByCatenate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GrowByRows(benchmark::State& state) {
  RunLoop(state, {"∇M←ROWS N;I", "M←0 3⍴I←0", "L:I←I+1 ⋄ M←M⍪I,I,I ⋄ →(I<N)⍴L", "∇"}, "ROWS");
}
BENCHMARK(BM_GrowByRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same loop with a scalar (the larger of S and I) in place of the growth.
void BM_LoopWithoutGrowth(benchmark::State& state) {
  RunLoop(state, {"∇S←MAX N;I", "S←0 ⋄ I←0", "L:I←I+1 ⋄ S←S⌈I ⋄ →(I<N)⍴L", "∇"}, "MAX");
}
BENCHMARK(BM_LoopWithoutGrowth)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainPushBack(benchmark::State& state) {
  const int64_t passes = state.range(0);
  for (auto _ : state) {
    std::vector<int32_t> r;
    for (int32_t i = 1; i <= passes; ++i) r.push_back(i);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(BM_PlainPushBack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainPushBackRows(benchmark::State& state) {
  const int64_t passes = state.range(0);
  for (auto _ : state) {
    std::vector<int32_t> m;
    for (int32_t i = 1; i <= passes; ++i) m.insert(m.end(), {i, i, i});
    benchmark::DoNotOptimize(m.data());
  }
  state.SetItemsProcessed(state.iterations() * passes);
}
BENCHMARK(BM_PlainPushBackRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
