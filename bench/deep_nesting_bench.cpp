// An array nested N levels deep, built a level at a time: R←(⊂R),0 in a
// :While loop.  A nested array holds its items inside itself, so each level
// copies every level below it and the building is quadratic in N (twice N
// makes four times the work).  Beside it a plain C++ loop doing the same
// copying: each level the bytes of the one before, copied between a head
// and a tail of the sizes a level adds, into the other of two buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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
// What one level adds: the two-item vector's header, shape and item words
// before the level below it, the scalar 0 after it.
constexpr size_t kLevelHead = 24;
constexpr size_t kLevelTail = 16;

void Type(Workspace& ws, const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                       uint32_t(text.size())) == lineresult::kReady)
    ExecStateMachine(ws, xstate::kBeginLine);
}

void BM_BuildDeepArray(benchmark::State& state) {
  const int64_t levels = state.range(0);
  Workspace ws(kBlockBytes, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  Type(ws, "⎕FX 'R←DEEP N' 'R←0' ':While N>0' 'R←(⊂R),0' 'N←N-1' ':EndWhile'");
  const std::string run = "X←DEEP " + std::to_string(levels);
  for (auto _ : state) Type(ws, run);
  state.SetItemsProcessed(state.iterations() * levels);
}
BENCHMARK(BM_BuildDeepArray)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PlainNestedCopies(benchmark::State& state) {
  const int64_t levels = state.range(0);
  const size_t largest = kLevelTail + size_t(levels) * (kLevelHead + kLevelTail);
  // Two buffers in turn, the level below in one, the new level in the other.
  std::vector<uint8_t> below(largest, 0), level(largest, 0);
  for (auto _ : state) {
    size_t size = kLevelTail;
    for (int64_t k = 0; k < levels; ++k) {
      std::memcpy(level.data() + kLevelHead, below.data(), size);
      std::memset(level.data(), int(k), kLevelHead);
      size += kLevelHead + kLevelTail;
      std::memset(level.data() + size - kLevelTail, 0, kLevelTail);
      below.swap(level);
    }
    benchmark::DoNotOptimize(below.data());
  }
  state.SetItemsProcessed(state.iterations() * levels);
}
BENCHMARK(BM_PlainNestedCopies)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
