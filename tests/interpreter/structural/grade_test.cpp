// Grade up and grade down: random arrays of every type, rank and collation,
// at sizes on both sides of the sort's method thresholds, graded into an
// order that sorts them with equal keys in order of position; the weak-heap
// sort against the other methods; the fall-back when the workspace is
// cramped; and attentions during long grades.
#include "interpreter/structural/grade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/grade_sort.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/integer_vector_call.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;

constexpr uint8_t kGradeDownCode = 16;
constexpr uint8_t kGradeUpCode = 17;
constexpr uint32_t kGradeProperty = 0x68;

// ⍋R, ⍒R, C⍋R or C⍒R as the dispatch calls them.
IntegerVectorOutcome RunGrade(Workspace& ws, const Value* left, const Value& right, bool down,
                              uint8_t axisByte = 0) {
  const PrimitiveHandler handler = left == nullptr ? (down ? GradeDown : GradeUp)
                                                   : (down ? CollatedGradeDown : CollatedGradeUp);
  return CallIntegerVectorPrimitive(ws, handler, down ? kGradeDownCode : kGradeUpCode,
                                    kGradeProperty, left, right, axisByte);
}

// --- the model: how keys compare, told plainly ------------------------------------

// Ranks of the character codes, one table per key level: the code itself for
// the monadic grade; from a collating array, the position of each code's
// first occurrence along each axis, the last axis first, and absent codes
// after all others.
std::vector<std::vector<int64_t>> ModelRanks(const Value* collating) {
  if (collating == nullptr) {
    std::vector<int64_t> identity(256);
    for (int c = 0; c < 256; ++c) identity[size_t(c)] = c;
    return {identity};
  }
  const std::vector<uint32_t>& shape = collating->shape;
  std::vector<std::vector<int64_t>> tables(shape.size(), std::vector<int64_t>(256, INT64_MAX));
  std::vector<bool> seen(256);
  int64_t distinct = 0;
  for (size_t p = 0; p < collating->chars.size(); ++p) {
    const uint8_t c = uint8_t(collating->chars[p]);
    if (seen[c]) continue;
    seen[c] = true;
    if (shape.size() == 1) {
      tables[0][c] = distinct++;
      continue;
    }
    size_t rest = p;
    for (size_t k = 0; k < shape.size(); ++k) {
      tables[k][c] = int64_t(rest % shape[shape.size() - 1 - k]);
      rest /= shape[shape.size() - 1 - k];
    }
  }
  return tables;
}

