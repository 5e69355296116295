// A strand of many names typed on one line, R←A B A B … (a nested vector of
// scalars and vectors) and R←A A A … (a simple vector), tokenized and run:
// the time must grow in proportion to the number of names (the names are
// joined in one pass, not two at a time copying the strand each time).
// Beside each a plain C++ loop reads the same text and gathers the same
// values.  All report their fitted complexity.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(64) << 20;
constexpr uint8_t kA = ch::kCapitalA, kB = ch::kCapitalA + 1, kR = ch::kCapitalA + 17;

// R←N N … N for the names given (internal characters), `names` of them.
std::string StrandLine(int64_t names, bool alternate) {
  std::string text{char(kR), char(ch::kLeftArrow)};
  text.reserve(size_t(names) * 2 + 2);
  for (int64_t k = 0; k < names; ++k) {
    if (k > 0) text += char(ch::kBlank);
    text += char(alternate && k % 2 ? kB : kA);
  }
  return text;
}

bool RunLine(Workspace& ws, const std::string& text) {
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size())) !=
      lineresult::kReady)
    return false;
  ExecStateMachine(ws, xstate::kBeginLine);
  return true;
}

// A←4 ⋄ B←1 2
std::string Setup() {
  return {char(kA), char(ch::kLeftArrow), char(ch::kDigitZero + 4), char(ch::kDiamond),
          char(kB), char(ch::kLeftArrow), char(ch::kDigitZero + 1),  char(ch::kBlank),
          char(ch::kDigitZero + 2)};
}

void RunStrand(benchmark::State& state, bool alternate) {
  const int64_t names = state.range(0);
  const std::string text = StrandLine(names, alternate);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  if (!RunLine(ws, Setup())) state.SkipWithError("the set-up line did not tokenize");
  for (auto _ : state) {
    if (!RunLine(ws, text)) {
      state.SkipWithError("the line did not tokenize");
      break;
    }
  }
  state.SetComplexityN(names);
}

void BM_StrandOfScalarsAndVectors(benchmark::State& state) { RunStrand(state, true); }
void BM_StrandOfScalars(benchmark::State& state) { RunStrand(state, false); }
BENCHMARK(BM_StrandOfScalarsAndVectors)
    ->Arg(2000)->Arg(8000)->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_StrandOfScalars)
    ->Arg(2000)->Arg(8000)->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same names read by hand: each looked up and its value copied into the
// result, a vector of items (or of numbers).
void PlainStrand(benchmark::State& state, bool alternate) {
  const int64_t names = state.range(0);
  const std::string text = StrandLine(names, alternate);
  const std::vector<int32_t> a{4}, b{1, 2};
  for (auto _ : state) {
    std::vector<std::vector<int32_t>> items;
    std::vector<int32_t> numbers;
    for (size_t i = 2; i < text.size(); i += 2) {
      const std::vector<int32_t>& value = uint8_t(text[i]) == kA ? a : b;
      if (alternate) items.push_back(value);
      else numbers.push_back(value[0]);
    }
    benchmark::DoNotOptimize(items);
    benchmark::DoNotOptimize(numbers);
  }
  state.SetComplexityN(names);
}

void BM_PlainLoopStrandOfScalarsAndVectors(benchmark::State& state) { PlainStrand(state, true); }
void BM_PlainLoopStrandOfScalars(benchmark::State& state) { PlainStrand(state, false); }
BENCHMARK(BM_PlainLoopStrandOfScalarsAndVectors)
    ->Arg(2000)->Arg(8000)->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PlainLoopStrandOfScalars)
    ->Arg(2000)->Arg(8000)->Arg(32000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace zelk
