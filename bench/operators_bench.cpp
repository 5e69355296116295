// Each, outer product, inner product, reduce and scan at work, each run as
// a typed line: R←A∘.×A for A←⍳2000 (the typed loops a row at a time),
// R←M+.×M for a 300 by 300 float matrix (the double multiply-add loop),
// R←A∨.∧B for 300 by 300 booleans (32 columns at a time),
// R←F¨V for V←⍳100000 with a one-line defined F (one call through the
// executor per item), R←,/X for 100000 short integer vectors, for 100000
// lists of words and for 100000 matrices, vectors and scalars of three rows
// (joined in one pass) and R←-\F for 10000 floats (every prefix reduced
// again).  Beside them, plain C++ loops doing the same work: a double loop
// filling the 2000 by 2000 products, an i-k-j loop multiplying the
// matrices, a triple loop over bytes for the booleans, a loop of out-of-line
// calls, the vectors, the lists of strings and the rows of the columns
// copied one after another, and every prefix reduced right to left.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "support/typed_lines.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(96) << 20;
constexpr int64_t kSide = 2000;
constexpr int64_t kOrder = 300;
constexpr int64_t kItems = 100000;

using test::TypeLine;

struct BenchTask {
  Workspace ws{kBlockBytes, InterpreterVocabulary()};
  explicit BenchTask(std::initializer_list<const char*> lines) {
    LayOutTask(ws, TaskStartSettings{});
    BuildClearWorkspace(ws);
    for (const char* line : lines) TypeLine(ws, line);
  }
};

void BM_OuterProductTimes(benchmark::State& state) {
  BenchTask task({"A←⍳2000"});
  for (auto _ : state) TypeLine(task.ws, "R←⍴A∘.×A");
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_OuterProductTimes)->Unit(benchmark::kMillisecond);

void BM_PlainOuterProductLoop(benchmark::State& state) {
  std::vector<int32_t> a(kSide);
  for (int64_t i = 0; i < kSide; ++i) a[size_t(i)] = int32_t(i + 1);
  std::vector<int32_t> r(size_t(kSide * kSide));
  for (auto _ : state) {
    for (int64_t i = 0; i < kSide; ++i)
      for (int64_t j = 0; j < kSide; ++j) r[size_t(i * kSide + j)] = a[size_t(i)] * a[size_t(j)];
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainOuterProductLoop)->Unit(benchmark::kMillisecond);

void BM_InnerProductPlusTimes(benchmark::State& state) {
  BenchTask task({"M←(300 300⍴⍳97)÷7"});
  for (auto _ : state) TypeLine(task.ws, "R←⍴M+.×M");
  state.SetItemsProcessed(state.iterations() * kOrder * kOrder * kOrder);
}
BENCHMARK(BM_InnerProductPlusTimes)->Unit(benchmark::kMillisecond);

void BM_PlainMatrixProductLoop(benchmark::State& state) {
  std::vector<double> m(size_t(kOrder * kOrder));
  for (int64_t i = 0; i < kOrder * kOrder; ++i) m[size_t(i)] = double(i % 97 + 1) / 7;
  std::vector<double> r(size_t(kOrder * kOrder));
  for (auto _ : state) {
    std::fill(r.begin(), r.end(), 0.0);
    for (int64_t i = 0; i < kOrder; ++i)
      for (int64_t k = 0; k < kOrder; ++k) {
        const double a = m[size_t(i * kOrder + k)];
        for (int64_t j = 0; j < kOrder; ++j)
          r[size_t(i * kOrder + j)] += a * m[size_t(k * kOrder + j)];
      }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOrder * kOrder * kOrder);
}
BENCHMARK(BM_PlainMatrixProductLoop)->Unit(benchmark::kMillisecond);

void BM_InnerProductOrAnd(benchmark::State& state) {
  BenchTask task({"A←300 300⍴1 0 0 0 0", "B←300 300⍴0 0 0 1 0 0 0"});
  for (auto _ : state) TypeLine(task.ws, "R←A∨.∧B");
  state.SetItemsProcessed(state.iterations() * kOrder * kOrder * kOrder);
}
BENCHMARK(BM_InnerProductOrAnd)->Unit(benchmark::kMillisecond);

// One byte per boolean, every term taken.
void BM_PlainOrAndLoop(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kOrder * kOrder)), b(size_t(kOrder * kOrder)), r(a.size());
  for (int64_t i = 0; i < kOrder * kOrder; ++i) {
    a[size_t(i)] = i % 5 == 0;
    b[size_t(i)] = i % 7 == 3;
  }
  for (auto _ : state) {
    for (int64_t i = 0; i < kOrder; ++i)
      for (int64_t j = 0; j < kOrder; ++j) {
        uint8_t acc = 0;
        for (int64_t k = 0; k < kOrder; ++k) acc |= a[size_t(i * kOrder + k)] & b[size_t(k * kOrder + j)];
        r[size_t(i * kOrder + j)] = acc;
      }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOrder * kOrder * kOrder);
}
BENCHMARK(BM_PlainOrAndLoop)->Unit(benchmark::kMillisecond);

