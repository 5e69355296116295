// Selective assignments typed and run whole, beside plain C++ loops that make
// the same stores:
//   ((M)/A)←7 on a 10^6-element integer vector with a half-ones mask (the
//   tag array, the compression of the tags, their check and the store);
//   (500 7⊃N)←9 on 1000 items of 1000 integers (pick's direct path, in
//   place: the cost must not grow with the variable);
//   (∊N)←0 on the same (the selection tree, the leaves and the rebuild).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(96) << 20;

// A clear workspace in which typed lines run.
struct Session {
  std::unique_ptr<Workspace> ws;
  Session() {
    ws = std::make_unique<Workspace>(kBlockBytes, InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
  }
  bool Run(const std::string& utf8) {
    const std::string text = Utf8LineToInternal(utf8);
    if (ProcessInputLine(*ws, reinterpret_cast<const uint8_t*>(text.data()),
                         uint32_t(text.size())) != lineresult::kReady)
      return false;
    ExecStateMachine(*ws, xstate::kBeginLine);
    return true;
  }
};

void BM_SelectiveCompress(benchmark::State& state) {
  Session s;
  s.Run("A←1000000⍴⍳10");
  s.Run("M←1000000⍴1 0");
  for (auto _ : state)
    if (!s.Run("((M)/A)←7")) state.SkipWithError("the line did not tokenize");
}
BENCHMARK(BM_SelectiveCompress)->Unit(benchmark::kMillisecond);

void BM_PlainCompressStore(benchmark::State& state) {
  std::vector<int32_t> a(1000000), m(1000000);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = int32_t(i % 10 + 1);
    m[i] = (i + 1) % 2;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i)
      if (m[i]) a[i] = 7;
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_PlainCompressStore)->Unit(benchmark::kMillisecond);

void BM_SelectivePickInPlace(benchmark::State& state) {
  Session s;
  s.Run("N←1000⍴⊂⍳1000");
  for (auto _ : state)
    if (!s.Run("(500 7⊃N)←9")) state.SkipWithError("the line did not tokenize");
}
BENCHMARK(BM_SelectivePickInPlace)->Unit(benchmark::kMicrosecond);

// The plain loop's counterpart keeps the items apart, as the direct path
// must find one item by its word: a store through a table of rows.
void BM_PlainPickStore(benchmark::State& state) {
  std::vector<std::vector<int32_t>> n(1000, std::vector<int32_t>(1000));
  for (auto _ : state) {
    n[499][6] = 9;
    benchmark::DoNotOptimize(n[499].data());
  }
}
BENCHMARK(BM_PlainPickStore)->Unit(benchmark::kMicrosecond);

void BM_SelectiveLeaves(benchmark::State& state) {
  Session s;
  s.Run("N←1000⍴⊂⍳1000");
  for (auto _ : state)
    if (!s.Run("(∊N)←0")) state.SkipWithError("the line did not tokenize");
}
BENCHMARK(BM_SelectiveLeaves)->Unit(benchmark::kMillisecond);

void BM_PlainLeavesStore(benchmark::State& state) {
  std::vector<std::vector<int32_t>> n(1000, std::vector<int32_t>(1000, 1));
  for (auto _ : state) {
    for (auto& row : n)
      for (int32_t& v : row) v = 0;
    benchmark::DoNotOptimize(n.data());
  }
}
BENCHMARK(BM_PlainLeavesStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
