// The typed loops against the element loop: for random arrays of every pair
// of numeric element types, with integers near the overflow limits and
// doubles near the comparison tolerance, each function must give the same
// error or the same type, shape and values whichever path computes it.
// Double arithmetic may differ in the last place (the typed loops round to
// nearest, the element loop truncates its extended result); everything else
// must agree exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/attention_pressed.h"
#include "support/element_loop_reference.h"
#include "support/random_arguments.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;
using namespace scalarsym;

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// What a computation gave: an APL error code, or the result's type, shape and
// elements (booleans and integers as exact doubles).
struct Outcome {
  int error = 0;
  uint8_t type = 0;
  uint32_t count = 0;
  std::vector<double> values;
  bool unusedBitsClear = true;
};

Outcome Read(Workspace& ws, uint32_t object) {
  Outcome o;
  o.type = ws.u8(object + obj::kType);
  o.count = uint32_t(ElementCount(ws, object));
  const int64_t data = object + obj::kShape + ws.u16(object + obj::kRankBytes);
  for (uint32_t i = 0; i < o.count; ++i) {
    switch (o.type) {
      case etype::kBoolean: o.values.push_back(BooleanAt(ws, data, i)); break;
      case etype::kInteger: o.values.push_back(ws.i32(data + 4 * int64_t(i))); break;
      default: o.values.push_back(ws.f64(data + 8 * int64_t(i))); break;
    }
  }
  o.unusedBitsClear = UnusedBitsClear(ws, object);
  return o;
}

void PopBackTo(Workspace& ws, uint32_t stackPointer) {
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
}

// Runs the driver as the dispatch does, with its float retry.
// The result takes its count from the descriptor `shapeSource`.
template <typename Driver>
Outcome Run(Workspace& ws, int64_t shapeSource, uint8_t leftType, Driver driver) {
  Outcome out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  out.error = RaisedCode(ws, [&] {
    for (int attempt = 0;; ++attempt) {
      const uint8_t type = ScalarResultTypeByRule(ws.u32(hdr::kPropertyWord), leftType,
                                                  ws.u8(kRight + desc::kType));
      const uint32_t count = ws.u32(shapeSource + desc::kCount);
      const uint32_t shape = AllocateArray(ws, count, 4, type);
      ws.setU32(shape, count);
      if (driver() == 0) break;
      ASSERT_EQ(attempt, 0) << "a float result never overflows";
      DiscardForRetry(ws);
    }
    out = Read(ws, ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue));
  });
  ws.clearU8(hdr::kModeFlags, kForceElementLoop);
  PopBackTo(ws, stackPointer);
  return out;
}

Outcome Dyadic(Workspace& ws, const Value& left, uint8_t symbol, const Value& right,
               bool byElements) {
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  ws.setU32(hdr::kPropertyWord, PropertyOf(symbol));
  ws.setU32(hdr::kSymbolCode, 4u * symbol);
  Outcome out;
  const int error = RaisedCode(ws, [&] {
    const uint32_t leftHolder = PushValue(ws, left);
    const uint32_t rightHolder = PushValue(ws, right);
    SetUpArgumentDescriptor(ws, argmask::kLeft, kLeft, leftHolder);
    SetUpArgumentDescriptor(ws, argmask::kRight, kRight, rightHolder);
    out = Run(ws, ConformAndChooseShapeSource(ws), left.type, [&] {
      if (byElements) ws.orU8(hdr::kModeFlags, kForceElementLoop);
      return ApplyScalarDyadic(ws);
    });
  });
  PopBackTo(ws, stackPointer);
  if (error != 0) out.error = error;
  return out;
}

Outcome Monadic(Workspace& ws, uint8_t symbol, const Value& right, bool byElements) {
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  ws.setU32(hdr::kPropertyWord, PropertyOf(symbol));
  ws.setU32(hdr::kSymbolCode, 4u * symbol);
  Outcome out;
  const int error = RaisedCode(ws, [&] {
    PushEmptyEntry(ws);
    ws.setU8(kLeft + desc::kType, 0);
    SetUpArgumentDescriptor(ws, argmask::kRight, kRight, PushValue(ws, right));
    out = Run(ws, kRight, 0, [&] {
      return byElements ? MonadicByElements(ws) : ApplyScalarMonadic(ws);
    });
  });
  PopBackTo(ws, stackPointer);
  if (error != 0) out.error = error;
  return out;
}

