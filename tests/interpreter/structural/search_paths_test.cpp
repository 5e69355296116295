// The searches answer alike by every method.  Random arguments of every type
// pair, rich in numbers that are equal only under ⎕CT and in items that match
// across element types, are searched whole, at sizes on both sides of each
// size rule, and one probe at a time (which always scans); the answers must
// agree.  Find in a vector answers as in a matrix of one row.  Also: the size
// rules hold in 64 bits, and every method can be interrupted.
#include "interpreter/structural/searching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/match.h"
#include "interpreter/structural/search_engine.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::Value;

using Handler = void (*)(Workspace&, uint32_t, uint32_t, uint32_t, uint32_t);

constexpr uint32_t kIotaToken = 2 * 73 + 1;

// Random values whose numbers often tie under ⎕CT and whose items often match
// items of other element types.
class Values {
 public:
  Values(uint64_t seed, double ct) : rng_(seed), ct_(ct) {}

  double Number(uint8_t type) {
    const int base = Pick(-2, 9);
    if (type != etype::kFloat) return base;
    static const double offsets[] = {0, 0, 0.25, -0.5, 0.4, 0.999, 1, 1.5, -0.999, -1, -2, 3};
    const double off = offsets[Pick(0, 11)];
    // Off the base by a quarter, or near it (or near a third of it, whose
    // bits lie anywhere in their bucket) by a multiple of ⎕CT.
    if (Pick(0, 2) == 0) return base + 0.25 * Pick(-1, 1);
    const double near = Pick(0, 1) ? base : base / 3.0;
    return near == 0 ? off * ct_ : near * (1 + off * ct_);
  }
  char Letter() { return char('a' + Pick(0, 3)); }

  uint8_t SimpleType() {
    static const uint8_t types[] = {etype::kBoolean, etype::kInteger, etype::kFloat,
                                    etype::kCharacter};
    return types[Pick(0, 3)];
  }

  Value Scalar(uint8_t type) {
    Value v;
    v.type = type;
    if (type == etype::kCharacter) {
      v.chars = std::string(1, Letter());
    } else if (type == etype::kFloat) {
      v.floats = {Number(type)};
    } else {
      v.ints = {type == etype::kBoolean ? Pick(0, 1) : int32_t(Number(type))};
    }
    return v;
  }

  Value Simple(uint8_t type, uint32_t n) {
    Value v = Scalar(type);
    v.shape = {n};
    v.ints.clear();
    v.floats.clear();
    v.chars.clear();
    for (uint32_t i = 0; i < n; ++i) {
      const Value e = Scalar(type);
      v.ints.insert(v.ints.end(), e.ints.begin(), e.ints.end());
      v.floats.insert(v.floats.end(), e.floats.begin(), e.floats.end());
      v.chars += e.chars;
    }
    return v;
  }

  // An item: a scalar, a short vector of any simple type, or a pair of items.
  Value Item(int depth) {
    switch (Pick(0, depth > 0 ? 4 : 3)) {
      case 0: return Scalar(SimpleType());
      case 1:
      case 2: return Simple(SimpleType(), uint32_t(Pick(0, 5)));
      case 3: {
        // The numbers 1 2 as booleans, integers or doubles: they all match.
        Value v = Simple(SimpleType(), 2);
        if (v.type == etype::kFloat) v.floats = {1, 2 * (1 + ct_ * (Pick(0, 1) - 0.5))};
        if (v.type == etype::kInteger) v.ints = {1, 2};
        return v;
      }
      default: return test::Nest({Item(depth - 1), Item(depth - 1)});
    }
  }

  Value Nested(uint32_t n) {
    std::vector<Value> items;
    for (uint32_t i = 0; i < n; ++i) items.push_back(Item(1));
    // A nested array has at least one item that is not a simple scalar.
    if (n != 0) items[size_t(Pick(0, int(n) - 1))] = Simple(SimpleType(), 2);
    return test::Nest(std::move(items));
  }

