// Index-of and membership of a million random integers in ⍳100000, and match
// of two equal ten-million-element vectors, each through its handler as the
// dispatch runs it (descriptors loaded, result allocated and filled, result
// released), beside plain C++ doing the same work: a std::unordered_map built
// from the table and looked up for every probe (and the lookups alone), and
// memcmp over the two vectors' bytes.  Index-of of a million words in a
// hundred thousand (character vectors of 5 to 13 letters) runs as a typed
// line, beside a std::unordered_map of the same words as std::strings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/structural/array_views.h"
#include "interpreter/structural/match.h"
#include "interpreter/structural/searching.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/typed_lines.h"

namespace zelk {
namespace {

constexpr int32_t kTableCount = 100000;
constexpr int32_t kProbeCount = 1000000;
constexpr int32_t kMatchCount = 10000000;

std::vector<int32_t> Table() {
  std::vector<int32_t> v(kTableCount);
  for (int32_t i = 0; i < kTableCount; ++i) v[size_t(i)] = i + 1;
  return v;
}

// Random integers of which about half lie in the table.
std::vector<int32_t> Probes() {
  std::mt19937 rng(24);
  std::uniform_int_distribution<int32_t> pick(1, 2 * kTableCount);
  std::vector<int32_t> v(kProbeCount);
  for (int32_t& x : v) x = pick(rng);
  return v;
}

std::unique_ptr<Workspace> BigWorkspace() {
  auto ws = std::make_unique<Workspace>(size_t(256) << 20, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  return ws;
}

struct SearchTask {
  std::unique_ptr<Workspace> ws;
  uint32_t leftHolder = 0, rightHolder = 0, functionEntry = 0;

  template <typename T>
  uint32_t Push(const std::vector<T>& values, uint8_t type) {
    const uint32_t at = AllocateArray(*ws, int64_t(values.size()), 4, type);
    ws->setU32(at, uint32_t(values.size()));
    std::memcpy(ws->at(at + 4, int64_t(sizeof(T) * values.size())), values.data(),
                sizeof(T) * values.size());
    return ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  template <typename L, typename R>
  SearchTask(const std::vector<L>& left, uint8_t leftType, const std::vector<R>& right,
             uint8_t rightType) {
    ws = BigWorkspace();
    functionEntry = PushStackEntry(*ws, StackEntry{});
    leftHolder = Push(left, leftType);
    rightHolder = Push(right, rightType);
  }

  template <typename Handler>
  void Run(Handler handler) {
    Workspace& w = *ws;
    SetUpArgumentDescriptor(w, 0, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(w, 0, hdr::kRightDescriptor, rightHolder);
    handler(w, 0, 0, functionEntry, 0);
    const StackEntry result = PopStackEntry(w);
    ReleaseObject(w, result.value);
  }
};

void IndexOfIntegers(benchmark::State& state) {
  SearchTask task(Table(), etype::kInteger, Probes(), etype::kInteger);
  for (auto _ : state) task.Run(IndexOf);
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(IndexOfIntegers)->Unit(benchmark::kMillisecond);

// The same answers: the first position of each value, ⎕IO + 100000 for none.
void IndexOfIntegersUnorderedMap(benchmark::State& state) {
  const std::vector<int32_t> table = Table(), probes = Probes();
  std::vector<int32_t> out(probes.size());
  for (auto _ : state) {
    std::unordered_map<int32_t, int32_t> first;
    first.reserve(table.size());
    for (size_t p = 0; p < table.size(); ++p) first.emplace(table[p], int32_t(p));
    for (size_t i = 0; i < probes.size(); ++i) {
      const auto at = first.find(probes[i]);
      out[i] = 1 + (at == first.end() ? kTableCount : at->second);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(IndexOfIntegersUnorderedMap)->Unit(benchmark::kMillisecond);

// The lookups alone, the map built once.
void IndexOfIntegersUnorderedMapLookups(benchmark::State& state) {
  const std::vector<int32_t> table = Table(), probes = Probes();
  std::vector<int32_t> out(probes.size());
  std::unordered_map<int32_t, int32_t> first;
  for (size_t p = 0; p < table.size(); ++p) first.emplace(table[p], int32_t(p));
  for (auto _ : state) {
    for (size_t i = 0; i < probes.size(); ++i) {
      const auto at = first.find(probes[i]);
      out[i] = 1 + (at == first.end() ? kTableCount : at->second);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(IndexOfIntegersUnorderedMapLookups)->Unit(benchmark::kMillisecond);

void MembershipIntegers(benchmark::State& state) {
  SearchTask task(Probes(), etype::kInteger, Table(), etype::kInteger);
  for (auto _ : state) task.Run(Membership);
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(MembershipIntegers)->Unit(benchmark::kMillisecond);

// The same answers packed into bits.
void MembershipIntegersUnorderedSet(benchmark::State& state) {
  const std::vector<int32_t> table = Table(), probes = Probes();
  std::vector<uint32_t> bits((probes.size() + 31) / 32);
  for (auto _ : state) {
    std::unordered_set<int32_t> present(table.begin(), table.end());
    std::fill(bits.begin(), bits.end(), 0);
    for (size_t i = 0; i < probes.size(); ++i)
      if (present.count(probes[i]) != 0) bits[i / 32] |= 0x80000000u >> (i % 32);
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(MembershipIntegersUnorderedSet)->Unit(benchmark::kMillisecond);

void MembershipIntegersUnorderedSetLookups(benchmark::State& state) {
  const std::vector<int32_t> table = Table(), probes = Probes();
  std::vector<uint32_t> bits((probes.size() + 31) / 32);
  const std::unordered_set<int32_t> present(table.begin(), table.end());
  for (auto _ : state) {
    std::fill(bits.begin(), bits.end(), 0);
    for (size_t i = 0; i < probes.size(); ++i)
      if (present.count(probes[i]) != 0) bits[i / 32] |= 0x80000000u >> (i % 32);
    benchmark::DoNotOptimize(bits.data());
  }
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(MembershipIntegersUnorderedSetLookups)->Unit(benchmark::kMillisecond);

template <typename T>
std::vector<T> MatchVector() {
  std::vector<T> v(kMatchCount);
  for (int32_t i = 0; i < kMatchCount; ++i) v[size_t(i)] = T((int64_t(i) * 7919) % 1000003) / T(4);
  return v;
}

void MatchIntegers(benchmark::State& state) {
  const std::vector<int32_t> v = MatchVector<int32_t>();
  SearchTask task(v, etype::kInteger, v, etype::kInteger);
  for (auto _ : state) task.Run(Match);
  state.SetBytesProcessed(state.iterations() * 4 * int64_t(kMatchCount));
}
BENCHMARK(MatchIntegers)->Unit(benchmark::kMillisecond);

void MatchDoubles(benchmark::State& state) {
  const std::vector<double> v = MatchVector<double>();
  SearchTask task(v, etype::kFloat, v, etype::kFloat);
  for (auto _ : state) task.Run(Match);
  state.SetBytesProcessed(state.iterations() * 8 * int64_t(kMatchCount));
}
BENCHMARK(MatchDoubles)->Unit(benchmark::kMillisecond);

template <typename T>
void MemcmpOf(benchmark::State& state) {
  const std::vector<T> a = MatchVector<T>(), b = MatchVector<T>();
  for (auto _ : state) {
    int same = std::memcmp(a.data(), b.data(), sizeof(T) * a.size());
    benchmark::DoNotOptimize(same);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(sizeof(T)) * int64_t(kMatchCount));
}
BENCHMARK(MemcmpOf<int32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcmpOf<double>)->Unit(benchmark::kMillisecond);

// A hundred thousand distinct words K and a million probes Q drawn from
// twice as many, so that about half are found.
std::unique_ptr<Workspace> WordsWorkspace() {
  auto ws = BigWorkspace();
  for (const char* line : {"⎕RL←16807", "L←4+?220000⍴9",
                           "W←(L/⍳⍴L)⊂'abcdefghijklmnopqrstuvwxyz'[?(+/L)⍴26]",
                           "W←((W⍳W)=⍳⍴W)/W",
                           "K←100000↑W", "Q←W[?1000000⍴200000]"})
    test::TypeLine(*ws, line);
  return ws;
}

// The value of the variable with the one-letter name `letter`.
uint32_t ValueOfLetter(Workspace& ws, char letter) {
  const uint8_t code = uint8_t(Utf8LineToInternal(std::string(1, letter))[0]);
  for (uint32_t i = 0; i < ws.u16(hdr::kUserRecordCount); ++i) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
    if (ws.u8(record + symrec::kNameLength) == 1 &&
        ws.u32(record + symrec::kNameWord) >> 16 == (0x100u | code))
      return ws.u32(record + symrec::kValue);
  }
  return 0;
}

// The items of the nested vector named `letter` as strings.
std::vector<std::string> Words(Workspace& ws, char letter) {
  const ArrayView words = ViewArray(ws, ValueOfLetter(ws, letter));
  std::vector<std::string> out;
  for (uint64_t i = 0; i < words.count; ++i) {
    const ArrayView word = ItemOf(ws, words, i);
    out.emplace_back(reinterpret_cast<const char*>(word.data), size_t(word.count));
  }
  return out;
}

void IndexOfWords(benchmark::State& state) {
  const auto ws = WordsWorkspace();
  for (auto _ : state) test::TypeLine(*ws, "R←K⍳Q");
  state.SetItemsProcessed(state.iterations() * kProbeCount);
}
BENCHMARK(IndexOfWords)->Unit(benchmark::kMillisecond);

// The same answers from a map of the first position of each word.
void IndexOfWordsUnorderedMap(benchmark::State& state) {
  std::vector<std::string> table, probes;
  {
    const auto ws = WordsWorkspace();
    table = Words(*ws, 'K');
    probes = Words(*ws, 'Q');
  }
  std::vector<int32_t> out(probes.size());
  for (auto _ : state) {
    std::unordered_map<std::string, int32_t> first;
    first.reserve(table.size());
    for (size_t p = 0; p < table.size(); ++p) first.emplace(table[p], int32_t(p));
    for (size_t i = 0; i < probes.size(); ++i) {
      const auto at = first.find(probes[i]);
      out[i] = 1 + (at == first.end() ? int32_t(table.size()) : at->second);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(probes.size()));
}
BENCHMARK(IndexOfWordsUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