// Cell a against cell b: negative, zero or positive.
int ModelCompare(const Value& v, uint64_t length, const std::vector<std::vector<int64_t>>& ranks,
                 uint64_t a, uint64_t b) {
  if (v.type == etype::kCharacter) {
    for (const std::vector<int64_t>& table : ranks)
      for (uint64_t p = 0; p < length; ++p) {
        const int64_t x = table[uint8_t(v.chars[a * length + p])];
        const int64_t y = table[uint8_t(v.chars[b * length + p])];
        if (x != y) return x < y ? -1 : 1;
      }
    return 0;
  }
  for (uint64_t p = 0; p < length; ++p) {
    const double x = v.type == etype::kFloat ? v.floats[a * length + p] : v.ints[a * length + p];
    const double y = v.type == etype::kFloat ? v.floats[b * length + p] : v.ints[b * length + p];
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// That `indices` orders the cells of v: a permutation of ⎕IO … ⎕IO + n − 1
// along which keys rise (fall for ⍒) and equal keys keep their order.
::testing::AssertionResult SortsStably(const std::vector<int32_t>& indices, const Value& v,
                                       const Value* collating, bool down, int32_t origin) {
  const uint64_t n = v.shape.empty() ? 1 : v.shape[0];
  const uint64_t length = n == 0 ? 0 : CountOf(v) / n;
  if (indices.size() != n) return ::testing::AssertionFailure() << "length " << indices.size();
  std::vector<bool> seen(n);
  for (int32_t index : indices) {
    const int64_t k = int64_t(index) - origin;
    if (k < 0 || uint64_t(k) >= n || seen[uint64_t(k)])
      return ::testing::AssertionFailure() << "not a permutation: " << index;
    seen[uint64_t(k)] = true;
  }
  const auto ranks = ModelRanks(collating);
  for (uint64_t i = 1; i < n; ++i) {
    const uint64_t a = uint64_t(indices[i - 1] - origin);
    const uint64_t b = uint64_t(indices[i] - origin);
    const int c = ModelCompare(v, length, ranks, a, b);
    const bool inOrder = c == 0 ? a < b : (down ? c > 0 : c < 0);
    if (!inOrder)
      return ::testing::AssertionFailure() << "cells " << a << " and " << b << " at " << i - 1;
  }
  return ::testing::AssertionSuccess();
}

// --- random arrays -------------------------------------------------------------------

// Doubles that a careless comparison gets wrong: zeros of both signs,
// neighbours within the comparison tolerance, subnormals, extremes, integers
// beyond 2^53.
const double kAwkwardDoubles[] = {0.0,     -0.0,     1.0,       1.0 + 0x1p-52, 1.0 - 0x1p-53,
                                  -1.0,    -1.0 - 0x1p-52,      4.9e-324,      -4.9e-324,
                                  2.2e-308, -2.2e-308, 1.7e308, -1.7e308,      0x1p53,
                                  0x1p53 + 2, 3.0,     -3.0,    0.5};

// Values drawn from few distinct keys (many ties) or from the whole range.
Value RandomValue(std::mt19937& rng, uint8_t type, std::vector<uint32_t> shape, bool fewKeys) {
  Value v;
  v.type = type;
  v.shape = shape;
  const uint64_t n = CountOf(v);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> few(-3, 3);
  std::uniform_int_distribution<size_t> awkward(0, std::size(kAwkwardDoubles) - 1);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  for (uint64_t i = 0; i < n; ++i) {
    switch (type) {
      case etype::kBoolean: v.ints.push_back(int32_t(rng() & 1)); break;
      case etype::kInteger: {
        const int32_t x = fewKeys ? few(rng) : any(rng);
        v.ints.push_back(rng() % 50 == 0 ? (rng() & 1 ? INT32_MIN : INT32_MAX) : x);
        break;
      }
      case etype::kFloat:
        v.floats.push_back(fewKeys || rng() % 4 == 0 ? kAwkwardDoubles[awkward(rng)] : real(rng));
        break;
      default:
        v.chars.push_back(char(fewKeys ? "abAB\x01\xF0"[rng() % 6] : char(rng() & 0xFF)));
        break;
    }
  }
  return v;
}

// Shapes on both sides of the insertion runs (16) and of the distribution
// sorts (256), cells of one element, cells of booleans across word
// boundaries, and a rank-3 array.
const std::vector<std::vector<uint32_t>> kShapes = {
    {0},      {1},     {2},      {3},      {15},     {16},      {17},      {33},
    {255},    {256},   {257},    {1000},   {3, 0},   {0, 4},    {1, 5},    {17, 2},
    {300, 3}, {40, 33}, {257, 1}, {70, 70}, {5, 3, 4}, {20, 2, 2}};

TEST(Grade, RandomArraysOfEveryTypeSortStably) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 rng(27);
  for (uint8_t type : {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter})
    for (const std::vector<uint32_t>& shape : kShapes)
      for (bool fewKeys : {true, false})
        for (bool down : {false, true}) {
          const int32_t origin = int32_t(rng() & 1);
          ws->setU16(sysvalue::kIndexOrigin, uint16_t(origin));
          const Value v = RandomValue(rng, type, shape, fewKeys);
          SCOPED_TRACE(::testing::Message() << "type " << int(type) << " rows " << shape[0]
                                            << " rank " << shape.size() << (down ? " ⍒" : " ⍋")
                                            << " origin " << origin);
          const IntegerVectorOutcome got = RunGrade(*ws, nullptr, v, down);
          ASSERT_EQ(got.error, 0);
          EXPECT_TRUE(SortsStably(got.values, v, nullptr, down, origin));
        }
}

// Collating arrays: vectors with repeats, one holding all 256 codes,
// matrices and a rank-3 array; right arguments of the same few characters
// and of any.
TEST(Grade, RandomCharactersSortStablyThroughCollatingArrays) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 rng(185);
  std::string all(256, ' ');
  for (int c = 0; c < 256; ++c) all[size_t(c)] = char(255 - c);
  std::vector<Value> collating = {Chars("bAa"), Chars("BbAaBb"), Chars(all),
                                  Reshaped(Chars("ABab"), {2, 2}),
                                  Reshaped(Chars("ABCabcxyz\x01"), {2, 5}),
                                  Reshaped(Chars(all.substr(0, 24)), {2, 3, 4})};
  for (const Value& c : collating)
    for (const std::vector<uint32_t>& shape : kShapes)
      for (bool fewKeys : {true, false})
        for (bool down : {false, true}) {
          const Value v = RandomValue(rng, etype::kCharacter, shape, fewKeys);
          SCOPED_TRACE(::testing::Message() << "collating " << c.chars.substr(0, 10) << " rank "
                                            << c.shape.size() << " rows " << shape[0] << " rank "
                                            << shape.size() << (down ? " ⍒" : " ⍋"));
          const IntegerVectorOutcome got = RunGrade(*ws, &c, v, down);
          ASSERT_EQ(got.error, 0);
          EXPECT_TRUE(SortsStably(got.values, v, &c, down, 1));
        }
}

