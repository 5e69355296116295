// Roll and deal: the generator's sequence, deal's two methods against a model
// of them, distinct results over large ranges, the method chosen by the free
// space (holes included), and an attention during a long deal.
#include "interpreter/structural/roll_deal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/random.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/integer_vector_call.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;

constexpr uint8_t kQuestionMark = 81;

// The generator as the design gives it, for predicting sequences.
struct ModelGenerator {
  uint64_t seed;
  uint32_t Below(uint32_t n) {
    seed = 16807 * seed % 2147483647;
    return uint32_t((uint64_t(2 * n) * seed) >> 32);
  }
  std::vector<int32_t> DrawAndReject(int32_t a, int32_t b, int32_t origin) {
    std::vector<int32_t> kept;
    while (int32_t(kept.size()) < a) {
      const int32_t r = origin + int32_t(Below(uint32_t(b)));
      if (std::find(kept.begin(), kept.end(), r) == kept.end()) kept.push_back(r);
    }
    return kept;
  }
  std::vector<int32_t> Shuffle(int32_t a, int32_t b, int32_t origin) {
    std::vector<int32_t> w(static_cast<size_t>(b));
    for (int32_t p = 0; p < b; ++p) w[size_t(p)] = origin + p;
    for (int32_t i = 0; i < a; ++i) std::swap(w[size_t(i)], w[size_t(i) + Below(uint32_t(b - i))]);
    w.resize(size_t(a));
    return w;
  }
};

// A?B as the dispatch calls it.
IntegerVectorOutcome RunDeal(Workspace& ws, const Value& left, const Value& right) {
  return CallIntegerVectorPrimitive(ws, Deal, kQuestionMark, 0x3E9, &left, right);
}

TEST(Roll, GeneratorFromTheClearWorkspaceSeed) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(ws->u32(hdr::kRandomSeed), 16807u);
  EXPECT_EQ(RandomBelow(*ws, 10), 1u);  // ?10 is 2 in origin 1
  EXPECT_EQ(ws->u32(hdr::kRandomSeed), 282475249u);
  // The seed stays within 1 … 2^31 − 2 from its extremes.
  for (uint32_t seed : {1u, 2147483646u}) {
    ws->setU32(hdr::kRandomSeed, seed);
    const uint32_t next = RandomStep(*ws);
    EXPECT_GE(next, 1u);
    EXPECT_LE(next, 2147483646u);
    EXPECT_LT(RandomBelow(*ws, 2147483647), 2147483647u);
  }
  int32_t n = 0;
  EXPECT_EQ(RaisedCode(*ws, [&] { RollRandom(*ws, n); }), errc::kDomain);
  n = 1;
  ws->setU16(sysvalue::kIndexOrigin, 0);
  RollRandom(*ws, n);
  EXPECT_EQ(n, 0);
}

TEST(Deal, BothMethodsFollowTheModel) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  struct Case {
    const char* name;
    int32_t a, b;
    uint16_t origin;
    bool shuffled;
  } cases[] = {
      {"ten are drawn", 10, 20, 1, false},
      {"eleven are shuffled", 11, 20, 1, true},
      {"all of them", 500, 500, 1, true},
      {"origin 0", 300, 1000, 0, true},
      {"few from a huge range", 5, 2147483647, 1, false},
      {"a range past three million is drawn", 12, 3000001, 0, false},
      {"none", 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws->setU16(sysvalue::kIndexOrigin, c.origin);
    ws->setU32(hdr::kRandomSeed, 16807);
    ModelGenerator model{16807};
    const std::vector<int32_t> expected =
        c.shuffled ? model.Shuffle(c.a, c.b, c.origin) : model.DrawAndReject(c.a, c.b, c.origin);
    const IntegerVectorOutcome got = RunDeal(*ws, Int(c.a), Int(c.b));
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.values, expected);
    EXPECT_EQ(ws->u32(hdr::kRandomSeed), uint32_t(model.seed));
  }
}

