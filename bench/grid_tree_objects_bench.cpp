// The Grid and Tree objects beside the same work done on their components
// directly: a 10^4 × 100 grid filled from one float matrix and read back as
// one nested result, and a 10^5-node tree built from one `list` matrix.
// The plain loops format and store every cell, and add and link every
// node, through the component classes without the exchange arrays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/grids/string_grid.h"
#include "components/lists/tree_view.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/os/window_system.h"
#include "support/exchange_array_builders.h"
#include "wi/forms/qwi_grid.h"
#include "wi/forms/qwi_tree.h"

namespace zelk {
namespace {

constexpr uint32_t kRows = 10000, kCols = 100, kNodes = 100000;
using Bytes = std::vector<uint8_t>;
using test_arrays::Array;
using test_arrays::Data;

class BenchSite : public QwiTaskSite {
 public:
  QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t bytes) override { pending = bytes; }
  QwiSystem* system = nullptr;
  uint32_t pending = 0;
};

void StartWindows() {
  static bool started = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return os::StartWindowSystem();
  }();
  if (!started) std::abort();
}

Bytes Nested(const std::vector<uint32_t>& shape, const std::vector<Bytes>& items) {
  const uint32_t n = uint32_t(items.size());
  Bytes bytes = Array(xarray::kNested, shape, Bytes(4 * n, 0));
  const size_t offsets = 12 + 4 * shape.size();
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t offset = uint32_t(bytes.size());
    std::memcpy(bytes.data() + offsets + 4 * k, &offset, 4);
    bytes.insert(bytes.end(), items[k].begin(), items[k].end());
  }
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

Bytes IntVector(uint32_t n) {
  std::vector<int32_t> values(n);
  for (uint32_t k = 0; k < n; ++k) values[k] = int32_t(k + 1);
  return Array(xarray::kInteger, {n}, Data(values));
}

std::vector<double> GridNumbers() {
  std::vector<double> values(size_t(kRows) * kCols);
  for (size_t k = 0; k < values.size(); ++k) values[k] = double(k) / 7.0;
  return values;
}

struct Objects {
  Objects() : system(&site) {
    StartWindows();
    site.system = &system;
  }
  ~Objects() { system.Destroy(); }
  template <typename T>
  T* Make() {
    auto* object = new T(&site, "O", &system);
    system.firstChild = object;
    return object;
  }
  BenchSite site;
  QwiSystem system;
};

void BM_GridFillFromMatrix(benchmark::State& state) {
  Objects objects;
  auto* grid = objects.Make<QwiGrid>();
  grid->Set(158, QwiArg{Array(xarray::kInteger, {}, Data<int32_t>({kRows})).data(), 16});
  grid->Set(147, QwiArg{Array(xarray::kInteger, {}, Data<int32_t>({kCols})).data(), 16});
  const Bytes write = Nested({3}, {IntVector(kRows), IntVector(kCols),
                                   Array(xarray::kFloat, {kRows, kCols}, Data(GridNumbers()))});
  for (auto _ : state) {
    if (grid->Set(2, QwiArg{write.data(), write.size()}) != 0) state.SkipWithError("fill failed");
  }
}
BENCHMARK(BM_GridFillFromMatrix)->Unit(benchmark::kMillisecond);

void BM_GridFillPlainLoop(benchmark::State& state) {
  StartWindows();
  MStringGrid grid(nullptr);
  grid.RowCount.Set(int32_t(kRows) + 1);
  grid.ColCount.Set(int32_t(kCols) + 1);
  const std::vector<double> values = GridNumbers();
  for (auto _ : state) {
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kCols; ++c) {
        const double v = values[size_t(r) * kCols + c];
        GridCellValue* record = grid.MakeCellValue(int32_t(c) + 1, int32_t(r) + 1);
        record->kind = 1;
        record->value = v;
        record->flags[0] = 1;
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", v);
        grid.CellRecord(STableCell{r + 2, c + 2})->text = std::make_unique<AnsiString>(text);
      }
    }
    benchmark::DoNotOptimize(grid.CellValue(1, 1));
  }
}
BENCHMARK(BM_GridFillPlainLoop)->Unit(benchmark::kMillisecond);