std::string Describe(const Outcome& o) {
  if (o.error != 0) return "error " + std::to_string(o.error);
  std::string s = "type " + std::to_string(o.type) + ":";
  for (double v : o.values) {
    char text[40];
    std::snprintf(text, sizeof text, " %.17g", v);
    s += text;
  }
  return s;
}

// Typed against element loop; returns an empty string when they agree.
std::string Disagreement(const Outcome& typed, const Outcome& elements) {
  bool same = typed.error == elements.error;
  if (same && typed.error == 0) {
    same = typed.type == elements.type && typed.count == elements.count &&
           typed.values.size() == elements.values.size();
    for (size_t i = 0; same && i < typed.values.size(); ++i)
      same = typed.type == etype::kFloat ? Close(typed.values[i], elements.values[i])
                                         : typed.values[i] == elements.values[i];
    if (!typed.unusedBitsClear) return "bits after the last element are set";
  }
  if (same) return "";
  return "typed " + Describe(typed) + " / element loop " + Describe(elements);
}


const uint8_t kNumericTypes[] = {etype::kBoolean, etype::kInteger, etype::kFloat};

bool IsLogical(uint8_t symbol) {
  return symbol == kOr || symbol == kAnd || symbol == kNor || symbol == kNand;
}

TEST(TypedLoops, DyadicAgreeWithTheElementLoop) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  ArgumentMaker maker(20261212);
  const uint8_t symbols[] = {kPlus, kMinus, kTimes, kCeiling, kFloor, kResidue, kPower,
                             kDivide, kLog, kCircle, kBinomial, kZero, kEqual, kNotEqual,
                             kLess, kLessEqual, kGreater, kGreaterEqual, kOr, kAnd, kNor, kNand};
  int compared = 0;
  for (int n : {1, 5, 32, 33, 70}) {
    for (uint8_t lt : kNumericTypes) {
      for (uint8_t rt : kNumericTypes) {
        for (uint8_t symbol : symbols) {
          for (int repeat = 0; repeat < 6; ++repeat) {
            // Both arrays, a single right, a single left.  The logical
            // functions mostly get 0 and 1, sometimes anything.
            const int round = repeat % 3;
            const bool logical = IsLogical(symbol) && repeat != 2;
            const Value left = maker.Make(lt, n, logical);
            Value right = maker.Make(rt, n, logical);
            if (round == 1) right = Reshaped(Value(maker.Make(rt, 1, logical)), {});
            const Value& l = round == 2 ? Reshaped(Value(maker.Make(lt, 1, logical)), {}) : left;
            SCOPED_TRACE("n " + std::to_string(n) + " left type " + std::to_string(lt) +
                         " right type " + std::to_string(rt) + " symbol " +
                         std::to_string(symbol) + " round " + std::to_string(round));
            const Outcome typed = Dyadic(*ws, l, symbol, right, false);
            const Outcome elements = Dyadic(*ws, l, symbol, right, true);
            EXPECT_EQ(Disagreement(typed, elements), "");
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(TypedLoops, MonadicAgreeWithTheElementLoop) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  ArgumentMaker maker(7);
  const uint8_t symbols[] = {kPlus, kMinus, kTimes, kCeiling, kFloor, kResidue, kPower,
                             kDivide, kLog, kCircle, kBinomial, kZero, kNot};
  for (int n : {1, 5, 33, 70}) {
    for (uint8_t type : kNumericTypes) {
      for (uint8_t symbol : symbols) {
        for (int round = 0; round < 3; ++round) {
          const Value argument = maker.Make(type, n, symbol == kNot && round != 2);
          SCOPED_TRACE("n " + std::to_string(n) + " type " + std::to_string(type) +
                       " symbol " + std::to_string(symbol));
          EXPECT_EQ(Disagreement(Monadic(*ws, symbol, argument, false),
                                 Monadic(*ws, symbol, argument, true)),
                    "");
        }
      }
    }
  }
  EXPECT_EQ(VerifyHeap(*ws), "");
}

// The mathematical functions give the element loop's answers in their typed
// loops too (by double-double evaluations where those are certain, by the
// extended kernels elsewhere), so the two paths agree to the last bit and
// refuse the same arguments, on random doubles, at the edges of every domain
// and of every evaluation's range, and over runs long enough for several
// blocks.
TEST(TypedLoops, MathematicalFunctionsAgreeToTheLastBit) {
  auto ws = MakeClearWorkspace(8 * 1024 * 1024);
  std::mt19937_64 random(18);
  const double edges[] = {0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 1e-300, 5e-324, 1e300, -1e300,
                          709.78, -745.2, 1e15, -4.5e15, 4.6e15, 3.141592653589793,
                          1.5707963267948966, 170.5, 171.7, -2.5, 1 - 0x1p-53, 1 + 0x1p-52,
                          // the ranges of the double evaluations
                          707, -707, 707.0000000000001, 708, 0x1p20, 0x1p20 + 1, -0x1p20,
                          0x1p-500, 0x1p-501, 0x1p-900, 0x1p900, 0x1p960, 0x1p-960, 0x1p-1022,
                          0x1p31, 1 + 0x1p-46, 3 + 0x1p-45, 1e-20, 2.2250738585072014e-308};
  auto anyDouble = [&]() {
    switch (random() % 5) {
      case 0: return edges[random() % std::size(edges)];
      case 1: return double(int64_t(random() % 4001) - 2000) / 100;
      case 2: return std::ldexp(double(int64_t(random() >> 11)) * 0x1p-53, int(random() % 120) - 60);
      case 3: return double(int64_t(random() % 41) - 20);
      default: return -std::ldexp(double(int64_t(random() >> 11)) * 0x1p-53, int(random() % 30));
    }
  };
  auto floats = [&](int n, auto make) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(make());
    return Floats(v);
  };
  auto exact = [](const Outcome& typed, const Outcome& elements) {
    if (typed.error != elements.error) return false;
    if (typed.error != 0) return true;
    if (typed.values.size() != elements.values.size()) return false;
    for (size_t i = 0; i < typed.values.size(); ++i)
      if (std::memcmp(&typed.values[i], &elements.values[i], sizeof(double)) != 0) return false;
    return true;
  };
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    // Mostly short runs; every tenth one long enough for several blocks, with
    // a single left or right argument as often as not.
    const int n = round % 10 == 9 ? 300 + int(random() % 500) : 1 + int(random() % 6);
    // Circle selectors: the fifteen integers, values near them, values off.
    const Value selectors = floats(n, [&] {
      const double k = double(int(random() % 17) - 8);
      return random() % 5 == 0 ? k + 0x1p-50 * double(int(random() % 3) - 1) : k;
    });
    const Value right = floats(n, anyDouble);
    Value left = floats(n, anyDouble);
    if (round % 20 == 19) left = Reshaped(Value(floats(1, anyDouble)), {});
    for (uint8_t symbol : {kPower, kLog, kResidue, kCircle}) {
      const Value& l = symbol == kCircle ? selectors : left;
      SCOPED_TRACE("symbol " + std::to_string(symbol) + " round " + std::to_string(round));
      const Outcome typed = Dyadic(*ws, l, symbol, right, false);
      const Outcome elements = Dyadic(*ws, l, symbol, right, true);
      EXPECT_TRUE(exact(typed, elements)) << Describe(typed) << " / " << Describe(elements);
      ++compared;
    }
    for (uint8_t symbol : {kPower, kLog, kCircle, kBinomial}) {
      SCOPED_TRACE("monadic symbol " + std::to_string(symbol) + " round " + std::to_string(round));
      EXPECT_TRUE(exact(Monadic(*ws, symbol, right, false), Monadic(*ws, symbol, right, true)));
      ++compared;
    }
  }
  // Long runs of each function on arguments where the double evaluations
  // decide nearly everything, with the few undecided ones among them.
  struct Run {
    const char* name;
    uint8_t symbol;
    std::function<double()> left, right;  // left null: monadic
  } runs[] = {
      {"*V", kPower, nullptr, [&] { return double(int64_t(random() % 1400001) - 700000) / 1000; }},
      {"⍟V", kLog, nullptr, [&] { return std::ldexp(1 + double(random() >> 12) * 0x1p-52, int(random() % 200) - 100); }},
      {"○V", kCircle, nullptr, [&] { return double(int64_t(random() >> 11)) * 0x1p-40; }},
      {"V*1.7", kPower, [&] { return double(random() % 100000) / 997; }, [] { return 1.7; }},
      {"2*V", kPower, [] { return 2.0; }, [&] { return double(int64_t(random() % 20001) - 10000) / 97; }},
      {"V*0.5", kPower, [&] { return double(random() % 100000) / 997; }, [] { return 0.5; }},
      {"V*3", kPower, [&] { return double(int64_t(random() % 100001) - 50000) / 997; }, [] { return 3.0; }},
      {"10⍟V", kLog, [] { return 10.0; }, [&] { return double(random() % 100000 + 1) / 997; }},
      {"1○V", kCircle, [] { return 1.0; }, [&] { return double(int64_t(random() % 200001) - 100000) / 97; }},
      {"2○V", kCircle, [] { return 2.0; }, [&] { return double(int64_t(random() % 200001) - 100000) / 97; }},
      {"3○V", kCircle, [] { return 3.0; }, [&] { return double(int64_t(random() % 200001) - 100000) / 97; }},
      {"!V", kBinomial, nullptr, [&] { return double(int64_t(random() % 151000) - 999) / 1000; }},
      {"3|V", kResidue, [] { return 3.0; }, [&] { return double(int64_t(random() % 200001) - 100000) / 97; }},
      {"0.1|V", kResidue, [] { return 0.1; }, [&] { return double(int64_t(random() % 20001) - 10000) / 8; }},
      {"¯1|V", kResidue, [] { return -1.0; }, [&] { return std::ldexp(double(int64_t(random() >> 11)) * 0x1p-53, int(random() % 40)); }},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    const Value right = floats(3000, r.right);
    if (!r.left) {
      EXPECT_TRUE(exact(Monadic(*ws, r.symbol, right, false), Monadic(*ws, r.symbol, right, true)));
      continue;
    }
    const Value left = Reshaped(Value(floats(1, r.left)), {});
    EXPECT_TRUE(exact(Dyadic(*ws, left, r.symbol, right, false), Dyadic(*ws, left, r.symbol, right, true)));
  }
  // Square roots next to the points halfway between two doubles.
  std::vector<double> squares;
  for (int i = 0; i < 64; ++i) {
    const double s = 1.0 + double(random() >> 12) * 0x1p-52;
    const long double halfway = s + std::ldexp(static_cast<long double>(s), -53);
    squares.push_back(double(halfway * halfway));
  }
  EXPECT_TRUE(exact(Dyadic(*ws, Floats(squares), kPower, Float(0.5), false),
                    Dyadic(*ws, Floats(squares), kPower, Float(0.5), true)));
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

// The comparisons, ⌊ ⌈ and | at the edge of the comparison tolerance: pairs
// a hair inside and outside the bound ⎕CT × max(|a|, |b|), at several ⎕CT
// (the clear workspace's 64-bit 1E¯13, which no double holds, among them),
// at every magnitude from the subnormals up.  Each typed loop must answer as
// the element loop does.
TEST(TypedLoops, ComparisonsAgreeAtTheToleranceEdge) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937_64 random(24);
  const ExtendedValue clearTolerance = ReadExtended(*ws, hdr::kComparisonTolerance);
  const double tolerances[] = {-1, 1e-13, 1e-6, 0x1p-10, 0.25, 0.9, 0, 1e-300};
  const double nudges[] = {0, 0x1p-52, -0x1p-52, 0x1p-48, -0x1p-48, 0x1p-40, -0x1p-40};
  const double magnitudes[] = {1, 1000000, 3, 0.1, 1e300, 1e-300, 5e-324, 3e-320, 2.5, 4.9951171875};
  auto exact = [](const Outcome& typed, const Outcome& elements) {
    if (typed.error != elements.error) return false;
    if (typed.values.size() != elements.values.size()) return false;
    for (size_t i = 0; i < typed.values.size(); ++i)
      if (std::memcmp(&typed.values[i], &elements.values[i], sizeof(double)) != 0) return false;
    return true;
  };
  int compared = 0;
  for (double ct : tolerances) {
    // −1 stands for the clear workspace's own ⎕CT.
    WriteExtended(*ws, hdr::kComparisonTolerance,
                  ct < 0 ? clearTolerance : DoubleToExtendedValue(ct));
    const double t = ct < 0 ? 1e-13 : ct;
    std::vector<double> left, right, values;
    for (int i = 0; i < 160; ++i) {
      const double a = magnitudes[random() % std::size(magnitudes)] * (random() % 4 == 0 ? -1 : 1);
      const double nudge = nudges[random() % std::size(nudges)];
      // b just inside or outside the bound below or above a, or a
      // subnormal step away.
      double b = random() % 2 ? a * (1 - t * (1 + nudge)) : a / (1 - t * (1 + nudge));
      if (random() % 8 == 0) b = std::nextafter(a, random() % 2 ? INFINITY : -INFINITY);
      left.push_back(a);
      right.push_back(b);
      // Values a tolerance away from an integer, for ⌊ ⌈ and |.
      const double n = double(int64_t(random() % 2001) - 1000) * (random() % 3 == 0 ? 1000 : 1);
      values.push_back(n - std::fabs(n) * t * (1 + nudge));
      values.push_back(n + std::fabs(n) * t * (1 + nudge));
    }
    for (uint8_t symbol : {kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual}) {
      SCOPED_TRACE("ct " + std::to_string(ct) + " symbol " + std::to_string(symbol));
      const Outcome typed = Dyadic(*ws, Floats(left), symbol, Floats(right), false);
      EXPECT_TRUE(exact(typed, Dyadic(*ws, Floats(left), symbol, Floats(right), true)))
          << Describe(typed);
      ++compared;
    }
    for (uint8_t symbol : {kFloor, kCeiling}) {
      SCOPED_TRACE("ct " + std::to_string(ct) + " monadic symbol " + std::to_string(symbol));
      EXPECT_TRUE(exact(Monadic(*ws, symbol, Floats(values), false),
                        Monadic(*ws, symbol, Floats(values), true)));
      ++compared;
    }
    for (double modulus : {1.0, 0.5, -3.0}) {
      SCOPED_TRACE("ct " + std::to_string(ct) + " residue " + std::to_string(modulus));
      EXPECT_TRUE(exact(Dyadic(*ws, Float(modulus), kResidue, Floats(values), false),
                        Dyadic(*ws, Float(modulus), kResidue, Floats(values), true)));
      ++compared;
    }
  }
  WriteExtended(*ws, hdr::kComparisonTolerance, clearTolerance);
  EXPECT_EQ(compared, int(std::size(tolerances)) * 11);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

// Every loop that writes packed booleans a block of words at a time, at
// lengths that end inside a word, on a word boundary and on either side of
// a block of 65536 elements: each element as its truth table says, and the
// bits after the last element zero.
TEST(TypedLoops, BooleanResultsOfEveryLengthEndCleanly) {
  auto ws = MakeClearWorkspace(8 * 1024 * 1024);
  std::mt19937 random(41);
  using Truth = bool (*)(int32_t, int32_t);
  struct Kernel {
    const char* name;
    uint8_t symbol;
    uint8_t type;  // of both arguments
    Truth truth;
  } kernels[] = {
      {"bits ∨", kOr, etype::kBoolean, [](int32_t a, int32_t b) { return a || b; }},
      {"bits ^", kAnd, etype::kBoolean, [](int32_t a, int32_t b) { return a && b; }},
      {"bits ⍲", kNand, etype::kBoolean, [](int32_t a, int32_t b) { return !(a && b); }},
      {"bits ⍱", kNor, etype::kBoolean, [](int32_t a, int32_t b) { return !(a || b); }},
      {"bits =", kEqual, etype::kBoolean, [](int32_t a, int32_t b) { return a == b; }},
      {"bits ≠", kNotEqual, etype::kBoolean, [](int32_t a, int32_t b) { return a != b; }},
      {"bits ≥", kGreaterEqual, etype::kBoolean, [](int32_t a, int32_t b) { return a >= b; }},
      {"bits <", kLess, etype::kBoolean, [](int32_t a, int32_t b) { return a < b; }},
      {"bits >", kGreater, etype::kBoolean, [](int32_t a, int32_t b) { return a > b; }},
      {"bits ≤", kLessEqual, etype::kBoolean, [](int32_t a, int32_t b) { return a <= b; }},
      {"integers =", kEqual, etype::kInteger, [](int32_t a, int32_t b) { return a == b; }},
      {"integers ≠", kNotEqual, etype::kInteger, [](int32_t a, int32_t b) { return a != b; }},
      {"integers ≥", kGreaterEqual, etype::kInteger, [](int32_t a, int32_t b) { return a >= b; }},
      {"integers <", kLess, etype::kInteger, [](int32_t a, int32_t b) { return a < b; }},
      {"integers >", kGreater, etype::kInteger, [](int32_t a, int32_t b) { return a > b; }},
      {"integers ≤", kLessEqual, etype::kInteger, [](int32_t a, int32_t b) { return a <= b; }},
      {"integers ⍱", kNor, etype::kInteger, [](int32_t a, int32_t b) { return !(a || b); }},
  };
  const int lengths[] = {1, 5, 31, 32, 33, 63, 64, 65, 65535, 65536, 65537};
  // A small range of integers makes equal pairs common; comparisons also
  // see the extremes of the signed range.
  auto element = [&](const Kernel& k) -> int32_t {
    if (k.type == etype::kBoolean || k.symbol == kNor) return int32_t(random() % 2);
    if (random() % 8 == 0) return random() % 2 ? 2147483647 : -2147483647 - 1;
    return int32_t(random() % 5) - 2;
  };
  auto vector = [&](const Kernel& k, int n) {
    Value v;
    v.type = k.type;
    v.shape = {uint32_t(n)};
    for (int i = 0; i < n; ++i) v.ints.push_back(element(k));
    return v;
  };
  for (const Kernel& k : kernels) {
    for (int n : lengths) {
      // Both arrays, a single left, a single right.
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(k.name) + " n " + std::to_string(n) + " round " +
                     std::to_string(round));
        Value left = vector(k, round == 1 ? 1 : n);
        Value right = vector(k, round == 2 ? 1 : n);
        if (round == 1) left.shape = {};
        if (round == 2) right.shape = {};
        const Outcome o = Dyadic(*ws, left, k.symbol, right, false);
        ASSERT_EQ(o.error, 0);
        EXPECT_EQ(o.type, etype::kBoolean);
        ASSERT_EQ(o.values.size(), size_t(n));
        int wrong = 0;
        for (int i = 0; i < n; ++i) {
          const bool expected = k.truth(left.ints[round == 1 ? 0 : size_t(i)],
                                        right.ints[round == 2 ? 0 : size_t(i)]);
          if (o.values[size_t(i)] != double(expected) && wrong++ == 0) {
            ADD_FAILURE() << "first wrong element " << i;
          }
        }
        EXPECT_TRUE(o.unusedBitsClear);
      }
    }
  }
  for (int n : lengths) {
    SCOPED_TRACE("~ n " + std::to_string(n));
    Value bits;
    bits.type = etype::kBoolean;
    bits.shape = {uint32_t(n)};
    for (int i = 0; i < n; ++i) bits.ints.push_back(int32_t(random() % 2));
    const Outcome o = Monadic(*ws, kNot, bits, false);
    ASSERT_EQ(o.values.size(), size_t(n));
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
      if (o.values[size_t(i)] != double(!bits.ints[size_t(i)]) && wrong++ == 0) {
        ADD_FAILURE() << "first wrong element " << i;
      }
    }
    EXPECT_TRUE(o.unusedBitsClear);
  }
  EXPECT_EQ(VerifyHeap(*ws), "");
}

