// Tests of the indexing engine: the order of the position walk, selections
// reached directly through the engine (packed booleans across words, nested
// results, the selective-assignment mark, a vector by integers in one pass
// against the general walk), the attention poll over big
// selections, and a long random run of indexed assignments checked against a
// model with the heap compacted at every allocation.
#include "interpreter/structural/indexing.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::AttentionPressed;

using test::Bools;
using test::Chars;
using test::Floats;
using test::Int;
using test::Ints;
using test::Nest;
using test::PushValue;
using test::Render;
using test::Reshaped;
using test::Value;

// --- the walk ------------------------------------------------------------------

AxisSelection Whole(uint32_t length) {
  AxisSelection a;
  a.whole = true;
  a.count = length;
  return a;
}

AxisSelection Indices(std::vector<uint32_t> indices) {
  AxisSelection a;
  a.count = uint32_t(indices.size());
  a.indices = std::move(indices);
  return a;
}

TEST(PositionWalk, VisitsTheSelectionInRowMajorOrder) {
  struct Case {
    const char* name;
    std::vector<uint32_t> shape;  // of the array
    std::vector<AxisSelection> axes;
    std::vector<uint64_t> positions;
  } cases[] = {
      {"vector, repeated indices", {5}, {Indices({4, 0, 0, 2})}, {4, 0, 0, 2}},
      {"whole vector", {3}, {Whole(3)}, {0, 1, 2}},
      {"row of a matrix", {3, 4}, {Indices({1}), Whole(4)}, {4, 5, 6, 7}},
      {"column of a matrix", {3, 4}, {Whole(3), Indices({2})}, {2, 6, 10}},
      {"carry through every axis",
       {2, 3, 4},
       {Indices({1, 0}), Whole(3), Indices({3, 0})},
       {15, 12, 19, 16, 23, 20, 3, 0, 7, 4, 11, 8}},
      {"last axis of one index", {2, 2}, {Indices({1, 0}), Indices({1})}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexSelection s;
    s.axes = c.axes;
    s.strides.resize(c.shape.size());
    uint64_t stride = 1;
    for (size_t k = c.shape.size(); k-- > 0;) {
      s.strides[k] = stride;
      stride *= c.shape[k];
    }
    s.count = 1;
    for (const AxisSelection& a : s.axes) s.count *= a.count;
    PositionWalk walk(s);
    std::vector<uint64_t> got;
    for (uint64_t j = 0; j < s.count; ++j) got.push_back(walk.Next());
    EXPECT_EQ(got, c.positions);
  }
}

// --- the engine ------------------------------------------------------------------

// A[list] through the engine: the index list (nullopt for an empty position)
// beneath the array, both owned by stack entries.  Returns the rendered
// result, or "error N".
std::string Select(Workspace& ws, const Value& array, const std::vector<std::optional<Value>>& list,
                   uint8_t arrayAux = 0) {
  std::vector<Value> items;
  for (const auto& item : list) items.push_back(item ? *item : Int(0));
  const uint32_t listHolder = PushValue(ws, Nest(items));
  const uint32_t listSlot = listHolder - entry::kValue;
  ws.setU8(listSlot + entry::kTag, entry::kOwns | syn::kBracketList);
  const uint32_t listObject = ws.u32(listHolder);
  for (size_t k = 0; k < list.size(); ++k)
    if (!list[k]) ws.setU32(listObject + obj::kShape + 4 + 4 * int64_t(k), 0);
  const uint32_t arraySlot = PushValue(ws, array) - entry::kValue;
  ws.setU8(arraySlot + entry::kAux, arrayAux);
  const int code = test::RaisedCode(ws, [&] { IndexArray(ws); });
  if (code != 0) return "error " + std::to_string(code);
  if (ws.u32(hdr::kStackPointer) != listSlot) return "stack";
  const StackEntry result = PopStackEntry(ws);
  std::string text = Render(ws, result.value);
  if (result.aux & derived::kSelectiveMark) text += " marked";
  ReleaseObject(ws, result.value);
  return text;
}

TEST(IndexArray, SelectsEveryElementTypeAndRank) {
  auto ws = test::MakeClearWorkspace();
  std::vector<int32_t> bits(70);
  for (int i = 0; i < 70; ++i) bits[i] = (i % 3 == 0) ? 1 : 0;
  const Value matrix = Reshaped(Ints({1, 2, 3, 4, 5, 6}), {2, 3});
  const Value nested = Nest({Int(1), Ints({2, 3}), Chars("ab"), Int(4)});
  struct Case {
    const char* name;
    Value array;
    std::vector<std::optional<Value>> list;
    std::string expected;
  } cases[] = {
      {"booleans across words", Bools(bits), {Ints({70, 69, 34, 33, 1})}, "B[5]:1 0 1 0 1"},
      {"a scalar index gives a scalar", Floats({1.5, 2.5}), {Int(2)}, "F:2.5"},
      {"index of rank 2", Chars("abcd"), {Reshaped(Ints({4, 3, 2, 1}), {2, 2})}, "C[2 2]:dcba"},
      {"elided first axis", matrix, {std::nullopt, Ints({3, 1})}, "I[2 2]:3 1 6 4"},
      {"elided last axis", matrix, {Int(2), std::nullopt}, "I[3]:4 5 6"},
      {"empty index keeps the other axes", matrix, {Ints({}), std::nullopt}, "I[0 3]:"},
      {"nested items copied whole", nested, {Ints({3, 2})}, "N[2]:(C[2]:ab) (I[2]:2 3)"},
      {"simple scalars come back simple", nested, {Ints({4, 1})}, "I[2]:4 1"},
      {"a mixed selection stays nested", nested, {Ints({1, 3})}, "N[2]:(I:1) (C[2]:ab)"},
      {"an empty selection takes the first item's type", nested, {Ints({})}, "I[0]:"},
      {"an index beyond the axis", matrix, {Int(3), std::nullopt}, "error 32"},
      {"a list of the wrong length", matrix, {Int(1)}, "error 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Select(*ws, c.array, c.list), c.expected);
  }
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(IndexArray, AVectorByIntegersAnswersAsItsMatrixOfOneRow) {
  // V[I] by its one pass against M[1;I] by the general walk, with indices
  // at both ends of V, of several shapes, under both origins, and out of
  // range at the start, in the middle of a long index and at its end.
  auto ws = test::MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 rng(81);
  for (const int origin : {1, 0}) {
    ws->setU16(sysvalue::kIndexOrigin, uint16_t(origin));
    for (const uint32_t n : {1u, 31u, 32u, 33u, 100u}) {
      std::vector<int32_t> ints(n), bits(n);
      std::vector<double> floats(n);
      std::string chars;
      for (uint32_t i = 0; i < n; ++i) {
        ints[i] = int32_t(rng() % 2000) - 1000;
        bits[i] = int32_t(rng() % 2);
        floats[i] = ints[i] / 8.0;
        chars += char('a' + rng() % 26);
      }
      for (const Value& vector : {Ints(ints), Bools(bits), Floats(floats), Chars(chars)}) {
        const Value matrix = Reshaped(vector, {1, n});
        std::vector<int32_t> indices(3000);
        for (int32_t& k : indices) k = int32_t(rng() % n) + origin;
        indices[0] = origin;
        indices[1] = int32_t(n) - 1 + origin;
        std::vector<Value> lists = {Int(origin), Ints(indices), Reshaped(Ints(indices), {30, 100}),
                                    Reshaped(Ints({indices[5], indices[6], indices[7], indices[8]}),
                                             {2, 1, 2})};
        for (const int32_t bad : {origin - 1, int32_t(n) + origin, -1000000}) {
          for (const size_t at : {size_t(0), size_t(1500), indices.size() - 1}) {
            std::vector<int32_t> wrong = indices;
            wrong[at] = bad;
            lists.push_back(Ints(wrong));
          }
        }
        // An error leaves the arguments on the stack: they go after each call.
        auto select = [&](const Value& array, const std::vector<std::optional<Value>>& list) {
          const uint32_t depth = ws->u32(hdr::kStackPointer);
          std::string text = Select(*ws, array, list);
          uint32_t top;
          while (ws->u32(hdr::kStackPointer) < depth) PopStackEntries(*ws, 1, top);
          return text;
        };
        for (const Value& list : lists) {
          const std::string one = select(vector, {list});
          ASSERT_EQ(one, select(matrix, {Int(origin), list}))
              << "origin " << origin << ", n " << n << ", type " << int(vector.type);
        }
      }
    }
  }
  EXPECT_EQ(VerifyHeap(*ws), "");
  EXPECT_EQ(Select(*ws, Ints({5, 6, 7}), {Ints({2, 3, 4})}),
            "error " + std::to_string(errc::kIndex));
}

TEST(IndexArray, ASelectionOfAMarkedValueKeepsTheMark) {
  auto ws = test::MakeClearWorkspace();
  EXPECT_EQ(Select(*ws, Ints({5, 6, 7}), {Ints({3, 1})}, derived::kSelectiveMark),
            "I[2]:7 5 marked");
  EXPECT_EQ(Select(*ws, Ints({5, 6, 7}), {Ints({3, 1})}), "I[2]:7 5");
}

TEST(IndexArray, CountsBeyondThirtyTwoBitsAreWsFullUnlessAnAxisIsEmpty) {
  auto ws = test::MakeClearWorkspace(4 * 1024 * 1024);
  const Value ones = Ints(std::vector<int32_t>(70000, 1));
  EXPECT_EQ(Select(*ws, Reshaped(Ints({9}), {1, 1}), {ones, ones}),
            "error " + std::to_string(errc::kWsFull));
  EXPECT_EQ(Select(*ws, Reshaped(Ints({}), {1, 1, 0}), {ones, ones, std::nullopt}),
            "I[70000 70000 0]:");
}

TEST(IndexArray, BigSelectionsCanBeInterrupted) {
  auto ws = test::MakeClearWorkspace(16 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  std::vector<int32_t> indices(300000);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = int32_t(i % 5 + 1);
  const Value array = Ints({1, 2, 3, 4, 5});
  const std::string interrupted = "error " + std::to_string(errc::kInterrupt);
  // As the executor leaves the countdown when it has just polled: a loop
  // reaches the host from its second tick on.
  const auto executorPolled = [&] { ws->setU16(hdr::kPollCountdown, ws->u16(hdr::kPollReload)); };
  for (const Value& list : {Ints(indices), Reshaped(Ints(indices), {600, 500})}) {
    executorPolled();
    frontEnd.pending = 1;
    EXPECT_EQ(Select(*ws, array, {list}), interrupted);
    EXPECT_EQ(frontEnd.pending, 0);
  }
  // Too small a selection to reach the host.
  executorPolled();
  frontEnd.pending = 1;
  EXPECT_EQ(Select(*ws, array, {Ints({5, 1})}), "I[2]:5 1");
  EXPECT_EQ(frontEnd.pending, 1);
  ws->services = nullptr;
}

// --- a long run of assignments under heap checking -------------------------------

// A vector of integers, characters or enclosed pairs, kept beside the session.
struct Model {
  enum Kind { kNumber, kLetter, kPair };
  struct Element {
    Kind kind = kNumber;
    int value = 0;
  };
  std::vector<Element> v;
  bool simpleNumbers() const {
    for (const Element& e : v)
      if (e.kind != kNumber) return false;
    return true;
  }
};

std::string Join(const std::vector<int>& values) {
  std::ostringstream out;
  for (size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
  return out.str();
}

TEST(IndexedAssignmentStress, RandomStoresAgreeWithAModelUnderHeapChecking) {
  std::mt19937 random(20261212);
  constexpr int kLength = 40;
  Model model;
  std::vector<std::string> typed = {"⎕PW←200", "P←(1 2)(3 4)", "W←⍳40", "V←40⍴0"};
  std::vector<std::string> expected = {"", "", "", ""};
  model.v.assign(kLength, {});
  auto indexText = [&](const std::vector<int>& positions) { return Join(positions); };
  for (int step = 0; step < 400; ++step) {
    const int n = 1 + int(random() % 4);
    std::vector<int> positions;
    for (int i = 0; i < n; ++i) positions.push_back(1 + int(random() % kLength));
    const std::string at = "V[" + indexText(positions) + "]";
    std::string out;
    switch (random() % 6) {
      case 0: {  // small numbers, keeping booleans booleans
        std::vector<int> values;
        for (int i = 0; i < n; ++i) values.push_back(int(random() % 2));
        typed.push_back(at + "←" + (n == 1 ? "," : "") + Join(values));
        for (int i = 0; i < n; ++i) model.v[positions[i] - 1] = {Model::kNumber, values[i]};
        break;
      }
      case 1: {  // one number to every position, widening
        const int value = int(random() % 100000);
        typed.push_back(at + "←" + std::to_string(value));
        for (int p : positions) model.v[p - 1] = {Model::kNumber, value};
        break;
      }
      case 2: {  // characters make the vector nested
        typed.push_back(at + "←'x'");
        for (int p : positions) model.v[p - 1] = {Model::kLetter, 0};
        break;
      }
      case 3: {  // an enclosed pair
        typed.push_back(at + "←P[2]");
        for (int p : positions) model.v[p - 1] = {Model::kPair, 0};
        break;
      }
      case 4: {  // a selection through a selection
        std::vector<int> got;
        bool numbers = true;
        for (int p : positions) {
          numbers = numbers && model.v[p - 1].kind == Model::kNumber;
          got.push_back(model.v[p - 1].value);
        }
        if (!numbers) continue;
        typed.push_back("V[W[" + indexText(positions) + "]]+0");
        out = Join(got);
        break;
      }
      default: {  // an index error part-way leaves V as it was
        std::vector<int> bad = positions;
        bad.push_back(kLength + 1);
        typed.push_back("V[" + indexText(bad) + "]←7");
        out = "INDEX ERROR\n      V[" + indexText(bad) + "]←7\n      ∧";
        break;
      }
    }
    expected.push_back(out);
    if (step % 20 == 19) {
      // Back to numbers everywhere, then the whole vector.
      typed.push_back("V[⍳40]←W");
      expected.push_back("");
      for (int i = 0; i < kLength; ++i) model.v[i] = {Model::kNumber, i + 1};
      typed.push_back("V");
      std::vector<int> all;
      for (const Model::Element& e : model.v) all.push_back(e.value);
      expected.push_back(Join(all));
    }
  }
  std::string want;
  for (size_t i = 0; i < typed.size(); ++i) {
    want += "      " + typed[i] + "\n";
    if (!expected[i].empty()) want += expected[i] + "\n";
  }
  const std::string got = test::RunScriptedSession(typed);
  // Compare line by line so that a failure shows where the run went wrong.
  std::istringstream wantLines(want), gotLines(got);
  std::string w, g;
  int line = 0;
  while (std::getline(wantLines, w)) {
    ++line;
    ASSERT_TRUE(std::getline(gotLines, g)) << "transcript ends before line " << line;
    ASSERT_EQ(g, w) << "at line " << line;
  }
}

}  // namespace
}  // namespace zelk