  Value Array(uint8_t type, uint32_t n) {
    return type == etype::kNested ? Nested(n) : Simple(type, n);
  }

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  std::mt19937_64 rng_;
  double ct_;
};

// Item i of a value as an argument of its own: a simple scalar as it is,
// any other item enclosed.
Value ProbeOf(const Value& v, size_t i) {
  if (v.type == etype::kNested) {
    const Value& item = v.items[i];
    if (item.type != etype::kNested && item.shape.empty()) return item;
    return test::Enclose(item);
  }
  Value e;
  e.type = v.type;
  if (v.type == etype::kCharacter) e.chars = std::string(1, v.chars[i]);
  if (v.type == etype::kFloat) e.floats = {v.floats[i]};
  if (v.type == etype::kBoolean || v.type == etype::kInteger) e.ints = {v.ints[i]};
  return e;
}

class SearchPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = test::MakeClearWorkspace(8 * 1024 * 1024);
    ws_->heapCheck = true;
  }
  Workspace& ws() { return *ws_; }

  void SetTolerance(double ct) {
    WriteExtended(ws(), hdr::kComparisonTolerance, DoubleToExtendedValue(ct));
  }

  // Pushes a value; returns its holder (the entry's value word).
  uint32_t Push(const Value& v) { return test::PushValue(ws(), v); }
  void PopTo(uint32_t depth) {
    uint32_t top;
    while (ws().u32(hdr::kStackPointer) < depth) PopStackEntries(ws(), 1, top);
  }

  // Applies the handler to the values the two holders hold, as the
  // dispatcher does; returns what the result holds (numbers as integers), or
  // the error code.  The stack is as it was afterwards.
  std::vector<int64_t> Call(Handler handler, uint32_t leftHolder, uint32_t rightHolder) {
    const uint32_t depth = ws().u32(hdr::kStackPointer);
    std::vector<int64_t> out;
    const int error = test::RaisedCode(ws(), [&] {
      const uint32_t function = PushStackEntry(ws(), StackEntry{syn::kPrimitive, 0, kIotaToken});
      SetUpArgumentDescriptor(ws(), 0, hdr::kLeftDescriptor, leftHolder);
      SetUpArgumentDescriptor(ws(), 0, hdr::kRightDescriptor, rightHolder);
      handler(ws(), ws().u32(leftHolder), ws().u32(rightHolder), function, 0);
      const uint32_t result = ws().u32(ws().u32(hdr::kStackPointer) + entry::kValue);
      const ArrayView view = ViewArray(ws(), result);
      for (uint64_t i = 0; i < view.count; ++i) {
        const bool number = view.type != etype::kNested && view.type != etype::kCharacter;
        out.push_back(number ? int64_t(NumberAt(view, i)) : -1);
      }
    });
    if (error != 0) out = {-1000 - error};
    PopTo(depth);
    EXPECT_EQ(VerifyHeap(ws()), "");
    return out;
  }

  std::vector<int64_t> Apply(Handler handler, const Value& left, const Value& right) {
    const uint32_t depth = ws().u32(hdr::kStackPointer);
    const uint32_t leftHolder = Push(left);
    const uint32_t rightHolder = Push(right);
    std::vector<int64_t> out = Call(handler, leftHolder, rightHolder);
    PopTo(depth);
    return out;
  }

  // The whole search against one probe at a time: every probe of a small
  // search, a sample of a large one.
  void ExpectOneProbeAtATime(Handler handler, const Value& table, const Value& probes,
                             bool probesOnLeft, const std::string& what) {
    const uint32_t depth = ws().u32(hdr::kStackPointer);
    const uint32_t tableHolder = Push(table);
    const uint32_t probesHolder = Push(probes);
    auto call = [&](uint32_t probeHolder) {
      return probesOnLeft ? Call(handler, probeHolder, tableHolder)
                          : Call(handler, tableHolder, probeHolder);
    };
    const std::vector<int64_t> whole = call(probesHolder);
    ASSERT_EQ(whole.size(), test::CountOf(probes)) << what;
    const size_t step = whole.size() > 100 ? 7 : 1;
    for (size_t i = 0; i < whole.size(); i += step) {
      const uint32_t probeDepth = ws().u32(hdr::kStackPointer);
      const std::vector<int64_t> one = call(Push(ProbeOf(probes, i)));
      PopTo(probeDepth);
      ASSERT_EQ(one.size(), 1u) << what;
      ASSERT_EQ(whole[i], one[0]) << what << ", probe " << i;
    }
    PopTo(depth);
  }

  std::unique_ptr<Workspace> ws_;
};