// The result as the session would classify it: a type letter and the values.
std::string Shown(const Outcome& o) {
  if (o.error != 0) return "error " + std::to_string(o.error);
  std::string s = o.type == etype::kBoolean ? "B:" : o.type == etype::kInteger ? "I:" : "F:";
  for (size_t i = 0; i < o.values.size(); ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%.17g", i ? " " : "", o.values[i]);
    s += text;
  }
  return s;
}

TEST(TypedLoops, ResultsAndTypesAtTheEdges) {
  auto ws = MakeClearWorkspace();
  struct Row {
    const char* name;
    Value left;
    uint8_t symbol;
    Value right;
    const char* expected;
  } rows[] = {
      {"tolerant equality", Ints({1, 2, 3}), kEqual, Floats({1.0, 2.5, 3}), "B:1 0 1"},
      {"inside and outside the tolerance", Ints({1, 1}), kEqual,
       Floats({1.00000000000001, 1.000000000001}), "B:1 0"},
      {"booleans against an integer", Bools({0, 1, 1, 0}), kEqual, Int(1), "B:0 1 1 0"},
      {"boolean left, integer right", Bools({1, 0, 1}), kLess, Ints({5, 6, -1}), "B:1 1 0"},
      {"integer left, boolean right", Ints({2, 0, -1}), kGreaterEqual, Bools({1, 0, 0}),
       "B:1 1 0"},
      {"logic on integers refuses 2", Ints({2, 0}), kOr, Ints({1, 1}), "error 12"},
      // Once a float array of 0 and 1; now packed booleans like any other logic.
      {"logic on integers is boolean", Ints({1, 0}), kOr, Ints({0, 0}), "B:1 0"},
      {"logic on doubles is boolean", Floats({1, 0, 1}), kAnd, Floats({1, 1, 0}), "B:1 0 0"},
      {"logic on doubles is exact", Float(1.00000000000001), kAnd, Float(1), "error 12"},
      {"overflow retries in floats", Int(2147483647), kPlus, Ints({1, 0}), "F:2147483648 2147483647"},
      {"product overflow", Ints({65536, 3}), kTimes, Ints({65536, 3}), "F:4294967296 9"},
      {"boolean times integers", Bools({1, 0, 1}), kTimes, Ints({5, 6, 7}), "I:5 0 7"},
      {"a single boolean through the vector kernel", Ints({3, 4, 5}), kMinus, Bool(1), "I:2 3 4"},
      {"negative power goes to floats", Int(2), kPower, Int(-1), "F:0.5"},
      {"one to a negative power stays integer", Ints({1, -1}), kPower, Ints({-3, -3}), "I:1 -1"},
      {"residue by zero", Int(0), kResidue, Int(5), "I:5"},
      {"residue with a negative left", Int(-3), kResidue, Int(7), "I:-2"},
      {"residue by the most negative", Int(-2147483647 - 1), kResidue, Int(5),
       "I:-2147483643"},
      {"zero divided by zero", Int(0), kDivide, Int(0), "F:1"},
      {"divided by zero", Int(1), kDivide, Int(0), "error 12"},
      {"no negative zero", Float(0), kTimes, Float(-1.5), "F:0"},
      {"float overflow", Float(1E308), kTimes, Int(10), "error 12"},
      {"float with booleans", Float(2.5), kCeiling, Bools({1, 0}), "F:2.5 2.5"},
      {"booleans with a float", Bools({1, 0}), kMinus, Float(0.5), "F:0.5 -0.5"},
      {"binomial of a fraction", Int(3), kBinomial, Float(5.5), "F:14.4375"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Shown(Dyadic(*ws, row.left, row.symbol, row.right, false)), row.expected);
  }
  struct MonadicRow {
    const char* name;
    uint8_t symbol;
    Value right;
    const char* expected;
  } monadicRows[] = {
      {"negate stays integer", kMinus, Ints({0, 5, -7}), "I:0 -5 7"},
      {"negate the most negative", kMinus, Int(-2147483647 - 1), "F:2147483648"},
      {"factorial from the table", kBinomial, Int(12), "I:479001600"},
      {"factorial past the table", kBinomial, Int(13), "F:6227020800"},
      {"factorial of a negative", kBinomial, Int(-1), "error 12"},
      {"signum", kTimes, Ints({-3, 0, 4}), "I:-1 0 1"},
      {"floor past the integers", kFloor, Floats({2.7, 1E10}), "F:2 10000000000"},
      {"reciprocal of a boolean zero", kDivide, Bools({0, 1}), "error 12"},
      {"reciprocal of boolean ones", kDivide, Bools({1, 1}), "F:1 1"},
      {"logarithm of zero", kLog, Float(0), "error 12"},
      {"exponential overflow", kPower, Int(1000), "error 12"},
      {"magnitude of the most negative", kResidue, Int(-2147483647 - 1), "F:2147483648"},
      {"logarithm near 1 keeps its digits", kLog, Float(1.00000000000001),
       "F:9.9920072216263584e-15"},
      {"logarithms", kLog, Ints({1, 2, 10}), "F:0 0.69314718055994529 2.3025850929940459"},
      {"not of doubles", kNot, Floats({1, 0, -0.0}), "B:0 1 1"},
      {"not of doubles is exact", kNot, Floats({0, 1.00000000000001}), "error 12"},
  };
  for (const MonadicRow& row : monadicRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Shown(Monadic(*ws, row.symbol, row.right, false)), row.expected);
  }
  const Value nearlyOne = Float(1.00000000000001);
  EXPECT_EQ(Disagreement(Monadic(*ws, kNot, nearlyOne, false), Monadic(*ws, kNot, nearlyOne, true)),
            "");
  // The element loop's logarithm keeps its digits near 1 as well.
  const Value nearOne = Floats({1.00000000000001, 0.99999999999999, 1.0001, 0.9999});
  EXPECT_EQ(Disagreement(Monadic(*ws, kLog, nearOne, false), Monadic(*ws, kLog, nearOne, true)),
            "");
}

