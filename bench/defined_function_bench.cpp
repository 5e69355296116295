// Loops in defined functions.  LOOP N calls the one-line dyadic PLUS N
// times (its frame pushed, the arguments bound, the line copied and run, the
// result handed back), counting with a label and a branch; INC¨V calls the
// one-line monadic INC once for each item.  WHILE N and BRANCH N run the
// statements I←I+1 ⋄ Z←Z+I N times, under :While … :EndWhile and with a label
// and a branch, and COUNT N the statements I←I+1 ⋄ →(I<N)/L; they run bare
// and with the terminal's task as the host, whose poll the executor calls at
// every token it shifts.
// Beside them plain C++ loops do the same work, the floor below which no
// interpreter goes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/typed_lines.h"
#include "terminal/terminal_task.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(16) << 20;

using test::TypeLine;

void BM_DefinedFunctionCalls(benchmark::State& state) {
  const int64_t calls = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (const char* line : {"∇Z←A PLUS B", "Z←A+B", "∇", "∇Z←LOOP N", "Z←0",
                           "L:Z←Z PLUS 1", "→(Z<N)⍴L", "∇"})
    TypeLine(ws, line);
  const std::string run = "R←LOOP " + std::to_string(calls);
  for (auto _ : state) TypeLine(ws, run);
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_DefinedFunctionCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

// A one-line monadic function applied by each to the items of a vector:
// one call per item, with the item bound and the result taken back.
void BM_EachCalls(benchmark::State& state) {
  const int64_t calls = state.range(0);
  // Room for the items the result holds while it is built.
  Workspace ws(size_t(128) << 20, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (const char* line : {"∇Z←INC B", "Z←B+1", "∇"}) TypeLine(ws, line);
  TypeLine(ws, "V←⍳" + std::to_string(calls));
  // Once before timing, so that the pages the items take are the system's
  // already: a run of a million calls is timed once.
  TypeLine(ws, "R←INC¨V");
  for (auto _ : state) TypeLine(ws, "R←INC¨V");
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_EachCalls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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

// Passes of I←I+1 ⋄ Z←Z+I: under :While (the :While line, the body line and
// :EndWhile, four statements a pass) or after a label with a branch back
// (three statements a pass).
const std::vector<std::string> kWhileLoop = {"∇Z←WHILE N;I", "Z←I←0", ":While I<N",
                                             "I←I+1 ⋄ Z←Z+I", ":EndWhile", "∇"};
const std::vector<std::string> kBranchLoop = {"∇Z←BRANCH N;I", "Z←I←0", "L:I←I+1 ⋄ Z←Z+I",
                                              "→(I<N)⍴L", "∇"};
// The shortest loop: a count and a branch by compress, two statements a pass.
const std::vector<std::string> kCountLoop = {"∇Z←COUNT N;I", "Z←I←0", "L:I←I+1 ⋄ →(I<N)/L",
                                             "Z←I", "∇"};

// Runs `name` N in a workspace where `definition` was typed; with a terminal
// task (writing to the null device) as the host when `terminal` is set, and
// then, with `afterOutput`, with output written just before the loop starts,
// as the echo of a typed line writes it.
void RunLoop(benchmark::State& state, const std::vector<std::string>& definition,
             const char* name, int statementsPerPass, bool terminal, bool afterOutput = false) {
  const int64_t passes = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  std::FILE* sink = std::fopen("/dev/null", "w");
  TerminalOptions options;
  options.output = sink != nullptr ? sink : stdout;
  auto task = std::make_unique<TerminalTask>(ws, options);
  if (terminal) ws.services = task.get();
  for (const std::string& line : definition) TypeLine(ws, line);
  const std::string run = std::string(afterOutput ? "⎕←'' ⋄ ⎕←'' ⋄ " : "") + "R←" + name + " " +
                          std::to_string(passes);
  for (auto _ : state) TypeLine(ws, run);
  ws.services = nullptr;
  task.reset();
  if (sink != nullptr) std::fclose(sink);
  state.SetItemsProcessed(state.iterations() * passes * statementsPerPass);
  state.counters["statements/pass"] = statementsPerPass;
}

void BM_WhileLoop(benchmark::State& state) { RunLoop(state, kWhileLoop, "WHILE", 4, false); }
BENCHMARK(BM_WhileLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_WhileLoopOnTerminal(benchmark::State& state) {
  RunLoop(state, kWhileLoop, "WHILE", 4, true);
}
BENCHMARK(BM_WhileLoopOnTerminal)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_BranchLoop(benchmark::State& state) { RunLoop(state, kBranchLoop, "BRANCH", 3, false); }
BENCHMARK(BM_BranchLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_BranchLoopOnTerminal(benchmark::State& state) {
  RunLoop(state, kBranchLoop, "BRANCH", 3, true);
}
BENCHMARK(BM_BranchLoopOnTerminal)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CountLoop(benchmark::State& state) { RunLoop(state, kCountLoop, "COUNT", 2, false); }
BENCHMARK(BM_CountLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_CountLoopOnTerminal(benchmark::State& state) {
  RunLoop(state, kCountLoop, "COUNT", 2, true);
}
BENCHMARK(BM_CountLoopOnTerminal)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Output just before: the terminal's poll serves it during the loop.
void BM_CountLoopOnTerminalAfterOutput(benchmark::State& state) {
  RunLoop(state, kCountLoop, "COUNT", 2, true, true);
}
BENCHMARK(BM_CountLoopOnTerminalAfterOutput)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same passes in C++: a comparison, two additions and the jump back,
// with the sum kept where the optimiser cannot fold the loop away.
void BM_PlainLoopSums(benchmark::State& state) {
  const int64_t passes = state.range(0);
  for (auto _ : state) {
    int64_t z = 0;
    for (int64_t i = 0; i < passes;) {
      i = i + 1;
      z = z + i;
      benchmark::DoNotOptimize(z);
    }
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations() * passes * 2);
}
BENCHMARK(BM_PlainLoopSums)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