// The keys of `v` (in the workspace at `data`) as the engine reads them.
GradeKeys KeysOf(const Value& v, const uint8_t* data, const std::vector<int32_t>& tables,
                 const uint8_t* table) {
  GradeKeys keys;
  keys.data = data;
  keys.cellLength = CountOf(v) / v.shape[0];
  switch (v.type) {
    case etype::kBoolean: keys.kind = GradeKeyKind::kBoolean; break;
    case etype::kInteger: keys.kind = GradeKeyKind::kInteger; break;
    case etype::kFloat: keys.kind = GradeKeyKind::kFloat; break;
    default:
      if (tables.empty()) {
        keys.kind = GradeKeyKind::kCollated;
        keys.collatingTable = table;
      } else {
        keys.kind = GradeKeyKind::kKeyTables;
        keys.keyTables = tables.data();
        keys.keyTableCount = uint32_t(tables.size() / 256);
      }
  }
  return keys;
}

// The weak-heap sort, which needs no room, gives the very order of the
// other methods for every kind of key.
TEST(GradeSort, InPlaceSortGivesTheSameOrder) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 rng(186);
  std::array<uint8_t, 256> table;
  for (int c = 0; c < 256; ++c) table[size_t(c)] = uint8_t(c % 7 == 0 ? 255 : (c * 37) & 0xFF);
  const std::vector<int32_t> none;
  std::vector<int32_t> axisTables(3 * 256);
  for (int32_t& entry : axisTables) entry = int32_t(rng() % 4);
  for (uint8_t type : {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter})
    for (bool withAxisTables : {false, true})
      for (const std::vector<uint32_t>& shape : kShapes) {
        if (withAxisTables && type != etype::kCharacter) continue;
        const uint32_t n = shape[0];
        Value probe;
        probe.shape = shape;
        if (n < 2 || CountOf(probe) == 0) continue;
        for (bool down : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "type " << int(type) << " rows " << n << " rank "
                                            << shape.size() << (down ? " ⍒" : " ⍋"));
          const Value v = RandomValue(rng, type, shape, rng() & 1);
          const uint32_t holder = PushValue(*ws, v);
          const uint32_t object = ws->u32(holder);
          const uint64_t bytes = ElementDataBytes(type, CountOf(v));
          const uint8_t* data = ws->at(object + 12 + 4 * int64_t(shape.size()), int64_t(bytes));
          const GradeKeys keys =
              KeysOf(v, data, withAxisTables ? axisTables : none, table.data());
          std::vector<uint8_t> chosen(4 * n), inPlace(4 * n);
          SortGradeIndices(*ws, keys, n, down, 1, chosen.data());
          SortGradeIndicesInPlace(*ws, keys, n, down, 1, inPlace.data());
          EXPECT_EQ(chosen, inPlace);
          uint32_t top = 0;
          PopStackEntries(*ws, 1, top);
        }
      }
}

// A workspace with little free room above the result: the radix sort leaves
// the keys where they are, and with less room than the result's size again
// the grade sorts in place.  The answers stay the same.
TEST(Grade, CrampedWorkspacesGiveTheSameOrder) {
  auto ws = MakeClearWorkspace(1024 * 1024);
  std::mt19937 rng(3);
  struct Case {
    const char* name;
    Value v;
    uint64_t roomPerRow;  // bytes left free per row, beyond a small margin
  } cases[] = {
      {"integers in place", RandomValue(rng, etype::kInteger, {5000}, false), 2},
      {"integers by radix, keys read in place", RandomValue(rng, etype::kInteger, {5000}, true), 8},
      {"floats by radix, keys read in place", RandomValue(rng, etype::kFloat, {5000}, false), 12},
      {"rows in place", RandomValue(rng, etype::kCharacter, {3000, 4}, true), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t n = c.v.shape[0];
    const uint32_t stackPointer = ws->u32(hdr::kStackPointer);
    const uint64_t free = ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop);
    const uint64_t argument = 64 + ElementDataBytes(c.v.type, CountOf(c.v));
    const uint64_t result = 64 + 4 * uint64_t(n);
    const uint64_t margin = 400;
    PushValue(*ws, Chars(std::string(free - argument - result - c.roomPerRow * n - margin, 'x')));
    const IntegerVectorOutcome got = RunGrade(*ws, nullptr, c.v, true);
    ASSERT_EQ(got.error, 0);
    EXPECT_TRUE(SortsStably(got.values, c.v, nullptr, true, 1));
    uint32_t top = 0;
    PopStackEntries(*ws, (stackPointer - ws->u32(hdr::kStackPointer)) / entry::kBytes, top);
  }
}

TEST(Grade, Errors) {
  auto ws = MakeClearWorkspace();
  // Arrays of 16-byte cells: no primitive makes them; their data is never read.
  Value cells;
  cells.type = etype::kCell16;
  cells.shape = {2};
  struct Case {
    const char* name;
    bool dyadic;
    Value left, right;
    uint8_t axis;
    int error;
  } cases[] = {
      {"scalar", false, {}, Int(5), 0, errc::kRank},
      {"character scalar", false, {}, Char('a'), 0, errc::kRank},
      {"nested", false, {}, Nest({Ints({1, 2}), Chars("ab")}), 0, errc::kDomain},
      {"nested before the axis", false, {}, Nest({Ints({1, 2}), Chars("ab")}), 1, errc::kDomain},
      {"an axis", false, {}, Ints({3, 1}), 1, errc::kAxis},
      {"an axis before the rank", false, {}, Int(3), 1, errc::kAxis},
      {"16-byte cells", false, {}, cells, 0, errc::kNonce},
      {"collating scalar", true, Char('A'), Chars("x"), 0, errc::kDomain},
      {"empty collating vector", true, Chars(""), Chars("x"), 0, errc::kDomain},
      {"empty collating matrix", true, Reshaped(Chars(""), {0, 3}), Chars("x"), 0, errc::kDomain},
      {"numbers on the right", true, Chars("AB"), Ints({1, 2}), 0, errc::kDomain},
      {"empty numbers on the right", true, Chars("AB"), Ints({}), 0, errc::kDomain},
      {"numbers on the left", true, Ints({1, 2}), Chars("AB"), 0, errc::kDomain},
      {"nested left before the axis", true, Nest({Chars("AB"), Chars("C")}), Chars("A"), 1,
       errc::kDomain},
      {"nested right after the axis", true, Chars("AB"), Nest({Chars("AB"), Chars("C")}), 1,
       errc::kAxis},
      {"nested right", true, Chars("AB"), Nest({Chars("AB"), Chars("C")}), 0, errc::kDomain},
      {"scalar right", true, Chars("AB"), Char('A'), 0, errc::kRank},
      {"empty right", true, Chars("AB"), Chars(""), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunGrade(*ws, c.dyadic ? &c.left : nullptr, c.right, false, c.axis).error, c.error);
  }
}

// Every method polls: an attention pressed before a long grade ends it.
TEST(Grade, ALongGradeCanBeInterrupted) {
  auto ws = MakeClearWorkspace(8 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    Value v;
  } cases[] = {
      {"booleans", RandomValue(rng, etype::kBoolean, {300000}, false)},
      {"integers by radix", RandomValue(rng, etype::kInteger, {300000}, false)},
      {"floats by radix", RandomValue(rng, etype::kFloat, {200000}, false)},
      {"characters by counting", RandomValue(rng, etype::kCharacter, {300000}, false)},
      {"rows by merging", RandomValue(rng, etype::kInteger, {100000, 2}, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    EXPECT_EQ(RunGrade(*ws, nullptr, c.v, false).error, errc::kInterrupt);
    EXPECT_EQ(frontEnd.pending, 0);
    EXPECT_EQ(VerifyHeap(*ws), "");
  }
  ws->services = nullptr;
}

}  // namespace
}  // namespace zelk