struct Sizes {
  uint32_t table, probes;
};

// Both sides of the number rule and of the item rule.
const Sizes kSizes[] = {{1000, 250}, {1000, 251}, {250, 1001}, {99, 70}, {100, 70}, {7, 3}};

const uint8_t kTypes[] = {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter,
                          etype::kNested};

TEST_F(SearchPaths, IndexOfAndMembershipAnswerAlikeByEveryMethod) {
  uint64_t seed = 0;
  for (const double ct : {1e-13, 1e-6, 0.0}) {
    SetTolerance(ct);
    for (const Sizes& sizes : kSizes) {
      for (const uint8_t tableType : kTypes) {
        for (const uint8_t probeType : kTypes) {
          Values values(++seed, ct == 0 ? 1e-13 : ct);
          const Value table = values.Array(tableType, sizes.table);
          const Value probes = values.Array(probeType, sizes.probes);
          const std::string what = "ct " + std::to_string(ct) + ", sizes " +
                                   std::to_string(sizes.table) + " " +
                                   std::to_string(sizes.probes) + ", types " +
                                   std::to_string(tableType) + " " + std::to_string(probeType);
          ExpectOneProbeAtATime(IndexOf, table, probes, false, "⍳ " + what);
          ExpectOneProbeAtATime(Membership, table, probes, true, "∊ " + what);
        }
      }
    }
  }
}

TEST_F(SearchPaths, WithoutKeepsWhatMembershipDoesNotFind) {
  uint64_t seed = 100;
  for (const Sizes& sizes : kSizes) {
    for (int shapes = 0; shapes < 4; ++shapes) {
      Values values(++seed, 1e-13);
      const Value left = values.Array(shapes & 1 ? etype::kNested : etype::kFloat, sizes.probes);
      const Value right = values.Array(shapes & 2 ? etype::kNested : etype::kInteger, sizes.table);
      const uint32_t depth = ws().u32(hdr::kStackPointer);
      const uint32_t leftHolder = Push(left);
      const uint32_t rightHolder = Push(right);
      const std::vector<int64_t> found = Call(Membership, leftHolder, rightHolder);
      // Each item of L alone: kept (a one-item result) or not.
      uint64_t kept = 0;
      for (size_t i = 0; i < found.size(); ++i) {
        const uint32_t itemDepth = ws().u32(hdr::kStackPointer);
        const size_t alone = Call(Without, Push(ProbeOf(left, i)), rightHolder).size();
        PopTo(itemDepth);
        ASSERT_EQ(alone, found[i] ? 0u : 1u) << "item " << i;
        kept += alone;
      }
      EXPECT_EQ(Call(Without, leftHolder, rightHolder).size(), kept);
      PopTo(depth);
    }
  }
}

