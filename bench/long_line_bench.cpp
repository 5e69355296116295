// One typed line of many statements separated by diamonds, A←1⋄B←2⋄…,
// tokenized and run: the time must grow in proportion to the line's length
// (each statement finds the next from its own record, never from the start
// of the line).  Beside it a plain C++ loop reads the same text and makes
// the same assignments.  Both report their fitted complexity.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/charset.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(16) << 20;
// Eight names share the statements: each is referenced well below the
// 65535 references a name may have.
constexpr int kNames = 8;

// The line in internal characters: statement k assigns the digit k mod 10
// to the name of letter k mod 8.
std::string LongLine(int64_t statements) {
  std::string text;
  text.reserve(size_t(statements) * 4);
  for (int64_t k = 0; k < statements; ++k) {
    if (k > 0) text += char(ch::kDiamond);
    text += char(ch::kCapitalA + k % kNames);
    text += char(ch::kLeftArrow);
    text += char(ch::kDigitZero + k % 10);
  }
  return text;
}

void BM_RunLongLine(benchmark::State& state) {
  const int64_t statements = state.range(0);
  const std::string text = LongLine(statements);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (auto _ : state) {
    const int result =
        ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    if (result != lineresult::kReady) {
      state.SkipWithError("the line did not tokenize");
      break;
    }
    ExecStateMachine(ws, xstate::kBeginLine);
  }
  state.SetComplexityN(statements);
}
BENCHMARK(BM_RunLongLine)
    ->Arg(50000)->Arg(100000)->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same statements read by hand: split at the diamonds, store each digit.
void BM_PlainLoopLongLine(benchmark::State& state) {
  const int64_t statements = state.range(0);
  const std::string text = LongLine(statements);
  std::array<int, kNames> values{};
  for (auto _ : state) {
    size_t i = 0;
    while (i + 2 < text.size()) {
      const int name = uint8_t(text[i]) - ch::kCapitalA;
      if (uint8_t(text[i + 1]) != ch::kLeftArrow || name < 0 || name >= kNames) break;
      values[size_t(name)] = uint8_t(text[i + 2]) - ch::kDigitZero;
      i += 3;
      if (i < text.size() && uint8_t(text[i]) == ch::kDiamond) ++i;
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetComplexityN(statements);
}
BENCHMARK(BM_PlainLoopLongLine)
    ->Arg(50000)->Arg(100000)->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace zelk
