// Double-precision element kernels and vector loops: tolerance, residue,
// circle, logarithms, and the hygiene (no negative zero, no infinity, no NaN).
#include "interpreter/scalar/double_kernels.h"

#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/tolerant_comparison.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr double kCt = 1E-13;

struct FloorRow {
  const char* name;
  double x;
  double ct;
  double floor;
  double ceiling;
};

// Sets ⎕CT in the workspace, as assignment stores it.
void SetTolerance(Workspace& ws, double ct) {
  WriteExtended(ws, hdr::kComparisonTolerance, DoubleToExtendedValue(ct));
}

TEST(TolerantFloorAndCeiling, Table) {
  auto ws = MakeClearWorkspace();
  const FloorRow rows[] = {
      {"near three", 2.99999999999999, kCt, 3, 3},
      {"plainly below three", 2.9999, kCt, 2, 3},
      {"negative half", -0.5, kCt, -1, 0},
      {"tiny becomes zero", 1E-14, kCt, 0, 0},
      {"just above one", 1.00000000000001, kCt, 1, 1},
      {"exact without tolerance", 2.99999999999999, 0, 2, 3},
      {"integral", -4, kCt, -4, -4},
      {"large", 1E10 + 0.5, kCt, 1E10, 1E10 + 1},
  };
  for (const FloorRow& row : rows) {
    SCOPED_TRACE(row.name);
    SetTolerance(*ws, row.ct);
    const DoubleTolerance tolerance(*ws);
    EXPECT_EQ(tolerance.Floor(row.x), row.floor);
    EXPECT_EQ(tolerance.Ceiling(row.x), row.ceiling);
  }
  SetTolerance(*ws, kCt);
  EXPECT_FALSE(std::signbit(DoubleTolerance(*ws).Ceiling(-0.5)));
}

TEST(TolerantFloorAndCeiling, ReadCtFromTheWorkspace) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(TolerantFloor(*ws, 2.99999999999999), 3);
  EXPECT_EQ(TolerantCeiling(*ws, 1.00000000000001), 1);
}

struct ResidueRow {
  const char* name;
  double a, b, expected;
};

TEST(DoubleResidue, Table) {
  auto ws = MakeClearWorkspace();
  const ResidueRow rows[] = {
      {"positive modulus, negative right", 3, -7, 2},
      {"negative modulus", -3, 7, -2},
      {"zero modulus gives the right", 0, 5.5, 5.5},
      {"zero right", 2.5, 0, 0},
      {"tolerantly integral quotient", 0.1, 0.3, 0},
      {"fraction", 1, 2.75, 0.75},
      {"negative fraction", 1, -2.75, 0.25},
      {"modulus larger than right", 10, 3.5, 3.5},
      {"multiple gives positive zero", -2, 4, 0},
  };
  for (const ResidueRow& row : rows) {
    SCOPED_TRACE(row.name);
    const double r = DoubleResidue(*ws, row.a, row.b);
    EXPECT_DOUBLE_EQ(r, row.expected);
    if (r == 0) {
      EXPECT_FALSE(std::signbit(r)) << "negative zero";
    }
  }
}

// The residue is b − a × ⌊b ÷ a⌋ exactly, rounded once, however large the
// quotient: the element loop's remainder of the mantissas and the typed
// loop's agree with the library's exact remainder (fmod, with a added when
// its sign is not a's).  Under ⎕CT 0 only an exact multiple gives 0.
TEST(DoubleResidue, ExactForLargeQuotients) {
  auto ws = MakeClearWorkspace();
  SetTolerance(*ws, 0);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.5, 1.0);
  const double moduli[] = {0.1, -1.1, 123.456, 1.0 / 3, -1e-5, 7, 2.5e-300};
  for (int i = 0; i < 4000; ++i) {
    const double a = moduli[i % 7];
    const double b = (i % 2 ? -1 : 1) * std::ldexp(unit(random), int(random() % 60));
    if (std::fabs(b / a) >= 0x1p62) continue;
    const double m = std::fmod(b, a);
    const double expected = m == 0 ? 0.0 : (m < 0) != (a < 0) ? m + a : m;
    EXPECT_EQ(DoubleResidue(*ws, a, b), expected) << a << "|" << b;
    double element = 0;
    ASSERT_EQ(ExtendedToDoubleChecked(
                  ResidueOf(*ws, DoubleToExtendedValue(a), DoubleToExtendedValue(b)), &element),
              ext::kDone);
    EXPECT_EQ(element, expected) << a << "|" << b;
  }
}