TEST_F(SearchPaths, ItemsOfOtherNumericTypesAreFoundAtEverySize) {
  // The integer item 1 2 among items 1 2 held as doubles and as booleans.
  for (const uint32_t n : {10u, 100u, 1000u}) {
    std::vector<Value> items;
    for (uint32_t i = 0; i < n; ++i) items.push_back(test::Ints({int32_t(i + 3), 7}));
    items[n / 2] = test::Floats({1, 2});
    items[n - 1] = test::Bools({1, 0});
    const Value table = test::Nest(items);
    std::vector<Value> probes(n, test::Ints({5, 5}));
    probes[0] = test::Ints({1, 2});
    probes[1] = test::Ints({1, 0});
    probes[2] = test::Floats({1, 2 + 1e-14});
    const std::vector<int64_t> at = Apply(IndexOf, table, test::Nest(probes));
    EXPECT_EQ(at[0], n / 2 + 1) << n;
    EXPECT_EQ(at[1], n) << n;
    EXPECT_EQ(at[2], n / 2 + 1) << n;
    const std::vector<int64_t> in = Apply(Membership, test::Nest(probes), table);
    EXPECT_EQ(in[0] + in[1] + in[2], 3) << n;
  }
}

// Elements `start` on of a vector as a pattern of `type` holding the same
// numbers (doubles a multiple of ⎕CT off them, booleans their parity),
// characters or items; a scalar when `scalar`.
Value SliceAs(const Value& data, uint32_t start, uint32_t length, uint8_t type, double ct,
              bool scalar) {
  Value v;
  v.type = data.type == etype::kNested || data.type == etype::kCharacter ? data.type : type;
  v.shape = {length};
  if (scalar) v.shape.clear();
  for (uint32_t k = start; k < start + length; ++k) {
    if (data.type == etype::kNested) {
      v.items.push_back(data.items[k]);
    } else if (data.type == etype::kCharacter) {
      v.chars += data.chars[k];
    } else {
      const double x = data.type == etype::kFloat ? data.floats[k] : data.ints[k];
      if (v.type == etype::kFloat) v.floats.push_back(x * (1 + (k % 3) * 0.5 * ct));
      if (v.type == etype::kInteger) v.ints.push_back(int32_t(std::lround(x)));
      if (v.type == etype::kBoolean) v.ints.push_back(int32_t(std::abs(std::lround(x)) % 2));
    }
  }
  return v;
}

TEST_F(SearchPaths, FindInAVectorAnswersAsInAMatrixOfOneRow) {
  // The vector paths (words of places, shifted booleans, the comparer) against
  // the block walk, which a matrix of one row takes: at lengths round the
  // word of 32 places, with patterns cut from the data (so that they occur)
  // and patterns made at random.
  uint64_t seed = 300;
  for (const double ct : {1e-13, 1e-6, 0.0}) {
    SetTolerance(ct);
    for (const uint32_t n : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 100u, 700u}) {
      for (const uint8_t dataType : kTypes) {
        for (const uint8_t patternType : kTypes) {
          for (const uint32_t length : {0u, 1u, 2u, 3u, 5u, 40u}) {
            Values values(++seed, ct == 0 ? 1e-13 : ct);
            // Booleans: long runs of ones and zeros, so long patterns match.
            Value data = values.Array(dataType, n);
            if (dataType == etype::kBoolean)
              for (uint32_t i = 0; i < n; ++i) data.ints[i] = (i / 7 + i / 40) % 2;
            std::vector<Value> patterns = {values.Array(patternType, length)};
            if (length <= n && n != 0) {
              const uint32_t start = uint32_t(values.Pick(0, int(n - length)));
              patterns.push_back(SliceAs(data, start, length, patternType, ct, false));
              if (length == 1) patterns.push_back(SliceAs(data, start, 1, patternType, ct, true));
            }
            for (const Value& pattern : patterns) {
              const std::vector<int64_t> inVector = Apply(Find, pattern, data);
              const std::vector<int64_t> inMatrix = Apply(Find, pattern, test::Reshaped(data, {1, n}));
              ASSERT_EQ(inVector, inMatrix)
                  << "ct " << ct << ", n " << n << ", types " << int(patternType) << " in "
                  << int(dataType) << ", length " << length;
            }
          }
        }
      }
    }
  }
}

