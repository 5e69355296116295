// The Grid and Tree objects at sizes a transcript cannot reach: a 10^4 by
// 100 grid filled and read back through one assignment each, a 10^5-node
// tree built from one `list` and read back, and the grid's edit callbacks
// with the events they queue.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/grids/string_grid.h"
#include "components/lists/tree_view.h"
#include "components/model/form.h"
#include "components/window_test_support.h"
#include "wi/forms/qwi_grid.h"
#include "wi/forms/qwi_tree.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

// A nested array of any shape from its items, in ravel order.
Bytes NestedOfShape(const std::vector<uint32_t>& shape, const std::vector<Bytes>& items) {
  const uint32_t n = uint32_t(items.size());
  Bytes bytes = Array(xarray::kNested, shape, Bytes(4 * n, 0));
  const size_t offsets = 12 + 4 * shape.size();
  size_t total = bytes.size();
  for (const Bytes& item : items) total += item.size();
  bytes.reserve(total);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t offset = uint32_t(bytes.size());
    std::memcpy(bytes.data() + offsets + 4 * k, &offset, 4);
    bytes.insert(bytes.end(), items[k].begin(), items[k].end());
  }
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

uint32_t RankOf(const uint8_t* array) { return Word(array + 8) >> 18; }
uint8_t TypeOf(const uint8_t* array) { return uint8_t(Word(array + 8)); }
// Item k of a nested array.
const uint8_t* ItemOf(const uint8_t* array, uint64_t k) {
  return array + Word(array + 12 + 4 * RankOf(array) + 4 * k);
}
double FloatOf(const uint8_t* scalar) {
  double v;
  std::memcpy(&v, scalar + 12, 8);
  return v;
}

class GridTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelk::testing::StartHeadlessWindows();
    site.system = &system;
  }
  void TearDown() override {
    while (system.firstChild != nullptr) system.firstChild->Destroy();
  }
  template <typename T>
  T* Make() {
    auto* object = new T(&site, "O", &system);
    object->nextSibling = system.firstChild;
    system.firstChild = object;
    return object;
  }
  // A read that may outgrow the room: the member asks for the length it needs.
  int GetLarge(QwiObj* object, int member, std::vector<uint8_t>& out) {
    out.assign(64, 0);
    site.pendingResult = 0;
    int code = object->Get(member, out.data(), int64_t(out.size()));
    if (code == 4 && site.pendingResult > out.size()) {
      out.assign(site.pendingResult, 0);
      code = object->Get(member, out.data(), int64_t(out.size()));
    }
    return code;
  }
  const std::vector<uint8_t>& Pending() { return *system.pendingLargeResult; }

  FakeSite site;
  QwiSystem system{&site};
};

// --- Tree ------------------------------------------------------------------------------

TEST_F(GridTreeTest, AHundredThousandNodeTreeFromOneListReadsBackIdentically) {
  auto* tree = Make<QwiTreeView>();
  // Levels that climb and fall: runs down to depth 6, then back to the top.
  constexpr uint32_t kNodes = 100000;
  std::vector<Bytes> items;
  items.reserve(size_t(kNodes) * 5);
  std::vector<int32_t> levels(kNodes);
  for (uint32_t k = 0; k < kNodes; ++k) {
    levels[k] = int32_t(k % 7) < 4 ? int32_t(k % 7) + 1 : int32_t(7 - k % 7);
    items.push_back(Int(int32_t(k + 1)));
    items.push_back(Int(levels[k]));
    items.push_back(Text(Internal("node " + std::to_string(k))));
    items.push_back(Ints({1, 1, 0, 0}));
    items.push_back(k % 5 == 0 ? Nested({Text("highlightbold")}) : Text(""));
  }
  const Bytes list = NestedOfShape({kNodes, 5}, items);
  ASSERT_EQ(tree->Set(11, Arg(list)), 0);
  EXPECT_EQ(tree->View()->GetNodeCount(), int32_t(kNodes));

  std::vector<uint8_t> read;
  ASSERT_EQ(GetLarge(tree, 11, read), 0);
  ASSERT_EQ(Word(read.data() + 12), kNodes);
  ASSERT_EQ(Word(read.data() + 16), 5u);
  for (uint32_t k = 0; k < kNodes; ++k) {
    const uint8_t* id = ItemOf(read.data(), 5 * k);
    const uint8_t* level = ItemOf(read.data(), 5 * k + 1);
    ASSERT_EQ(Int32(id + 12), int32_t(k + 1)) << k;
    ASSERT_EQ(Int32(level + 12), levels[k]) << k;
    ASSERT_EQ(TextOf(ItemOf(read.data(), 5 * k + 2)), Internal("node " + std::to_string(k)));
    const std::vector<std::string> names = TextsOf(ItemOf(read.data(), 5 * k + 4));
    const bool parent = k + 1 < kNodes && levels[k + 1] > levels[k];
    std::vector<std::string> expected;
    if (k % 5 == 0) expected.push_back(Internal("highlightbold"));
    if (parent) {
      expected.push_back(Internal("haschildren"));
      expected.push_back(Internal("forceparent"));
    }
    ASSERT_EQ(names, expected) << k;
  }
  // What was read, given back, reads the same again.
  ASSERT_EQ(tree->Set(11, Arg(read)), 0);
  std::vector<uint8_t> again;
  ASSERT_EQ(GetLarge(tree, 11, again), 0);
  EXPECT_EQ(again, read);
}

