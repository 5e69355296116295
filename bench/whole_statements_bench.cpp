// Whole statements typed into a task, tokenized and run as a user's line is:
// find of a short pattern in a million small integers and in a million
// characters, a gather V[I] of a million random indices, indexed stores
// V[I]←X at the same indices, and the addition of two float vectors of
// 300,000 elements.  Beside each, a plain C++ loop does
// the same work on the same data (the values are made by one formula on both
// sides): the first-element scan and the compare of the rest with the answer
// packed 32 to a word, the gather with its range check, the element sums.
// Assigned to a name, a large result makes the heap close the hole its old
// value leaves behind the new one; the same statements with the result
// dropped at once show the primitive without that.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/typed_lines.h"

namespace zelk {
namespace {

using test::TypeLine;

constexpr int64_t kFindCount = 1000000;
constexpr int64_t kGatherCount = 1000000;
constexpr int64_t kSumCount = 300000;

// The spread-out values both sides make: ⌊(2654435761×i)÷2*shift for i from 1.
uint64_t Spread(int64_t i, int shift) { return (uint64_t(2654435761) * uint64_t(i)) >> shift; }

std::unique_ptr<Workspace> TaskWith(const std::vector<std::string>& lines) {
  auto ws = std::make_unique<Workspace>(size_t(96) << 20, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  for (const std::string& line : lines) TypeLine(*ws, line);
  return ws;
}

void RunStatement(benchmark::State& state, const std::vector<std::string>& setUp,
                  const std::string& statement, int64_t items) {
  auto ws = TaskWith(setUp);
  for (auto _ : state) TypeLine(*ws, statement);
  state.SetItemsProcessed(state.iterations() * items);
}

// --- find ------------------------------------------------------------------------

// Y: a million integers 1 to 5; T: a million characters of 'abcde'.
const std::vector<std::string> kFindData = {
    "⎕CT←0 ⋄ K←1+5|⌊(2654435761×⍳1000000)÷65536 ⋄ ⎕CT←1E¯13",
    "Y←(⍳5)[K] ⋄ T←'abcde'[K] ⋄ F←Y+0.5"};

std::vector<int32_t> FindData() {
  std::vector<int32_t> y(kFindCount);
  for (int64_t i = 0; i < kFindCount; ++i) y[size_t(i)] = int32_t(1 + Spread(i + 1, 16) % 5);
  return y;
}

void BM_FindIntegers(benchmark::State& state) {
  RunStatement(state, kFindData, "R←1 2 3⍷Y", kFindCount);
}
BENCHMARK(BM_FindIntegers)->Unit(benchmark::kMicrosecond);

void BM_FindCharacters(benchmark::State& state) {
  RunStatement(state, kFindData, "R←'abc'⍷T", kFindCount);
}
BENCHMARK(BM_FindCharacters)->Unit(benchmark::kMicrosecond);

// Doubles compared under ⎕CT: no goal, measured to see the tolerant path.
void BM_FindFloats(benchmark::State& state) {
  RunStatement(state, kFindData, "R←1.5 2.5 3.5⍷F", kFindCount);
}
BENCHMARK(BM_FindFloats)->Unit(benchmark::kMicrosecond);

// A place of the answer, most significant bit first in 32-bit words.
inline void Mark(std::vector<uint32_t>& bits, size_t place) {
  bits[place / 32] |= uint32_t(0x80000000u) >> (place % 32);
}

template <typename T>
void PlainFind(benchmark::State& state, const std::vector<T>& data, const std::vector<T>& pattern) {
  std::vector<uint32_t> bits((data.size() + 31) / 32);
  for (auto _ : state) {
    std::memset(bits.data(), 0, 4 * bits.size());
    const size_t last = data.size() - pattern.size();
    for (size_t s = 0; s <= last; ++s) {
      if (data[s] != pattern[0]) continue;
      size_t k = 1;
      while (k < pattern.size() && data[s + k] == pattern[k]) ++k;
      if (k == pattern.size()) Mark(bits, s);
    }
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(data.size()));
}

// The same answers without a branch per place: each bit is the conjunction
// of the pattern's compares, gathered 32 to a word.
template <typename T>
void PlainFindBranchless(benchmark::State& state, const std::vector<T>& data,
                         const std::vector<T>& pattern) {
  std::vector<uint32_t> bits((data.size() + 31) / 32);
  for (auto _ : state) {
    std::memset(bits.data(), 0, 4 * bits.size());
    const size_t places = data.size() - pattern.size() + 1;
    const size_t whole = places / 32 * 32;
    for (size_t s = 0; s < whole; s += 32) {
      uint32_t word = 0;
      for (size_t j = 0; j < 32; ++j) {
        uint32_t hit = 1;
        for (size_t k = 0; k < pattern.size(); ++k) hit &= uint32_t(data[s + j + k] == pattern[k]);
        word |= hit << (31 - j);
      }
      bits[s / 32] = word;
    }
    for (size_t s = whole; s < places; ++s) {
      size_t k = 0;
      while (k < pattern.size() && data[s + k] == pattern[k]) ++k;
      if (k == pattern.size()) Mark(bits, s);
    }
    benchmark::DoNotOptimize(bits.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(data.size()));
}

void BM_PlainFindIntegers(benchmark::State& state) {
  PlainFind<int32_t>(state, FindData(), {1, 2, 3});
}
BENCHMARK(BM_PlainFindIntegers)->Unit(benchmark::kMicrosecond);

void BM_PlainFindCharacters(benchmark::State& state) {
  std::vector<char> text;
  for (int32_t v : FindData()) text.push_back(char('a' + v - 1));
  PlainFind<char>(state, text, {'a', 'b', 'c'});
}
BENCHMARK(BM_PlainFindCharacters)->Unit(benchmark::kMicrosecond);

void BM_PlainFindIntegersBranchless(benchmark::State& state) {
  PlainFindBranchless<int32_t>(state, FindData(), {1, 2, 3});
}
BENCHMARK(BM_PlainFindIntegersBranchless)->Unit(benchmark::kMicrosecond);

void BM_PlainFindCharactersBranchless(benchmark::State& state) {
  std::vector<char> text;
  for (int32_t v : FindData()) text.push_back(char('a' + v - 1));
  PlainFindBranchless<char>(state, text, {'a', 'b', 'c'});
}
BENCHMARK(BM_PlainFindCharactersBranchless)->Unit(benchmark::kMicrosecond);

// --- gather ---------------------------------------------------------------------------

// V: a million integers (W: the same as doubles); I: a million indices
// spread over all of V.
const std::vector<std::string> kGatherData = {
    "V←⍳1000000 ⋄ W←V+0.5",
    "⎕CT←0 ⋄ I←(⍳1000000)[1+1000000|⌊(2654435761×⍳1000000)÷64] ⋄ ⎕CT←1E¯13"};

void BM_GatherIntegers(benchmark::State& state) {
  RunStatement(state, kGatherData, "R←V[I]", kGatherCount);
}
BENCHMARK(BM_GatherIntegers)->Unit(benchmark::kMicrosecond);

void BM_GatherFloats(benchmark::State& state) {
  RunStatement(state, kGatherData, "R←W[I]", kGatherCount);
}
BENCHMARK(BM_GatherFloats)->Unit(benchmark::kMicrosecond);

// The gather dropped at once, as BM_FloatPlusDropped.
void BM_GatherFloatsDropped(benchmark::State& state) {
  RunStatement(state, kGatherData, "⍴⍴W[I]", kGatherCount);
}
BENCHMARK(BM_GatherFloatsDropped)->Unit(benchmark::kMicrosecond);

template <typename T>
void PlainGather(benchmark::State& state, const std::vector<T>& values) {
  std::vector<int32_t> indices(kGatherCount);
  for (int64_t i = 0; i < kGatherCount; ++i)
    indices[size_t(i)] = int32_t(1 + Spread(i + 1, 6) % uint64_t(kGatherCount));
  std::vector<T> result(indices.size());
  for (auto _ : state) {
    for (size_t j = 0; j < indices.size(); ++j) {
      const uint64_t k = uint64_t(int64_t(indices[j]) - 1);
      if (k >= values.size()) throw std::out_of_range("index");
      result[j] = values[k];
    }
    benchmark::DoNotOptimize(result.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGatherCount);
}

void BM_PlainGatherIntegers(benchmark::State& state) {
  std::vector<int32_t> values(kGatherCount);
  for (int64_t i = 0; i < kGatherCount; ++i) values[size_t(i)] = int32_t(i + 1);
  PlainGather(state, values);
}
BENCHMARK(BM_PlainGatherIntegers)->Unit(benchmark::kMicrosecond);

void BM_PlainGatherFloats(benchmark::State& state) {
  std::vector<double> values(kGatherCount);
  for (int64_t i = 0; i < kGatherCount; ++i) values[size_t(i)] = double(i + 1) + 0.5;
  PlainGather(state, values);
}
BENCHMARK(BM_PlainGatherFloats)->Unit(benchmark::kMicrosecond);

// --- indexed stores ---------------------------------------------------------------------

// The gather's indices the other way: V[I]←J stores a million integers at
// spread positions of V in place, B[I]←1 a single one into a million
// booleans, W[I]←0.5 a single float.  Beside them the plain loops make the
// same stores with the same range check.
const std::vector<std::string> kStoreData = {
    "V←⍳1000000 ⋄ W←V+0.5 ⋄ B←1000000⍴0 ⋄ J←⌽V",
    "⎕CT←0 ⋄ I←(⍳1000000)[1+1000000|⌊(2654435761×⍳1000000)÷64] ⋄ ⎕CT←1E¯13"};

void BM_StoreIntegers(benchmark::State& state) {
  RunStatement(state, kStoreData, "V[I]←J", kGatherCount);
}
BENCHMARK(BM_StoreIntegers)->Unit(benchmark::kMicrosecond);

void BM_StoreOneBoolean(benchmark::State& state) {
  RunStatement(state, kStoreData, "B[I]←1", kGatherCount);
}
BENCHMARK(BM_StoreOneBoolean)->Unit(benchmark::kMicrosecond);

void BM_StoreOneFloat(benchmark::State& state) {
  RunStatement(state, kStoreData, "W[I]←0.5", kGatherCount);
}
BENCHMARK(BM_StoreOneFloat)->Unit(benchmark::kMicrosecond);

std::vector<int32_t> StoreIndices() {
  std::vector<int32_t> indices(kGatherCount);
  for (int64_t i = 0; i < kGatherCount; ++i)
    indices[size_t(i)] = int32_t(1 + Spread(i + 1, 6) % uint64_t(kGatherCount));
  return indices;
}

void BM_PlainStoreIntegers(benchmark::State& state) {
  const std::vector<int32_t> indices = StoreIndices();
  std::vector<int32_t> values(kGatherCount), stored(kGatherCount);
  for (int64_t i = 0; i < kGatherCount; ++i) stored[size_t(i)] = int32_t(kGatherCount - i);
  for (auto _ : state) {
    for (size_t j = 0; j < indices.size(); ++j) {
      const uint64_t k = uint64_t(int64_t(indices[j]) - 1);
      if (k >= values.size()) throw std::out_of_range("index");
      values[k] = stored[j];
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGatherCount);
}
BENCHMARK(BM_PlainStoreIntegers)->Unit(benchmark::kMicrosecond);

// The booleans packed 32 to a word, most significant bit first.
void BM_PlainStoreOneBoolean(benchmark::State& state) {
  const std::vector<int32_t> indices = StoreIndices();
  std::vector<uint32_t> words((kGatherCount + 31) / 32);
  for (auto _ : state) {
    for (size_t j = 0; j < indices.size(); ++j) {
      const uint64_t k = uint64_t(int64_t(indices[j]) - 1);
      if (k >= uint64_t(kGatherCount)) throw std::out_of_range("index");
      words[k / 32] |= 0x80000000u >> (k % 32);
    }
    benchmark::DoNotOptimize(words.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGatherCount);
}
BENCHMARK(BM_PlainStoreOneBoolean)->Unit(benchmark::kMicrosecond);

void BM_PlainStoreOneFloat(benchmark::State& state) {
  const std::vector<int32_t> indices = StoreIndices();
  std::vector<double> values(kGatherCount);
  for (auto _ : state) {
    for (size_t j = 0; j < indices.size(); ++j) {
      const uint64_t k = uint64_t(int64_t(indices[j]) - 1);
      if (k >= values.size()) throw std::out_of_range("index");
      values[k] = 0.5;
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGatherCount);
}
BENCHMARK(BM_PlainStoreOneFloat)->Unit(benchmark::kMicrosecond);

// --- float addition -------------------------------------------------------------------

const std::vector<std::string> kSumData = {"A←(⍳300000)÷7 ⋄ B←(⍳300000)÷3"};

void BM_FloatPlus(benchmark::State& state) { RunStatement(state, kSumData, "R←A+B", kSumCount); }
BENCHMARK(BM_FloatPlus)->Unit(benchmark::kMicrosecond);

// The sum dropped at once (⍴⍴ of it): no old value of R goes, so the heap is
// not compacted behind the new one; the addition and its allocation alone.
void BM_FloatPlusDropped(benchmark::State& state) {
  RunStatement(state, kSumData, "⍴⍴A+B", kSumCount);
}
BENCHMARK(BM_FloatPlusDropped)->Unit(benchmark::kMicrosecond);

void BM_PlainFloatPlus(benchmark::State& state) {
  std::vector<double> a(kSumCount), b(kSumCount), r(kSumCount);
  for (int64_t i = 0; i < kSumCount; ++i) {
    a[size_t(i)] = double(i + 1) / 7;
    b[size_t(i)] = double(i + 1) / 3;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < r.size(); ++i) r[i] = a[i] + b[i];
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSumCount);
}
BENCHMARK(BM_PlainFloatPlus)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk
