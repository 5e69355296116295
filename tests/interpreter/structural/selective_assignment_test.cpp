// Selective assignment below the session: targets whose item words share an
// item, a stale store request of pick, and a random stress test of
// selective assignments against a plain model, every line heap-checked.
#include "interpreter/structural/selective_assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_test_base.h"

namespace zelk {
namespace {

class SelectiveAssignmentTest : public test::LineTestBase {
 protected:
  // Makes item word `to` of the nested array at `nested` name the item that
  // word `from` names: both words then reach one embedded item.
  void ShareWords(uint32_t nested, uint32_t from, uint32_t to) {
    ASSERT_EQ(ws_->u8(nested + obj::kType), etype::kNested);
    const int64_t words = int64_t(nested) + obj::kShape + ws_->u16(nested + obj::kRankBytes);
    ws_->setU32(words + 4 * to, ws_->u32(words + 4 * from));
  }

  // What a line shows, without the blanks a session drops at line ends.
  std::string Shown(const std::string& line) {
    std::string out;
    for (char c : Run(line)) {
      if (c == '\n')
        while (!out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    }
    return out;
  }
};

// A store through one of two item words that name the same embedded item
// changes only what that word reaches: the target is rebuilt, never written
// in place, whichever store would otherwise fit.
TEST_F(SelectiveAssignmentTest, SharedItemsAreRebuiltNotWrittenInPlace) {
  struct Case {
    const char* assignment;
    const char* shown;
  };
  const Case cases[] = {
      {"(2 1⊃A)←99", " 1 2 3  99 2 3  7 8 9\n"},       // an element, same type
      {"(2⊃A)←4 5 6", " 1 2 3  4 5 6  7 8 9\n"},        // an item of the same size
      {"(2 3⊃A)←'x'", " 1 2 3  1 2 x   7 8 9\n"},        // a mixed rebuild
      {"(∊A)←⍳9", " 1 2 3  4 5 6  7 8 9\n"},            // the leaves
      {"((⊂,2)⊃A)←⊂'ab'", " 1 2 3   ab   7 8 9\n"},     // an item through the tree
  };
  for (const Case& c : cases) {
    Run("A←(1 2 3)(0 0 0)(7 8 9)");
    ShareWords(ValueOf("A"), 0, 1);
    EXPECT_EQ(Shown(c.assignment), "");
    EXPECT_EQ(Shown("A"), c.shown) << c.assignment;
  }
  // Sharing one level down: the second item's two words name one item.
  Run("A←(5 6)((1 2 3)(0 0 0))");
  const uint32_t outer = ValueOf("A");
  ShareWords(NestedItem(*ws_, outer, 1), 0, 1);
  Run("(2 2 1⊃A)←99");
  EXPECT_EQ(Shown("A"), " 5 6   1 2 3  99 2 3\n");
}

// A store request of pick lives only until the pick it was made for: a
// later pick, in this statement or the next, selects as always.
TEST_F(SelectiveAssignmentTest, PickStoresOnlyForItsOwnAssignment) {
  Run("A←(1 2)(3 4)");
  Run("(⊃A)←2 2⍴5 6 7 8");
  EXPECT_EQ(Shown("A"), " 5 6  7 8\n");
  EXPECT_EQ(Run("B←10 20 30 ⋄ 2⊃B"), "20\n");
  // A request left behind (as an interrupt between the beginning and the
  // pick would leave it) is not taken up by a pick of another statement.
  ws_->orU8(hdr::kSelectionFlags, selection::kPickStores | selection::kInProgress);
  EXPECT_EQ(Run("2⊃B"), "20\n");
  ws_->clearU8(hdr::kSelectionFlags, selection::kInProgress);
  EXPECT_EQ(Run("B"), "10 20 30\n");
  // Nor by a pick inside a selective assignment that did not ask for it.
  Run("C←2 3");
  ws_->orU8(hdr::kSelectionFlags, selection::kPickStores);
  Run("((1⊃C)↑A)←⊂9 9");
  EXPECT_EQ(Shown("A"), " 9 9  9 9\n");
  EXPECT_EQ(Run("C"), "2 3\n");
}

// --- the stress test ----------------------------------------------------------------

// A model value: a simple integer array, or a vector of such items.
struct Model {
  std::vector<uint32_t> shape;       // of a simple array
  std::vector<double> values;        // its ravel
  std::vector<Model> items;          // of a nested vector (then `values` is unused)
  bool nested = false;