// A quotient beyond the double range is no error: it is far beyond the 64-bit
// integers and so integral, as 7|3E300 is, and the residue is 0 on every path.
TEST(DoubleResidue, OverflowingQuotientIsIntegral) {
  auto ws = MakeClearWorkspace();
  for (double a : {1E-300, -1E-300}) {
    double r = 1;
    EXPECT_EQ(RaisedCode(*ws, [&] { r = DoubleResidue(*ws, a, 1E300); }), 0);
    EXPECT_EQ(r, 0.0);
    EXPECT_FALSE(std::signbit(r));
  }
}

TEST(DoubleCircle, ValuesAndDomain) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(DoubleCircle(*ws, 1, 0), 0);
  EXPECT_FALSE(std::signbit(DoubleCircle(*ws, 1, -0.0)));
  EXPECT_EQ(DoubleCircle(*ws, 2, 0), 1);
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, 0, 0.6), 0.8);
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, 4, 0.75), 1.25);
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, -4, 1.25), 0.75);
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, -3, 1), std::atan(1.0));
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, -5, 0.5), std::asinh(0.5));
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, -6, 2), std::acosh(2.0));
  EXPECT_DOUBLE_EQ(DoubleCircle(*ws, -7, 0.5), std::atanh(0.5));
  const double refused[][2] = {{0, 2}, {-1, 2}, {1, 1E16}, {8, 1}, {1.5, 1}, {-7, 1}, {-4, 0.5}};
  for (const auto& pair : refused) {
    SCOPED_TRACE(pair[0]);
    EXPECT_EQ(RaisedCode(*ws, [&] { DoubleCircle(*ws, pair[0], pair[1]); }), errc::kDomain);
  }
}

TEST(DoubleCircle, LeftArgumentJustBelowAnIntegerCountsAsThatInteger) {
  auto ws = MakeClearWorkspace();
  double below = 0, above = 0;
  EXPECT_EQ(RaisedCode(*ws, [&] { below = DoubleCircle(*ws, 2.9999999999999996, 0.5); }), 0);
  EXPECT_EQ(RaisedCode(*ws, [&] { above = DoubleCircle(*ws, 3.0000000000000004, 0.5); }), 0);
  EXPECT_EQ(below, std::tan(0.5));
  EXPECT_EQ(above, std::tan(0.5));
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleCircle(*ws, -0.9999999999999999, 0.5); }), 0);
}

TEST(DoubleLogarithmsAndExponential, ValuesAndDomain) {
  auto ws = MakeClearWorkspace();
  EXPECT_DOUBLE_EQ(DoubleLogBase(*ws, 2, 8), 3);
  EXPECT_DOUBLE_EQ(DoubleLn(*ws, std::exp(1.0)), 1);
  EXPECT_EQ(DoubleExp(*ws, -1000), 0);
  EXPECT_DOUBLE_EQ(DoublePiTimes(*ws, 1), 3.141592653589793);
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleLn(*ws, 0); }), errc::kDomain);
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleLn(*ws, -1); }), errc::kDomain);
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleExp(*ws, 1000); }), errc::kDomain);
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleLogBase(*ws, 0, 5); }), errc::kDomain);
  // Base 1 is refused as the element loop refuses it, unless the argument is 1.
  EXPECT_EQ(RaisedCode(*ws, [&] { DoubleLogBase(*ws, 1, 5); }), errc::kDomain);
  EXPECT_EQ(DoubleLogBase(*ws, 1, 1), 1);
}

struct ComparisonRow {
  const char* name;
  char function;  // = ≠ < ≤ ≥ > as one of "=n<l g>"
  double a, b;
  bool expected;
};