TEST(Deal, ManyDistinctValuesByRejection) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  // Past three million the values are drawn and rejected: a hundred
  // thousand of them must come out distinct and in range.
  const IntegerVectorOutcome got = RunDeal(*ws, Int(100000), Int(3000001));
  ASSERT_EQ(got.error, 0);
  ASSERT_EQ(got.values.size(), 100000u);
  const std::set<int32_t> distinct(got.values.begin(), got.values.end());
  EXPECT_EQ(distinct.size(), 100000u);
  EXPECT_GE(*distinct.begin(), 1);
  EXPECT_LE(*distinct.rbegin(), 3000001);
}

TEST(Deal, FreeSpaceChoosesTheMethodAndHolesCount) {
  // A workspace with little room: 4B + 1000 bytes are not free, so even 50
  // values are drawn and rejected.
  auto small = MakeClearWorkspace(256 * 1024);
  const uint64_t free = small->u32(hdr::kStackPointer) - small->u32(hdr::kHeapTop);
  const int32_t range = int32_t(free / 4);
  small->setU32(hdr::kRandomSeed, 16807);
  ModelGenerator model{16807};
  EXPECT_EQ(RunDeal(*small, Int(50), Int(range)).values, model.DrawAndReject(50, range, 1));

  // Holes count as free: the shuffle closes them up before it works above
  // the heap top.
  auto ws = MakeClearWorkspace(512 * 1024);
  const uint32_t stackPointer = ws->u32(hdr::kStackPointer);
  std::vector<uint32_t> holders;
  for (int i = 0; i < 6; ++i) holders.push_back(PushValue(*ws, Ints(std::vector<int32_t>(12000, i))));
  // Release every other array: holes between the kept ones.
  for (size_t i = 0; i < holders.size(); i += 2) {
    ReleaseObject(*ws, ws->u32(holders[i]));
    ws->setU32(holders[i], 0);
  }
  const uint64_t contiguous = ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop);
  const uint64_t holes = uint32_t(ws->i32(hdr::kHoleBytes));
  const int32_t b = int32_t((contiguous + holes / 2) / 4);
  ASSERT_GT(4 * uint64_t(b) + 1000, contiguous) << "the holes must be needed";
  ASSERT_LT(4 * uint64_t(b) + 1000, contiguous + holes);
  ws->setU32(hdr::kRandomSeed, 16807);
  ModelGenerator shuffled{16807};
  const IntegerVectorOutcome got = RunDeal(*ws, Int(b / 2), Int(b));
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.values, shuffled.Shuffle(b / 2, b, 1));
  uint32_t top = 0;
  PopStackEntries(*ws, (stackPointer - ws->u32(hdr::kStackPointer)) / entry::kBytes, top);
}

TEST(Deal, Errors) {
  auto ws = MakeClearWorkspace();
  struct Case {
    const char* name;
    Value left, right;
    int error;
  } cases[] = {
      {"more than the range", Int(3), Int(2), errc::kDomain},
      {"negative count", Int(-1), Int(5), errc::kDomain},
      {"fraction", Float(2.5), Int(5), errc::kDomain},
      {"characters", Char('a'), Int(5), errc::kDomain},
      {"two counts", Ints({1, 2}), Int(5), errc::kRank},
      {"empty range", Int(1), Ints({}), errc::kRank},
      {"nested", Enclose(Ints({1, 2})), Int(5), errc::kDomain},
      {"one-element vectors are single", Ints({3}), Ints({5}), 0},
      {"integral floats", Float(2.0), Float(4.0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunDeal(*ws, c.left, c.right).error, c.error);
  }
}

TEST(Deal, ALongDealCanBeInterrupted) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  for (int32_t range : {3000001, 300000}) {  // drawn and rejected; shuffled
    SCOPED_TRACE(range);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    EXPECT_EQ(RunDeal(*ws, Int(200000), Int(range)).error, errc::kInterrupt);
    EXPECT_EQ(VerifyHeap(*ws), "");
  }
  ws->services = nullptr;
}

}  // namespace
}  // namespace zelk