TEST_F(GridTreeTest, ABadListLeavesTheTreeAsItWas) {
  auto* tree = Make<QwiTreeView>();
  const Bytes good = NestedOfShape({2, 3}, {Int(1), Int(1), Text("A"), Int(2), Int(2), Text("B")});
  ASSERT_EQ(tree->Set(11, Arg(good)), 0);
  std::vector<uint8_t> before;
  ASSERT_EQ(GetLarge(tree, 11, before), 0);
  // A bad state name in the last row, a text that is not text, characters.
  const std::vector<Bytes> bad{
      NestedOfShape({2, 5}, {Int(0), Int(1), Text("x"), Ints({1, 1, 0, 0}), Text(""), Int(0),
                             Int(1), Text("y"), Ints({1, 1, 0, 0}), Text("shiny")}),
      NestedOfShape({1, 3}, {Int(0), Int(1), Int(5)}),
      Text("abc")};
  for (const Bytes& argument : bad) {
    EXPECT_EQ(tree->Set(11, Arg(argument)), 12);
    std::vector<uint8_t> after;
    ASSERT_EQ(GetLarge(tree, 11, after), 0);
    EXPECT_EQ(after, before);
  }
}

// --- Grid ------------------------------------------------------------------------------

TEST_F(GridTreeTest, ATenThousandByHundredGridFilledFromOneMatrixReadsBackExactly) {
  auto* grid = Make<QwiGrid>();
  constexpr uint32_t kRows = 10000, kCols = 100;
  ASSERT_EQ(grid->Set(158, Arg(Int(kRows))), 0);
  ASSERT_EQ(grid->Set(147, Arg(Int(kCols))), 0);
  std::vector<int32_t> rows(kRows), cols(kCols);
  for (uint32_t r = 0; r < kRows; ++r) rows[r] = int32_t(r + 1);
  for (uint32_t c = 0; c < kCols; ++c) cols[c] = int32_t(c + 1);

  // Numbers of every kind, texts and an empty text, mixed in one matrix.
  std::vector<Bytes> items;
  items.reserve(size_t(kRows) * kCols);
  auto number = [](uint32_t r, uint32_t c) { return (double(r) - 5000.5) / double(c + 3) * 1e-3; };
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      if (c % 10 == 3) items.push_back(Text(Internal("t" + std::to_string(r))));
      else if (c % 10 == 7) items.push_back(Text(""));
      else if (c % 10 == 5) items.push_back(Int(int32_t(r * c) - 7));
      else items.push_back(Floats({number(r, c)}));
    }
  }
  const Bytes values = NestedOfShape({kRows, kCols}, items);
  const Bytes write = Nested({Ints(rows), Ints(cols), values});
  ASSERT_EQ(grid->Set(2, Arg(write)), 0);

  const Bytes read = Nested({Ints(rows), Ints(cols)});
  ASSERT_EQ(grid->Set(2, Arg(read)), 0);
  const uint8_t* result = Pending().data();
  ASSERT_EQ(Word(result + 12), kRows);
  ASSERT_EQ(Word(result + 16), kCols);
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kCols; ++c) {
      const uint8_t* item = ItemOf(result, uint64_t(r) * kCols + c);
      if (c % 10 == 3) {
        ASSERT_EQ(TextOf(item), Internal("t" + std::to_string(r)));
      } else if (c % 10 == 7) {
        ASSERT_EQ(TypeOf(item), xarray::kCharacter);
        ASSERT_EQ(Word(item + 12), 0u);
      } else if (c % 10 == 5) {
        ASSERT_EQ(FloatOf(item), double(int32_t(r * c) - 7));
      } else {
        ASSERT_EQ(FloatOf(item), number(r, c)) << r << " " << c;
      }
    }
  }
  // The shown texts: a number by "%.15g".
  ASSERT_EQ(grid->Set(0, Arg(Ints({2, 1}))), 0);
  EXPECT_EQ(TextOf(ItemOf(Pending().data(), 0)), Internal("-1.6665"));
}