TEST(DoubleTolerantComparisons, Table) {
  auto ws = MakeClearWorkspace();
  const DoubleTolerance t(*ws);
  const ComparisonRow rows[] = {
      {"= within tolerance", '=', 0.1, 0.1000000000000001, true},
      {"= beyond tolerance", '=', 1, 1.000001, false},
      {"= opposite signs never", '=', 1E-20, -1E-20, false},
      {"< tolerantly equal is false", '<', 1, 1.00000000000001, false},
      {"< plainly less", '<', 1, 2, true},
      {"<= tolerantly equal", 'l', 1.00000000000001, 1, true},
      {">= tolerantly equal", 'g', 1, 1.00000000000001, true},
      {"> tolerantly equal is false", '>', 1.00000000000001, 1, false},
      {"> plainly", '>', 3, 2, true},
      {"≠ within tolerance", 'n', 0.1, 0.1000000000000001, false},
  };
  for (const ComparisonRow& row : rows) {
    SCOPED_TRACE(row.name);
    bool r = false;
    switch (row.function) {
      case '=': r = t.Equal(row.a, row.b); break;
      case 'n': r = !t.Equal(row.a, row.b); break;
      case '<': r = !t.AtLeast(row.a, row.b); break;
      case 'l': r = t.AtLeast(row.b, row.a); break;
      case 'g': r = t.AtLeast(row.a, row.b); break;
      case '>': r = !t.AtLeast(row.b, row.a); break;
    }
    EXPECT_EQ(r, row.expected);
  }
}

// Runs a vector loop over doubles held in byte buffers, as the image holds them.
struct LoopRun {
  int status;
  std::vector<double> result;
  int64_t consumedLeft, consumedRight;
};

LoopRun RunLoop(DoubleVectorLoop loop, const std::vector<double>& left,
                const std::vector<double>& right, int64_t count, bool leftIsArray,
                bool rightIsArray) {
  std::vector<uint8_t> l(left.size() * 8 + 1), r(right.size() * 8 + 1), o(count * 8 + 1);
  // One byte off alignment: the image does not promise aligned doubles.
  std::memcpy(l.data() + 1, left.data(), left.size() * 8);
  std::memcpy(r.data() + 1, right.data(), right.size() * 8);
  uint8_t* out = o.data() + 1;
  const uint8_t* lp = l.data() + 1;
  const uint8_t* rp = r.data() + 1;
  LoopRun run;
  run.status = loop(out, lp, rp, leftIsArray, rightIsArray, count);
  run.result.resize(count);
  std::memcpy(run.result.data(), o.data() + 1, count * 8);
  run.consumedLeft = lp - (l.data() + 1);
  run.consumedRight = rp - (r.data() + 1);
  return run;
}

// Each side that holds one element is taken as a single element.
LoopRun RunLoop(DoubleVectorLoop loop, const std::vector<double>& left,
                const std::vector<double>& right, int64_t count) {
  return RunLoop(loop, left, right, count, left.size() > 1, right.size() > 1);
}

TEST(DoubleVectorLoops, HygieneAndDivision) {
  EXPECT_EQ(RunLoop(DoubleAddLoop, {1E308}, {1E308}, 1).status, errc::kDomain);
  EXPECT_EQ(RunLoop(DoubleTimesLoop, {1E308}, {10}, 1).status, errc::kDomain);
  LoopRun zero = RunLoop(DoubleTimesLoop, {-0.5}, {0}, 1);
  EXPECT_EQ(zero.status, 0);
  EXPECT_FALSE(std::signbit(zero.result[0]));
  LoopRun divide = RunLoop(DoubleDivideLoop, {0, 0, 1}, {0, 1, 2}, 3);
  EXPECT_EQ(divide.status, 0);
  EXPECT_EQ(divide.result, (std::vector<double>{1, 0, 0.5}));
  EXPECT_EQ(RunLoop(DoubleDivideLoop, {1, 0}, {0}, 2).status, errc::kDomain);
  LoopRun max = RunLoop(DoubleMaximumLoop, {2.5}, {1.5, 3.5}, 2);
  EXPECT_EQ(max.result, (std::vector<double>{2.5, 3.5}));
  EXPECT_EQ(RunLoop(DoubleSubtractLoop, {1}, {1}, 1).result[0], 0.0);
  EXPECT_FALSE(std::signbit(RunLoop(DoubleSubtractLoop, {-0.0}, {0}, 1).result[0]));
}

