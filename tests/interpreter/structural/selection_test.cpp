// What the sessions of first, pick, squad, take, drop, rotate, transpose and
// disclose cannot reach: arrays of 16-byte cells, which only outside sources
// make; empty nested arrays that store no prototype; and boolean results over
// a free space full of set bits.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/disclose.h"
#include "interpreter/structural/first_pick.h"
#include "interpreter/structural/rotate.h"
#include "interpreter/structural/squad.h"
#include "interpreter/structural/take_drop.h"
#include "interpreter/structural/transpose.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::Bools;
using test::Int;
using test::Ints;
using test::Nest;
using test::PushValue;
using test::RaisedCode;
using test::Render;
using test::Reshaped;
using test::UnusedBitsClear;
using test::Value;

// Token bytes (twice the symbol code plus one).
constexpr uint8_t kUpArrow = 2 * 89 + 1;
constexpr uint8_t kDownArrow = 2 * 85 + 1;
constexpr uint8_t kRightShoe = 2 * 88 + 1;
constexpr uint8_t kSquad = 2 * 111 + 1;
constexpr uint8_t kCircleStile = 2 * 18 + 1;
constexpr uint8_t kTranspose = 2 * 19 + 1;

using Cell = std::array<uint8_t, 16>;

// Cell n: sixteen different bytes, none zero, so that a cell read as 8 bytes
// or as 1 shows.
Cell CellNumber(int n) {
  Cell c;
  for (int b = 0; b < 16; ++b) c[b] = uint8_t(16 * n + b + 1);
  return c;
}
const Cell kZeroCell{};

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = test::MakeClearWorkspace(2 << 20); }
  Workspace& ws() { return *ws_; }

  uint32_t Top() { return ws().u32(hdr::kStackPointer); }
  uint32_t TopObject() { return ws().u32(Top() + entry::kValue); }

  // An array of 16-byte cells: cell numbers `first`, `first` + 1, … in ravel
  // order.  Owned by a new stack entry.
  void PushCells(std::vector<uint32_t> shape, int first) {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    const uint32_t at = AllocateArray(ws(), int64_t(n), 4 * uint32_t(shape.size()), etype::kCell16);
    for (size_t k = 0; k < shape.size(); ++k) ws().setU32(at + 4 * k, shape[k]);
    const int64_t data = at + 4 * int64_t(shape.size());
    for (uint64_t i = 0; i < n; ++i) {
      const Cell c = CellNumber(first + int(i));
      std::memcpy(ws().at(data + 16 * int64_t(i), 16), c.data(), 16);
    }
  }
  // A nested vector of the arrays the pushers make (each pops what it pushed).
  void PushNested(const std::vector<std::function<void()>>& items) {
    std::vector<uint32_t> made;
    uint32_t bytes = 0;
    for (const auto& push : items) {
      push();
      made.push_back(Top());
      bytes += ws().u32(TopObject() + obj::kSize);
    }
    NestedBuilder builder(ws(), items.size(), bytes);
    for (uint32_t slot : made) builder.AppendValue(ws().u32(slot + entry::kValue));
    builder.Finish();
    // The items' own entries stay beneath: harmless for these tests.
  }

  // Runs a primitive on the arguments the pushers make, laid out as the
  // dispatcher has them (right, function, left); returns the result object.
  uint32_t Run(PrimitiveHandler handler, uint8_t token, const std::function<void()>& pushRight,
               const std::function<void()>& pushLeft = nullptr, uint8_t axis = 0) {
    pushRight();
    const uint32_t rightSlot = Top();
    const uint32_t function =
        PushStackEntry(ws(), StackEntry{syn::kPrimitive, 0, uint32_t(token) | uint32_t(axis) << 16});
    uint32_t leftSlot = 0;
    if (pushLeft) {
      pushLeft();
      leftSlot = Top();
    }
    ws().setU32(hdr::kPropertyWord, 0);
    ws().setU8(hdr::kLeftDescriptor + desc::kType, 0);
    if (leftSlot != 0) LoadArgument(ws(), 0, hdr::kLeftDescriptor, leftSlot);
    LoadArgument(ws(), 0, hdr::kRightDescriptor, rightSlot);
    const uint32_t left = leftSlot != 0 ? ws().u32(leftSlot + entry::kValue) : 0;
    handler(ws(), left, ws().u32(rightSlot + entry::kValue), function, 0);
    return TopObject();
  }
  std::function<void()> Pusher(const Value& v) {
    return [this, v] { PushValue(ws(), v); };
  }

  std::vector<uint32_t> ShapeOf(uint32_t object) {
    std::vector<uint32_t> shape(ArrayRank(ws(), object));
    for (size_t k = 0; k < shape.size(); ++k) shape[k] = ws().u32(object + obj::kShape + 4 * k);
    return shape;
  }
  std::vector<Cell> CellsOf(uint32_t object) {
    std::vector<Cell> cells(ElementCount(ws(), object));
    const int64_t data = object + obj::kShape + ws().u16(object + obj::kRankBytes);
    for (size_t i = 0; i < cells.size(); ++i)
      std::memcpy(cells[i].data(), ws().at(data + 16 * int64_t(i), 16), 16);
    return cells;
  }

  // Sets every byte of the free space between the heap and the stack.
  void DirtyFreeSpace() {
    const int64_t from = ws().u32(hdr::kHeapTop);
    const int64_t to = ws().u32(hdr::kStackPointer) - 64;
    std::memset(ws().at(from, to - from), 0xA5, size_t(to - from));
  }

  std::unique_ptr<Workspace> ws_;
};