TEST_F(GridTreeTest, EditingANumberCellConvertsOrMarksItInvalidAndQueuesOnChange) {
  auto* grid = Make<QwiGrid>();
  ASSERT_EQ(QwiSetEventHandler(grid, 23, Arg(Text("x"))), 0);
  ASSERT_EQ(grid->Set(2, Arg(Floats({1, 2, 2.5}))), 0);  // row 1, column 2: 2.5
  const Bytes format = Nested({Int(1), Int(2), Text("0.00")});
  ASSERT_EQ(grid->Set(150, Arg(format)), 0);
  MStringGrid* component = grid->Grid();
  const int32_t column = 2, row = 1;  // with one header row and column

  // The editor starts from the value, not the formatted text; what it
  // gives back goes through the grid into the cell and on to the object.
  EXPECT_STREQ(component->GetEditText(column, row).c_str(), "2.5");

  // A number: the value, valid, the text by the format.
  component->SetEditText(column, row, AnsiString("7.126"));
  EXPECT_STREQ(component->GetCellTextAt(row, column)->c_str(), "7.13");
  ASSERT_EQ(grid->Set(2, Arg(Ints({1, 2}))), 0);
  EXPECT_EQ(FloatOf(ItemOf(Pending().data(), 0)), 7.126);

  // Not a number: the typed text stays, the value reads the conversion
  // error value and valid reads 0.
  component->SetEditText(column, row, AnsiString("seven"));
  EXPECT_STREQ(component->GetCellTextAt(row, column)->c_str(), "seven");
  ASSERT_EQ(grid->Set(2, Arg(Ints({1, 2}))), 0);
  EXPECT_EQ(FloatOf(ItemOf(Pending().data(), 0)), -1.7E308);
  ASSERT_EQ(grid->Set(162, Arg(Ints({1, 2}))), 0);
  EXPECT_EQ(Int32(ItemOf(Pending().data(), 0) + 12), 0);

  // A text cell is always valid.
  component->SetEditText(1, 3, AnsiString("words"));

  ASSERT_EQ(system.count, 3);
  const std::vector<std::array<int32_t, 4>> expected{{1, 2, 1, 0}, {1, 2, 0, 0}, {3, 1, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    const QwiEventRecord& event = system.ring[(system.head + k) % kQwiRingSize];
    EXPECT_EQ(event.eventCode, 23);
    EXPECT_EQ(event.arguments, expected[size_t(k)]) << k;
  }
}

TEST_F(GridTreeTest, ACellThatRefusesSelectionQueuesNothing) {
  auto* grid = Make<QwiGrid>();
  ASSERT_EQ(QwiSetEventHandler(grid, 40, Arg(Text("x"))), 0);
  ASSERT_EQ(grid->Set(139, Arg(Ints({2, 3, 0}))), 0);
  bool allow = true;
  grid->CanSelectCell(nullptr, 3, 2, allow);  // data row 2, column 3
  EXPECT_FALSE(allow);
  EXPECT_EQ(system.count, 0);
  grid->CanSelectCell(nullptr, 1, 1, allow = true);
  EXPECT_TRUE(allow);
  ASSERT_EQ(system.count, 1);
  const std::array<int32_t, 4> where{1, 1, 0, 0};
  EXPECT_EQ(system.ring[system.head].arguments, where);
}

}  // namespace
}  // namespace zelk::qwi_test