  std::vector<double> Leaves() const {
    if (!nested) return values;
    std::vector<double> out;
    for (const Model& m : items)
      for (double v : m.Leaves()) out.push_back(v);
    return out;
  }
};

// Numbers are whole or halves, written exactly.
std::string Number(double v) {
  const double magnitude = v < 0 ? -v : v;
  std::string digits = std::to_string(int64_t(magnitude));
  if (magnitude != double(int64_t(magnitude))) digits += ".5";
  return v < 0 ? "¯" + digits : digits;
}

// An expression that makes the model's value.
std::string Literal(const Model& m) {
  if (m.nested) {
    std::string out = m.items.size() == 1 ? "(,⊂" : "(";
    for (const Model& item : m.items) out += "(" + Literal(item) + ")";
    return out + ")";
  }
  std::string data;
  for (double v : m.values) data += (data.empty() ? "" : " ") + Number(v);
  if (m.shape.empty()) return data;
  std::string shape;
  for (uint32_t n : m.shape) shape += (shape.empty() ? "" : " ") + std::to_string(n);
  if (m.values.empty()) return "(" + shape + "⍴0)";
  return "(" + shape + "⍴" + data + ")";
}

// Refills the model's leaves, in order, from `byLeaf`.
void RefillLeaves(Model& m, const std::vector<double>& byLeaf, uint64_t& next) {
  if (!m.nested) {
    for (double& v : m.values) v = byLeaf[next++];
    return;
  }
  for (Model& item : m.items) RefillLeaves(item, byLeaf, next);
}

class SelectiveStress : public SelectiveAssignmentTest {
 protected:
  std::mt19937 rng{20240229};

  int64_t Random(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng);
  }

  // A number of one of three kinds, so that stores keep or widen the type:
  // 0 or 1 (boolean), whole (integer), or a half (float).
  double AnyNumber(int kind) {
    if (kind == 0) return double(Random(0, 1));
    if (kind == 1) return double(Random(-50, 50));
    return double(Random(-100, 100)) / 2;
  }

  Model Simple(std::vector<uint32_t> shape) {
    Model m;
    m.shape = shape;
    uint64_t n = 1;
    for (uint32_t k : shape) n *= k;
    const int kind = int(Random(0, 2));
    for (uint64_t i = 0; i < n; ++i) m.values.push_back(AnyNumber(kind));
    return m;
  }

  std::vector<double> Stored(size_t n) {
    const int kind = int(Random(0, 2));
    std::vector<double> v(n);
    for (double& x : v) x = AnyNumber(kind);
    return v;
  }

  // Runs the assignment; expects `expected` afterwards, or, when `error` is
  // given, that error and the target unchanged.
  void Check(const Model& before, const std::string& selection, const std::string& value,
             const Model* expected, const std::string& error = "") {
    Run("A←" + Literal(before));
    const std::string line = "(" + selection + ")←" + value;
    const std::string shown = Run(line);
    const Model& after = expected ? *expected : before;
    if (!error.empty()) EXPECT_EQ(shown.substr(0, error.size()), error) << line;
    else EXPECT_EQ(shown, "") << line;
    EXPECT_EQ(Run("A≡" + Literal(after)), "1\n") << line << " on " << Literal(before);
  }

  std::string Values(const std::vector<double>& v) {
    if (v.size() == 1) return Number(v[0]);
    std::string out;
    for (double x : v) out += (out.empty() ? "" : " ") + Number(x);
    return v.empty() ? "⍳0" : out;
  }
};

// Selections of a simple vector whose positions a plain loop knows: take,
// drop, rotation, compression, reshape, first and pick, alone and composed.
TEST_F(SelectiveStress, SimpleVectorsAgainstAModel) {
  for (int round = 0; round < 400; ++round) {
    const int64_t n = Random(1, 9);
    const Model a = Simple({uint32_t(n)});
    std::vector<uint32_t> index(n);
    for (int64_t i = 0; i < n; ++i) index[i] = uint32_t(i);
    std::string selection = "A";
    std::vector<uint32_t> positions = index;
    // One to three selection functions, applied right to left.
    for (int step = Random(1, 3); step > 0; --step) {
      const int64_t m = int64_t(positions.size());
      switch (Random(0, 5)) {
        case 0: {  // take (never an overtake: that selects fill elements)
          const int64_t k = Random(-m, m);
          selection = Number(k) + "↑" + selection;
          if (k >= 0) positions.resize(k);
          else positions.erase(positions.begin(), positions.end() + k);
          break;
        }
        case 1: {  // drop
          const int64_t k = Random(-m - 1, m + 1);
          selection = Number(k) + "↓" + selection;
          const int64_t d = std::min<int64_t>(std::abs(k), m);
          if (k >= 0) positions.erase(positions.begin(), positions.begin() + d);
          else positions.resize(m - d);
          break;
        }
        case 2: {  // rotate
          if (m == 0) break;
          const int64_t k = Random(-12, 12);
          selection = Number(k) + "⌽" + selection;
          std::vector<uint32_t> turned(m);
          for (int64_t i = 0; i < m; ++i) turned[i] = positions[((i + k) % m + m) % m];
          positions = turned;
          break;
        }
        case 3: {  // compress with a random mask
          std::string mask;
          std::vector<uint32_t> kept;
          for (int64_t i = 0; i < m; ++i) {
            const bool keep = Random(0, 1);
            mask += std::string(mask.empty() ? "" : " ") + (keep ? "1" : "0");
            if (keep) kept.push_back(positions[i]);
          }
          if (m == 1) mask = "(," + mask + ")";
          if (m == 0) mask = "(⍳0)";
          selection = mask + "/" + selection;
          positions = kept;
          break;
        }
        case 4: {  // reshape, cycling
          if (m == 0) break;
          const int64_t k = Random(0, 7);
          selection = std::to_string(k) + "⍴" + selection;
          std::vector<uint32_t> cycled(k);
          for (int64_t i = 0; i < k; ++i) cycled[i] = positions[i % m];
          positions = cycled;
          break;
        }
        default:  // reverse
          selection = "⌽" + selection;
          std::reverse(positions.begin(), positions.end());
          break;
      }
    }
    // A value of the selection's length, or one for all; the last store
    // at a repeated position wins.
    const std::vector<double> value = Stored(Random(0, 3) == 0 ? 1 : positions.size());
    Model expected = a;
    for (size_t j = 0; j < positions.size(); ++j)
      expected.values[positions[j]] = value.size() == 1 ? value[0] : value[j];
    Check(a, selection, Values(value), &expected);
    // The same with one value too many: LENGTH ERROR (RANK ERROR against a
    // single position), nothing stored.
    if (positions.empty() || value.size() != positions.size()) continue;
    std::vector<double> tooMany = value;
    tooMany.push_back(7);
    Check(a, selection, Values(tooMany), nullptr,
          positions.size() == 1 ? "RANK ERROR" : "LENGTH ERROR");
  }
}

// Matrices: ravel, transpose, the diagonal, first and pick of a position.
TEST_F(SelectiveStress, MatricesAgainstAModel) {
  for (int round = 0; round < 200; ++round) {
    const uint32_t r = uint32_t(Random(1, 4)), c = uint32_t(Random(1, 4));
    const Model a = Simple({r, c});
    std::vector<uint32_t> positions;
    std::string selection;
    switch (Random(0, 3)) {
      case 0:
        selection = ",A";
        for (uint32_t i = 0; i < r * c; ++i) positions.push_back(i);
        break;
      case 1:
        selection = ",⍉A";
        for (uint32_t j = 0; j < c; ++j)
          for (uint32_t i = 0; i < r; ++i) positions.push_back(i * c + j);
        break;
      case 2:
        selection = "1 1⍉A";
        for (uint32_t i = 0; i < std::min(r, c); ++i) positions.push_back(i * c + i);
        break;
      default: {
        const uint32_t i = uint32_t(Random(0, r - 1)), j = uint32_t(Random(0, c - 1));
        selection = "(⊂" + std::to_string(i + 1) + " " + std::to_string(j + 1) + ")⊃A";
        positions.push_back(i * c + j);
      }
    }
    const std::vector<double> value = Stored(positions.size());
    Model expected = a;
    for (size_t k = 0; k < positions.size(); ++k) expected.values[positions[k]] = value[k];
    Check(a, selection, Values(value), &expected);
  }
}

// Nested vectors: the leaves through ∊, one leaf or one item through pick,
// top-level items through take.
TEST_F(SelectiveStress, NestedVectorsAgainstAModel) {
  for (int round = 0; round < 300; ++round) {
    Model a;
    a.nested = true;
    const int64_t n = Random(2, 5);
    for (int64_t i = 0; i < n; ++i) a.items.push_back(Simple({uint32_t(Random(1, 4))}));
    const std::vector<double> leaves = a.Leaves();
    Model expected = a;
    std::string selection, value;
    switch (Random(0, 3)) {
      case 0: {  // the first k leaves, or all of them
        const int64_t k = Random(0, int64_t(leaves.size()));
        const bool all = Random(0, 1);
        selection = all ? "∊A" : std::to_string(k) + "↑∊A";
        const int64_t count = all ? int64_t(leaves.size()) : k;
        const std::vector<double> stored = Stored(size_t(count));
        std::vector<double> byLeaf = leaves;
        for (int64_t j = 0; j < count; ++j) byLeaf[j] = stored[j];
        uint64_t next = 0;
        RefillLeaves(expected, byLeaf, next);
        value = Values(stored);
        if (count == 1) value = "," + value;
        break;
      }
      case 1: {  // one leaf through pick's direct path
        const int64_t i = Random(0, n - 1);
        const int64_t j = Random(0, int64_t(a.items[i].values.size()) - 1);
        selection = std::to_string(i + 1) + " " + std::to_string(j + 1) + "⊃A";
        const double v = AnyNumber(int(Random(0, 2)));
        expected.items[i].values[j] = v;
        value = Number(v);
        break;
      }
      case 2: {  // one whole item, through the direct path or the tree
        const int64_t i = Random(0, n - 1);
        selection = Random(0, 1) ? std::to_string(i + 1) + "⊃A" : "(⊂," + std::to_string(i + 1) + ")⊃A";
        expected.items[i] = Simple({uint32_t(Random(2, 5))});
        value = Literal(expected.items[i]);
        break;
      }
      default: {  // the first k items, each becoming a scalar
        const int64_t k = Random(1, n);
        selection = std::to_string(k) + "↑A";
        const std::vector<double> stored = Stored(size_t(k));
        for (int64_t j = 0; j < k; ++j) expected.items[j] = Model{{}, {stored[j]}, {}, false};
        value = Values(stored);
        if (k == 1) value = "," + value;
      }
    }
    Check(a, selection, value, &expected);
  }
}

}  // namespace
}  // namespace zelk