// --- 16-byte cells ------------------------------------------------------------------

TEST_F(SelectionTest, SixteenByteCellsMoveWhole) {
  const auto matrix = [this] { PushCells({2, 3}, 0); };  // cells 0 1 2 / 3 4 5
  const auto vector = [this] { PushCells({3}, 0); };
  struct Case {
    const char* name;
    std::function<uint32_t()> run;
    std::vector<uint32_t> shape;
    std::vector<int> cells;  // cell numbers, -1 for the zero fill
  };
  const std::vector<Case> cases = {
      {"first", [&] { return Run(First, kUpArrow, matrix); }, {}, {0}},
      {"pick", [&] { return Run(Pick, kRightShoe, vector, Pusher(Int(2))); }, {}, {1}},
      {"squad element", [&] { return Run(SquadIndex, kSquad, matrix, Pusher(Ints({2, 3}))); },
       {}, {5}},
      {"squad along an axis",
       [&] { return Run(SquadIndex, kSquad, matrix, Pusher(Int(2)), 1); }, {3}, {3, 4, 5}},
      {"overtake", [&] { return Run(Take, kUpArrow, matrix, Pusher(Ints({1, -4}))); },
       {1, 4}, {-1, 0, 1, 2}},
      {"take along an axis", [&] { return Run(Take, kUpArrow, matrix, Pusher(Int(-2)), 2); },
       {2, 2}, {1, 2, 4, 5}},
      {"drop", [&] { return Run(Drop, kDownArrow, matrix, Pusher(Int(1)), 1); }, {1, 3},
       {3, 4, 5}},
      {"rotate", [&] { return Run(Rotate, kCircleStile, matrix, Pusher(Ints({1, 2}))); },
       {2, 3}, {1, 2, 0, 5, 3, 4}},
      {"transpose", [&] { return Run(TransposeMonadic, kTranspose, matrix); }, {3, 2},
       {0, 3, 1, 4, 2, 5}},
      {"diagonal", [&] { return Run(TransposeDyadic, kTranspose, matrix, Pusher(Ints({1, 1}))); },
       {2}, {0, 4}},
      {"disclose",
       [&] {
         return Run(Disclose, kRightShoe,
                    [&] { PushNested({vector, [this] { PushCells({2}, 10); }}); });
       },
       {2, 3}, {0, 1, 2, 10, 11, -1}},
  };
  for (const Case& c : cases) {
    SetUp();
    uint32_t result = 0;
    ASSERT_EQ(RaisedCode(ws(), [&] { result = c.run(); }), 0) << c.name;
    EXPECT_EQ(ws().u8(result + obj::kType), etype::kCell16) << c.name;
    EXPECT_EQ(ShapeOf(result), c.shape) << c.name;
    std::vector<Cell> expected;
    for (int n : c.cells) expected.push_back(n < 0 ? kZeroCell : CellNumber(n));
    EXPECT_EQ(CellsOf(result), expected) << c.name;
    EXPECT_EQ(VerifyHeap(ws()), "") << c.name;
  }
}