void BM_EachDefinedFunction(benchmark::State& state) {
  BenchTask task({"∇Z←F X", "Z←X+1", "∇", "V←⍳100000"});
  for (auto _ : state) TypeLine(task.ws, "R←F¨V");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_EachDefinedFunction)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] int32_t PlusOne(int32_t x) { return x + 1; }

void BM_PlainCallLoop(benchmark::State& state) {
  std::vector<int32_t> v(kItems), r(kItems);
  for (int64_t i = 0; i < kItems; ++i) v[size_t(i)] = int32_t(i + 1);
  for (auto _ : state) {
    for (int64_t i = 0; i < kItems; ++i) r[size_t(i)] = PlusOne(v[size_t(i)]);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainCallLoop)->Unit(benchmark::kMillisecond);

void BM_JoinReduction(benchmark::State& state) {
  BenchTask task({"X←100000⍴(1 2 3)(4 5)(,6)"});
  for (auto _ : state) TypeLine(task.ws, "R←,/X");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JoinReduction)->Unit(benchmark::kMillisecond);

void BM_PlainJoinLoop(benchmark::State& state) {
  std::vector<std::vector<int32_t>> items;
  for (int64_t i = 0; i < kItems; ++i)
    items.push_back(i % 3 == 0 ? std::vector<int32_t>{1, 2, 3}
                    : i % 3 == 1 ? std::vector<int32_t>{4, 5}
                                 : std::vector<int32_t>{6});
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& item : items) total += item.size();
    std::vector<int32_t> r(total);
    size_t at = 0;
    for (const auto& item : items) {
      std::memcpy(r.data() + at, item.data(), 4 * item.size());
      at += item.size();
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainJoinLoop)->Unit(benchmark::kMillisecond);

// ⍪/ of matrices, vectors and scalars of three columns: every row written
// once, a scalar spread over its row.
void BM_StackReduction(benchmark::State& state) {
  BenchTask task({"X←100000⍴(2 3⍴⍳6)(7 8 9)(0)"});
  for (auto _ : state) TypeLine(task.ws, "R←⍪/X");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StackReduction)->Unit(benchmark::kMillisecond);

// The same rows stacked from C++ vectors (rows of three integers each).
void BM_PlainStackLoop(benchmark::State& state) {
  std::vector<std::vector<int32_t>> items;
  for (int64_t i = 0; i < kItems; ++i)
    items.push_back(i % 3 == 0 ? std::vector<int32_t>{1, 2, 3, 4, 5, 6}
                    : i % 3 == 1 ? std::vector<int32_t>{7, 8, 9}
                                 : std::vector<int32_t>{0});
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& item : items) total += item.size() == 1 ? 3 : item.size();
    std::vector<int32_t> r(total);
    size_t at = 0;
    for (const auto& item : items) {
      if (item.size() == 1) {
        std::fill_n(r.data() + at, 3, item[0]);
        at += 3;
        continue;
      }
      std::memcpy(r.data() + at, item.data(), 4 * item.size());
      at += item.size();
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainStackLoop)->Unit(benchmark::kMillisecond);

// ,/ of matrices, vectors and scalars of three rows: every row written once,
// a matrix giving its row, a vector its element, a scalar itself.
void BM_ColumnJoinReduction(benchmark::State& state) {
  BenchTask task({"X←100000⍴(3 2⍴⍳6)(7 8 9)(0)"});
  for (auto _ : state) TypeLine(task.ws, "R←,/X");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ColumnJoinReduction)->Unit(benchmark::kMillisecond);

// The same columns joined from C++ vectors, row by row (a matrix of two
// columns held row after row, a column of three, a scalar).
void BM_PlainColumnJoinLoop(benchmark::State& state) {
  std::vector<std::vector<int32_t>> items;
  for (int64_t i = 0; i < kItems; ++i)
    items.push_back(i % 3 == 0 ? std::vector<int32_t>{1, 2, 3, 4, 5, 6}
                    : i % 3 == 1 ? std::vector<int32_t>{7, 8, 9}
                                 : std::vector<int32_t>{0});
  for (auto _ : state) {
    size_t width = 0;
    for (const auto& item : items) width += item.size() == 6 ? 2 : 1;
    std::vector<int32_t> r(3 * width);
    size_t at = 0;
    for (size_t row = 0; row < 3; ++row)
      for (const auto& item : items) {
        if (item.size() == 6) {
          std::memcpy(r.data() + at, item.data() + 2 * row, 8);
          at += 2;
        } else {
          r[at++] = item.size() == 3 ? item[row] : item[0];
        }
      }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainColumnJoinLoop)->Unit(benchmark::kMillisecond);

void BM_JoinReductionOfWordLists(benchmark::State& state) {
  BenchTask task({"X←100000⍴('ab' 'cde')('f' 'gh' 'ijk')"});
  for (auto _ : state) TypeLine(task.ws, "R←,/X");
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JoinReductionOfWordLists)->Unit(benchmark::kMillisecond);

void BM_PlainWordListJoinLoop(benchmark::State& state) {
  std::vector<std::vector<std::string>> lists;
  for (int64_t i = 0; i < kItems; ++i)
    lists.push_back(i % 2 == 0 ? std::vector<std::string>{"ab", "cde"}
                               : std::vector<std::string>{"f", "gh", "ijk"});
  for (auto _ : state) {
    std::vector<std::string> r;
    for (const auto& list : lists) r.insert(r.end(), list.begin(), list.end());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainWordListJoinLoop)->Unit(benchmark::kMillisecond);

constexpr int64_t kPrefixes = 10000;

void BM_FloatDifferenceScan(benchmark::State& state) {
  BenchTask task({"F←(⍳10000)÷7"});
  for (auto _ : state) TypeLine(task.ws, "R←-\\F");
  state.SetItemsProcessed(state.iterations() * kPrefixes * (kPrefixes + 1) / 2);
}
BENCHMARK(BM_FloatDifferenceScan)->Unit(benchmark::kMillisecond);

// Every prefix reduced right to left.
void BM_PlainPrefixDifferences(benchmark::State& state) {
  std::vector<double> f(kPrefixes), r(kPrefixes);
  for (int64_t i = 0; i < kPrefixes; ++i) f[size_t(i)] = double(i + 1) / 7;
  for (auto _ : state) {
    for (int64_t k = 0; k < kPrefixes; ++k) {
      double acc = f[size_t(k)];
      for (int64_t j = k - 1; j >= 0; --j) acc = f[size_t(j)] - acc;
      r[size_t(k)] = acc;
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPrefixes * (kPrefixes + 1) / 2);
}
BENCHMARK(BM_PlainPrefixDifferences)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
