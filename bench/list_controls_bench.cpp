// The list controls' speed: a list box of 10^6 rows and a grid of
// 10^4 × 100 cells each scrolled one page down with the repaint drawn, and
// 10^5 nodes inserted into a tree view.  Each beside a plain loop: the
// page's texts looked up and the frame's pixels written; the nodes
// allocated and linked by hand.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/grids/string_grid.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "platform/framework/window.h"
#include "platform/os/window_system.h"

namespace zelk {
namespace {

constexpr int32_t kFrameWidth = 400, kFrameHeight = 300;

std::unique_ptr<LWindow> BenchWindow() {
  static bool started = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return os::StartWindowSystem();
  }();
  if (!started) std::abort();
  auto window = std::make_unique<LWindow>(os::WindowKind::Plain, os::Rect{50, 50, 50 + kFrameHeight, 50 + kFrameWidth},
                                          "Bench", 0, nullptr);
  window->Show();
  window->UpdatePort();
  return window;
}

void BM_ListBoxPageScroll(benchmark::State& state) {
  std::unique_ptr<LWindow> window = BenchWindow();
  auto* box = new TListBox(nullptr);
  box->PutInside(window.get());
  box->ResizeFrameTo(kFrameWidth, kFrameHeight, false);
  for (int32_t i = 0; i < 1000000; ++i) box->Items().Add(("Item " + std::to_string(i)).c_str());
  window->UpdatePort();
  const int32_t page = kFrameHeight / box->ItemHeight.Get();
  int32_t top = 0;
  for (auto _ : state) {
    top = top + page < 1000000 - page ? top + page : 0;
    box->TopIndex.Set(top);
    window->UpdatePort();
  }
  if (box->TopIndex.Get() != top) state.SkipWithError("the list did not scroll");
}
BENCHMARK(BM_ListBoxPageScroll)->Unit(benchmark::kMicrosecond);

// By hand: the page's strings found in a vector of 10^6 and the frame's
// pixels written, one row band per item.
void BM_ListBoxPageScrollPlainLoop(benchmark::State& state) {
  std::vector<std::string> items;
  items.reserve(1000000);
  for (int32_t i = 0; i < 1000000; ++i) items.push_back("Item " + std::to_string(i));
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight);
  const int32_t page = kFrameHeight / 18;
  int32_t top = 0;
  for (auto _ : state) {
    top = top + page < 1000000 - page ? top + page : 0;
    for (int32_t row = 0; row < page; ++row) {
      auto colour = static_cast<uint32_t>(items[size_t(top + row)].size());
      std::fill_n(&frame[size_t(row) * 18 * kFrameWidth], size_t(18) * kFrameWidth, colour);
    }
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_ListBoxPageScrollPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_GridPageScroll(benchmark::State& state) {
  std::unique_ptr<LWindow> window = BenchWindow();
  auto* grid = new MStringGrid(nullptr);
  grid->PutInside(window.get());
  grid->ResizeFrameTo(kFrameWidth, kFrameHeight, false);
  grid->RowCount.Set(10000);
  grid->ColCount.Set(100);
  for (int32_t r = 0; r < 10000; ++r) {
    for (int32_t c = 0; c < 100; ++c) grid->Cells[c][r].Set((std::to_string(c) + "." + std::to_string(r)).c_str());
  }
  window->UpdatePort();
  const int32_t page = grid->VisibleRowCount.Get();
  int32_t top = 1;
  for (auto _ : state) {
    top = top + page < 10000 - page ? top + page : 1;
    grid->TopRow.Set(top);
    window->UpdatePort();
  }
  if (grid->TopRow.Get() != top) state.SkipWithError("the grid did not scroll");
}
BENCHMARK(BM_GridPageScroll)->Unit(benchmark::kMicrosecond);

// By hand: the page's cell texts found in a table of 10^6 strings and the
// frame's pixels written, one band per cell.
void BM_GridPageScrollPlainLoop(benchmark::State& state) {
  std::vector<std::string> cells(size_t(10000) * 100);
  for (int32_t r = 0; r < 10000; ++r) {
    for (int32_t c = 0; c < 100; ++c) cells[size_t(r) * 100 + size_t(c)] = std::to_string(c) + "." + std::to_string(r);
  }
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight);
  const int32_t rows = kFrameHeight / 24, cols = kFrameWidth / 64;
  int32_t top = 1;
  for (auto _ : state) {
    top = top + rows < 10000 - rows ? top + rows : 1;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        auto colour = static_cast<uint32_t>(cells[size_t(top + r) * 100 + size_t(c)].size());
        for (int32_t y = 0; y < 24; ++y) {
          std::fill_n(&frame[size_t(r * 24 + y) * kFrameWidth + size_t(c) * 64], 64, colour);
        }
      }
    }
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_GridPageScrollPlainLoop)->Unit(benchmark::kMicrosecond);

// 10^5 nodes: 1000 top-level nodes of 99 children each.
void BM_TreeInsert100000Nodes(benchmark::State& state) {
  for (auto _ : state) {
    TTreeView tree(nullptr);
    for (int32_t i = 0; i < 1000; ++i) {
      TTreeNode* parent = tree.Items().AddChild(nullptr, "Node");
      for (int32_t j = 0; j < 99; ++j) tree.Items().AddChild(parent, "Leaf");
    }
    if (tree.Items().Count() != 100000) state.SkipWithError("nodes were lost");
  }
}
BENCHMARK(BM_TreeInsert100000Nodes)->Unit(benchmark::kMillisecond);

// By hand: the same nodes allocated with their texts and linked as a tree.
struct PlainNode {
  std::string text;
  PlainNode* parent = nullptr;
  PlainNode* first_child = nullptr;
  PlainNode* last_child = nullptr;
  PlainNode* next = nullptr;
};

void BM_TreeInsert100000NodesPlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<PlainNode>> nodes;
    PlainNode root;
    auto add = [&](PlainNode* parent, const char* text) {
      nodes.push_back(std::make_unique<PlainNode>());
      PlainNode* n = nodes.back().get();
      n->text = text;
      n->parent = parent;
      if (parent->last_child) parent->last_child->next = n;
      else parent->first_child = n;
      parent->last_child = n;
      return n;
    };
    for (int32_t i = 0; i < 1000; ++i) {
      PlainNode* parent = add(&root, "Node");
      for (int32_t j = 0; j < 99; ++j) add(parent, "Leaf");
    }
    benchmark::DoNotOptimize(nodes.data());
  }
}
BENCHMARK(BM_TreeInsert100000NodesPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