TEST_F(SearchPaths, FindInALongVectorCanBeInterrupted) {
  test::AttentionPressed frontEnd;
  ws().services = &frontEnd;
  ws().heapCheck = false;
  ws().orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws().setU16(host::kAttentionMode, 1);
  const uint32_t n = 400000;
  std::vector<int32_t> ones(n, 1);
  const Value cases[][2] = {
      {test::Ints({1, 1}), test::Ints(ones)},
      {test::Chars("aa"), test::Chars(std::string(n, 'a'))},
      {test::Bools({1, 1}), test::Bools(ones)},
      {test::Floats({1, 1}), test::Ints(ones)},
      {test::Nest({test::Ints({1, 2}), test::Ints({1, 2})}),
       test::Nest(std::vector<Value>(n / 4, test::Ints({1, 2})))},
  };
  const int64_t interrupted = -1000 - errc::kInterrupt;
  for (const auto& c : cases) {
    ws().setU16(hdr::kPollCountdown, 1);
    frontEnd.pending = 1;
    EXPECT_EQ(Apply(Find, c[0], c[1]), std::vector<int64_t>{interrupted}) << int(c[1].type);
    EXPECT_EQ(frontEnd.pending, 0);
  }
  ws().services = nullptr;
}

TEST(SearchSizeRules, HoldInSixtyFourBits) {
  // Products that wrap in 32 bits, where they once chose the scan.
  EXPECT_TRUE(NumberTablePays(100000, 1000000));
  EXPECT_TRUE(NumberTablePays(2000000000, 2000000000));
  EXPECT_TRUE(NumberTablePays(1000, 251));
  EXPECT_FALSE(NumberTablePays(1000, 250));
  EXPECT_FALSE(NumberTablePays(2000000000, 1));
  EXPECT_TRUE(ItemTablePays(100, 70));
  EXPECT_FALSE(ItemTablePays(99, 2000000000));
}

TEST_F(SearchPaths, EveryMethodCanBeInterrupted) {
  test::AttentionPressed frontEnd;
  ws().services = &frontEnd;
  ws().heapCheck = false;
  ws().orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws().setU16(host::kAttentionMode, 1);
  Values values(7, 1e-13);
  const uint32_t n = 200000;
  std::vector<int32_t> spread(n);
  for (uint32_t i = 0; i < n; ++i) spread[i] = int32_t(i * 7919 % 1000003);
  struct Case {
    const char* name;
    Value table, probes;
    SearchMethod method;
  } cases[] = {
      {"integers", test::Ints(spread), test::Ints(spread), SearchMethod::kIntegers},
      {"numbers", test::Ints(spread), values.Simple(etype::kFloat, n), SearchMethod::kNumbers},
      {"characters", values.Simple(etype::kCharacter, n), values.Simple(etype::kCharacter, n),
       SearchMethod::kCharacters},
      {"bits", values.Simple(etype::kInteger, n), values.Simple(etype::kBoolean, n),
       SearchMethod::kProbeBits},
      {"items", values.Nested(20000), values.Nested(20000), SearchMethod::kItems},
      {"scan", test::Ints({1, 2, 3}), test::Ints(spread), SearchMethod::kScan},
  };
  const int64_t interrupted = -1000 - errc::kInterrupt;
  for (const Case& c : cases) {
    const uint32_t depth = ws().u32(hdr::kStackPointer);
    const uint32_t tableHolder = test::PushValue(ws(), c.table);
    const uint32_t probeHolder = test::PushValue(ws(), c.probes);
    EXPECT_EQ(Search(ws(), ws().u32(tableHolder), ws().u32(probeHolder)).Method(), c.method)
        << c.name;
    uint32_t top;
    while (ws().u32(hdr::kStackPointer) < depth) PopStackEntries(ws(), 1, top);
    ws().setU16(hdr::kPollCountdown, 1);
    frontEnd.pending = 1;
    EXPECT_EQ(Apply(IndexOf, c.table, c.probes), std::vector<int64_t>{interrupted}) << c.name;
    EXPECT_EQ(frontEnd.pending, 0) << c.name;
  }
  ws().services = nullptr;
}

}  // namespace
}  // namespace zelk