TEST(DoubleVectorLoops, RunsOfEveryLengthMatchSingleElements) {
  const DoubleVectorLoop loops[] = {DoubleAddLoop, DoubleSubtractLoop, DoubleTimesLoop,
                                    DoubleDivideLoop, DoubleMaximumLoop, DoubleMinimumLoop};
  for (int64_t n : {1, 8, 9, 17}) {
    std::vector<double> left(n), right(n);
    for (int64_t i = 0; i < n; ++i) {
      left[i] = 1.5 * double(i) - 4;
      right[i] = 0.25 * double(i * i) + 1;
    }
    for (DoubleVectorLoop loop : loops) {
      SCOPED_TRACE(n);
      LoopRun whole = RunLoop(loop, left, right, n, true, true);
      LoopRun leftSingle = RunLoop(loop, {left[0]}, right, n);
      ASSERT_EQ(whole.status, 0);
      EXPECT_EQ(whole.consumedLeft, 8 * n);
      EXPECT_EQ(leftSingle.consumedLeft, 0);
      for (int64_t i = 0; i < n; ++i) {
        EXPECT_EQ(whole.result[i], RunLoop(loop, {left[i]}, {right[i]}, 1).result[0]);
        EXPECT_EQ(leftSingle.result[i], RunLoop(loop, {left[0]}, {right[i]}, 1).result[0]);
      }
    }
  }
}

TEST(DoubleVectorLoops, LongRunsOfArithmeticAgreeWithSingleElements) {
  // + − × run in blocks of several hundred elements: lengths round a block,
  // each side single or whole, results checked bit for bit (negative zeros
  // made positive), and a result beyond the doubles at the start, in a later
  // block and at the end stops the run there.
  const DoubleVectorLoop loops[] = {DoubleAddLoop, DoubleSubtractLoop, DoubleTimesLoop};
  for (int64_t n : {2, 511, 512, 513, 1500}) {
    std::vector<double> left(n), right(n);
    for (int64_t i = 0; i < n; ++i) {
      left[i] = i % 7 == 0 ? -0.0 : (i % 5 == 0 ? 1E300 : 1.5 * double(i) - 40);
      right[i] = i % 3 == 0 ? 0.0 : 0.25 * double(i * i % 97) - 3;
    }
    for (DoubleVectorLoop loop : loops) {
      SCOPED_TRACE(n);
      for (int shape = 0; shape < 3; ++shape) {
        const std::vector<double> l = shape == 1 ? std::vector<double>{left[std::min<int64_t>(5, n - 1)]} : left;
        const std::vector<double> r = shape == 2 ? std::vector<double>{right[1]} : right;
        LoopRun run = RunLoop(loop, l, r, n, shape != 1, shape != 2);
        ASSERT_EQ(run.status, 0);
        for (int64_t i = 0; i < n; ++i) {
          const double one =
              RunLoop(loop, {l[shape == 1 ? 0 : i]}, {r[shape == 2 ? 0 : i]}, 1).result[0];
          ASSERT_EQ(std::memcmp(&run.result[i], &one, 8), 0) << i;
          ASSERT_FALSE(std::signbit(run.result[i]) && run.result[i] == 0) << i;
        }
      }
      for (int64_t bad : {int64_t(0), std::min(n - 1, n / 2 + 1), n - 1}) {
        std::vector<double> big = left;
        big[bad] = loop == DoubleTimesLoop ? 1E300 : 1.7E308;
        std::vector<double> other = right;
        other[bad] = loop == DoubleSubtractLoop ? -1.7E308 : (loop == DoubleTimesLoop ? 1E10 : 1.7E308);
        LoopRun run = RunLoop(loop, big, other, n);
        EXPECT_EQ(run.status, errc::kDomain) << bad;
        EXPECT_EQ(run.consumedLeft, 8 * bad);
      }
    }
  }
}

TEST(DoubleVectorLoops, StopAtTheFirstOffendingElement) {
  std::vector<double> left(12, 1.0), right(12, 1.0);
  right[9] = 0;
  LoopRun run = RunLoop(DoubleDivideLoop, left, right, 12);
  EXPECT_EQ(run.status, errc::kDomain);
  EXPECT_EQ(run.consumedLeft, 8 * 9);
}

}  // namespace
}  // namespace zelk
