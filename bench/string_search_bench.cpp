// ⎕SS over a text of a million characters: the positions of a short string,
// and the text with it replaced, through the handler as the dispatch runs
// it (descriptor loaded, result allocated and filled, result released),
// beside a plain loop comparing the string at every position of the same
// text in C++ memory and collecting the same positions or the same text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/sysfn/string_search.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr uint32_t kTextLength = 1000000;

// Internal characters a, b, c and d in a pattern where "abc" occurs now
// and then.
std::vector<uint8_t> Text() {
  std::vector<uint8_t> text(kTextLength);
  for (uint32_t i = 0; i < kTextLength; ++i) text[i] = uint8_t(225 + (i * 7 + i / 13) % 4);
  return text;
}
const std::vector<uint8_t> kSought = {225, 226, 227};
const std::vector<uint8_t> kReplacement = {228, 228};

struct SearchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t rightHolder = 0;

  explicit SearchTask(bool replace) {
    ws = std::make_unique<Workspace>(size_t(32) << 20, InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    const std::vector<uint8_t> text = Text();
    const uint32_t items = replace ? 3 : 2;
    NestedBuilder nested(*ws, items,
                         CharacterVectorItemBytes(kTextLength) + 2 * CharacterVectorItemBytes(3));
    nested.AppendCharacters(text.data(), kTextLength);
    nested.AppendCharacters(kSought.data(), uint32_t(kSought.size()));
    if (replace) nested.AppendCharacters(kReplacement.data(), uint32_t(kReplacement.size()));
    nested.Finish();
    rightHolder = ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  void Run() {
    Workspace& w = *ws;
    SetUpArgumentDescriptor(w, 0, hdr::kRightDescriptor, rightHolder);
    QuadSs(w, 0, 0, 0, 0);
    const StackEntry result = PopStackEntry(w);
    ReleaseObject(w, result.value);
  }
};

void SsPositions(benchmark::State& state) {
  SearchTask task(false);
  for (auto _ : state) task.Run();
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(SsPositions)->Unit(benchmark::kMillisecond);

void SsReplace(benchmark::State& state) {
  SearchTask task(true);
  for (auto _ : state) task.Run();
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(SsReplace)->Unit(benchmark::kMillisecond);

void PlainPositions(benchmark::State& state) {
  const std::vector<uint8_t> text = Text();
  for (auto _ : state) {
    std::vector<int32_t> found;
    for (uint32_t p = 0; p + kSought.size() <= text.size(); ++p)
      if (std::memcmp(text.data() + p, kSought.data(), kSought.size()) == 0) found.push_back(int32_t(p) + 1);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(PlainPositions)->Unit(benchmark::kMillisecond);

void PlainReplace(benchmark::State& state) {
  const std::vector<uint8_t> text = Text();
  for (auto _ : state) {
    std::vector<uint8_t> out;
    uint32_t p = 0;
    while (p < text.size()) {
      if (p + kSought.size() <= text.size() &&
          std::memcmp(text.data() + p, kSought.data(), kSought.size()) == 0) {
        out.insert(out.end(), kReplacement.begin(), kReplacement.end());
        p += uint32_t(kSought.size());
      } else {
        out.push_back(text[p++]);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(PlainReplace)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