TEST(TypedLoops, LongLoopsCanBeInterrupted) {
  auto ws = MakeClearWorkspace(16 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  const int n = 200000;
  const Value ints = Ints(std::vector<int32_t>(n, 1));
  const Value bools = Bools(std::vector<int32_t>(n, 1));
  const Value floats = Floats(std::vector<double>(n, 1.5));
  struct Case {
    const char* name;
    Value left;
    uint8_t symbol;
    Value right;
  } cases[] = {
      {"integer element path", ints, kResidue, ints},
      {"booleans into integers", bools, kPlus, bools},
      {"integer comparison", ints, kLess, ints},
      {"bits against integers", bools, kLess, ints},
      {"tolerant comparison", floats, kEqual, floats},
      {"logic on integers", ints, kAnd, ints},
      {"boolean words", bools, kAnd, bools},
      {"boolean words with a single boolean", Bool(1), kNotEqual, bools},
      {"float vector loop", floats, kTimes, floats},
      {"float element path", ints, kDivide, bools},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    EXPECT_EQ(Dyadic(*ws, c.left, c.symbol, c.right, false).error, errc::kInterrupt);
  }
  // The integer vector kernels poll on their own, every 800000 elements.
  const Value many = Ints(std::vector<int32_t>(1000000, 1));
  ws->setU16(hdr::kPollCountdown, 0);
  frontEnd.pending = 1;
  EXPECT_EQ(Dyadic(*ws, many, kPlus, many, false).error, errc::kInterrupt);
  for (uint8_t symbol : {kMinus, kLog}) {
    SCOPED_TRACE(symbol);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    EXPECT_EQ(Monadic(*ws, symbol, floats, false).error, errc::kInterrupt);
  }
  ws->setU16(hdr::kPollCountdown, 0);
  frontEnd.pending = 1;
  EXPECT_EQ(Monadic(*ws, kNot, bools, false).error, errc::kInterrupt);
  EXPECT_EQ(VerifyHeap(*ws), "");
  ws->services = nullptr;
}

}  // namespace
}  // namespace zelk
