// The integrity check of a saved image of about 90 MB (a 10^7-element
// integer vector, a 10^6-element float vector, nested vectors of 10^5 and
// 10^6 items and a thousand small variables) beside a plain loop that reads
// every word of the same bytes: the check is what loading adds to reading a
// workspace file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/workspace_check.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

struct SavedWorkspace {
  std::vector<uint8_t> image;
  const Vocabulary* vocabulary = nullptr;
};

const SavedWorkspace& Saved() {
  static const SavedWorkspace saved = [] {
    test::LineTask task(size_t(160) << 20, false);
    std::vector<std::string> lines = {
        "INTEGERS←10000000⍴⍳1000",
        "FLOATS←1000000⍴0.5 1.25",
        "WORDS←100000⍴'one' 'two' 'three'",
        "PAIRS←1000000⍴⊂1 2",
    };
    for (int i = 0; i < 1000; ++i) lines.push_back("V" + std::to_string(i) + "←⍳" + std::to_string(i % 50));
    task.Run(lines);
    SavedWorkspace s;
    s.image = test::SavedImage(task.ws());
    s.vocabulary = &InterpreterVocabulary();
    if (!CheckWorkspaceImage(s.image, *s.vocabulary).passed()) std::abort();
    return s;
  }();
  return saved;
}

void BM_CheckSavedImage(benchmark::State& state) {
  const SavedWorkspace& s = Saved();
  for (auto _ : state) benchmark::DoNotOptimize(CheckWorkspaceImage(s.image, *s.vocabulary));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.image.size()));
}
BENCHMARK(BM_CheckSavedImage)->Unit(benchmark::kMillisecond);

// The plain loop: every 8-byte word of the image read and summed.
void BM_ReadEveryWord(benchmark::State& state) {
  const SavedWorkspace& s = Saved();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i + 8 <= s.image.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.image.data() + i, 8);
      sum += w;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.image.size()));
}
BENCHMARK(BM_ReadEveryWord)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