TEST_F(SelectionTest, DiscloseKeepsCellsWholeAsItemsBesideCharacters) {
  const uint32_t result = Run(Disclose, kRightShoe, [this] {
    PushNested({[this] { PushValue(ws(), test::Chars("ab")); }, [this] { PushCells({1}, 7); }});
  });
  ASSERT_EQ(ws().u8(result + obj::kType), etype::kNested);
  EXPECT_EQ(ShapeOf(result), (std::vector<uint32_t>{2, 2}));
  const uint32_t cell = NestedItem(ws(), result, 2);
  ASSERT_EQ(ws().u8(cell + obj::kType), etype::kCell16);
  EXPECT_EQ(CellsOf(cell), std::vector<Cell>{CellNumber(7)});
  // The fill beside the cell is a boolean 0.
  EXPECT_EQ(Render(ws(), NestedItem(ws(), result, 3)), "B:0");
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(SelectionTest, DiscloseRefusesToWidenNumbersIntoCells) {
  const int code = RaisedCode(ws(), [&] {
    Run(Disclose, kRightShoe,
        [this] { PushNested({[this] { PushCells({2}, 0); }, Pusher(Ints({1, 2}))}); });
  });
  EXPECT_EQ(code, errc::kNonce);
}

// --- empty nested arrays without a prototype ---------------------------------------

// An empty nested array that stores no prototype has the empty integer
// vector for one: first gives it, take pads with it and keeps it, disclose
// takes its shape, and every result keeps it as its stored prototype.
TEST_F(SelectionTest, AnEmptyNestedArrayWithoutPrototypeHasTheEmptyIntegerVector) {
  const Value bare = Nest({});  // stores nothing after its shape
  const Value bareMatrix = Reshaped(Nest({}), {2, 0});
  struct Case {
    const char* name;
    std::function<uint32_t()> run;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"first", [&] { return Run(First, kUpArrow, Pusher(bare)); }, "I[0]:"},
      {"overtake", [&] { return Run(Take, kUpArrow, Pusher(bare), Pusher(Int(2))); },
       "N[2]:(I[0]:) (I[0]:)"},
      {"empty take", [&] { return Run(Take, kUpArrow, Pusher(bare), Pusher(Int(0))); },
       "N[0]:proto(I[0]:)"},
      {"matrix overtake",
       [&] { return Run(Take, kUpArrow, Pusher(bareMatrix), Pusher(Ints({1, 1}))); },
       "N[1 1]:(I[0]:)"},
      {"drop", [&] { return Run(Drop, kDownArrow, Pusher(bareMatrix), Pusher(Ints({1, 0}))); },
       "N[1 0]:proto(I[0]:)"},
      {"transpose", [&] { return Run(TransposeMonadic, kTranspose, Pusher(bareMatrix)); },
       "N[0 2]:proto(I[0]:)"},
      {"disclose", [&] { return Run(Disclose, kRightShoe, Pusher(bare)); }, "I[0 0]:"},
      {"disclose of a matrix", [&] { return Run(Disclose, kRightShoe, Pusher(bareMatrix)); },
       "I[2 0 0]:"},
      {"disclose of an item without one",
       [&] { return Run(Disclose, kRightShoe, Pusher(Nest({bare}))); }, "N[1 0]:proto(I[0]:)"},
      {"overtake of an item without one",
       [&] { return Run(Take, kUpArrow, Pusher(Nest({bare})), Pusher(Int(2))); },
       "N[2]:(N[0]:) (N[0]:proto(I[0]:))"},
  };
  for (const Case& c : cases) {
    SetUp();
    uint32_t result = 0;
    ASSERT_EQ(RaisedCode(ws(), [&] { result = c.run(); }), 0) << c.name;
    EXPECT_EQ(Render(ws(), result), c.expected) << c.name;
    EXPECT_EQ(VerifyHeap(ws()), "") << c.name;
  }
}

// --- booleans over a dirty free space -------------------------------------------------

// Every boolean result is exact, and leaves the bits after its last element
// zero, though the free space it was made in held set bits.
TEST_F(SelectionTest, BooleanResultsClearTheBitsAfterTheirLastElement) {
  std::vector<int32_t> bits(105);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7 + i / 5) % 3 == 0;
  const Value vector = Bools(bits);
  const Value matrix = Reshaped(Bools(bits), {3, 35});
  const auto element = [&](size_t i) { return std::string(bits[i] ? "1" : "0"); };
  struct Case {
    const char* name;
    std::function<uint32_t()> run;
    std::string expected;
  };
  std::string overtake = "B[40]:";
  for (size_t i = 0; i < 40; ++i) overtake += (i ? " " : "") + (i < 3 ? element(i) : "0");
  std::string rotated = "B[105]:";
  for (size_t i = 0; i < 105; ++i) rotated += (i ? " " : "") + element((i + 33) % 105);
  std::string transposed = "B[35 3]:";
  for (size_t i = 0; i < 105; ++i) transposed += (i ? " " : "") + element((i % 3) * 35 + i / 3);
  std::string dropped = "B[37]:";
  for (size_t i = 0; i < 37; ++i) dropped += (i ? " " : "") + element(i + 68);
  const std::vector<Case> cases = {
      {"overtake", [&] { return Run(Take, kUpArrow, Pusher(Bools({bits[0], bits[1], bits[2]})),
                                    Pusher(Int(40))); },
       overtake},
      {"drop", [&] { return Run(Drop, kDownArrow, Pusher(vector), Pusher(Int(68))); }, dropped},
      {"rotate", [&] { return Run(Rotate, kCircleStile, Pusher(vector), Pusher(Int(33))); },
       rotated},
      {"transpose", [&] { return Run(TransposeMonadic, kTranspose, Pusher(matrix)); },
       transposed},
      {"first", [&] { return Run(First, kUpArrow, Pusher(matrix)); }, "B:" + element(0)},
      {"pick", [&] { return Run(Pick, kRightShoe, Pusher(vector), Pusher(Int(35))); },
       "B:" + element(34)},
  };
  for (const Case& c : cases) {
    SetUp();
    DirtyFreeSpace();
    uint32_t result = 0;
    ASSERT_EQ(RaisedCode(ws(), [&] { result = c.run(); }), 0) << c.name;
    EXPECT_EQ(Render(ws(), result), c.expected) << c.name;
    EXPECT_TRUE(UnusedBitsClear(ws(), result)) << c.name;
  }
}

}  // namespace
}  // namespace zelk