void BM_GridReadBack(benchmark::State& state) {
  Objects objects;
  auto* grid = objects.Make<QwiGrid>();
  grid->Set(158, QwiArg{Array(xarray::kInteger, {}, Data<int32_t>({kRows})).data(), 16});
  grid->Set(147, QwiArg{Array(xarray::kInteger, {}, Data<int32_t>({kCols})).data(), 16});
  const Bytes write = Nested({3}, {IntVector(kRows), IntVector(kCols),
                                   Array(xarray::kFloat, {kRows, kCols}, Data(GridNumbers()))});
  grid->Set(2, QwiArg{write.data(), write.size()});
  const Bytes read = Nested({2}, {IntVector(kRows), IntVector(kCols)});
  for (auto _ : state) {
    if (grid->Set(2, QwiArg{read.data(), read.size()}) != 0) state.SkipWithError("read failed");
  }
}
BENCHMARK(BM_GridReadBack)->Unit(benchmark::kMillisecond);

// By hand: each cell's value written as a float scalar item of a nested
// result of the same layout.
void BM_GridReadBackPlainLoop(benchmark::State& state) {
  StartWindows();
  MStringGrid grid(nullptr);
  grid.RowCount.Set(int32_t(kRows) + 1);
  grid.ColCount.Set(int32_t(kCols) + 1);
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      GridCellValue* record = grid.MakeCellValue(int32_t(c) + 1, int32_t(r) + 1);
      record->kind = 1;
      record->value = double(r * kCols + c) / 7.0;
      record->flags[0] = 1;
    }
  }
  const size_t cells = size_t(kRows) * kCols;
  for (auto _ : state) {
    std::vector<uint8_t> result(20 + 4 * cells + 20 * cells);
    size_t used = 20 + 4 * cells;
    for (uint32_t r = 0; r < kRows; ++r) {
      for (uint32_t c = 0; c < kCols; ++c) {
        const GridCellValue* record = grid.CellValue(int32_t(c) + 1, int32_t(r) + 1);
        const uint32_t offset = uint32_t(used);
        std::memcpy(&result[20 + 4 * (size_t(r) * kCols + c)], &offset, 4);
        XArrayMakeFloat(&result[used], record->value);
        used += 20;
      }
    }
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(BM_GridReadBackPlainLoop)->Unit(benchmark::kMillisecond);

Bytes TreeList() {
  std::vector<Bytes> items;
  items.reserve(size_t(kNodes) * 3);
  for (uint32_t k = 0; k < kNodes; ++k) {
    const int32_t level = int32_t(k % 4) + 1;
    items.push_back(Array(xarray::kInteger, {}, Data<int32_t>({int32_t(k + 1)})));
    items.push_back(Array(xarray::kInteger, {}, Data<int32_t>({level})));
    const std::string text = "node " + std::to_string(k);
    items.push_back(Array(xarray::kCharacter, {uint32_t(text.size())}, Bytes(text.begin(), text.end())));
  }
  return Nested({kNodes, 3}, items);
}

void BM_TreeFromList(benchmark::State& state) {
  Objects objects;
  auto* tree = objects.Make<QwiTreeView>();
  const Bytes list = TreeList();
  for (auto _ : state) {
    if (tree->Set(11, QwiArg{list.data(), list.size()}) != 0) state.SkipWithError("list failed");
  }
}
BENCHMARK(BM_TreeFromList)->Unit(benchmark::kMillisecond);

// By hand: the tree cleared and the same nodes added under the parents
// their levels give, each collapsed and given its id.
void BM_TreeFromListPlainLoop(benchmark::State& state) {
  StartWindows();
  TTreeView view(nullptr);
  for (auto _ : state) {
    view.Items().Clear();
    std::vector<TTreeNode*> parents(5, nullptr);
    for (uint32_t k = 0; k < kNodes; ++k) {
      const int32_t level = int32_t(k % 4) + 1;
      TTreeNode* node = view.Items().AddChild(parents[size_t(level - 1)], AnsiString(("node " + std::to_string(k)).c_str()));
      node->Data = intptr_t(k + 1);
      node->Collapse(false);
      parents[size_t(level)] = node;
    }
  }
}
BENCHMARK(BM_TreeFromListPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
