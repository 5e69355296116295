// Tolerant equality on doubles against the extended-precision comparison of
// the scalar =, pair by pair, next to the bound and far from it, at many
// values of ⎕CT; and the bucket keys: every two equal numbers share a bucket
// or lie in buckets one of them names as its neighbour.
#include "interpreter/structural/tolerant_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

void SetTolerance(Workspace& ws, double ct) {
  WriteExtended(ws, hdr::kComparisonTolerance, DoubleToExtendedValue(ct));
}

bool ReferenceEqual(Workspace& ws, double a, double b) {
  return NumbersTolerantlyEqual(ws, DoubleToExtendedValue(a), DoubleToExtendedValue(b), true) == 0;
}

// Numbers around a: the doubles next to a × (1 ± ct) and a ÷ (1 ± ct), where
// the answer turns, and some further away.
std::vector<double> Partners(double a, double ct, std::mt19937_64& rng) {
  std::vector<double> out;
  for (const double edge : {a * (1 - ct), a * (1 + ct), a / (1 - ct), a / (1 + ct)}) {
    double below = edge, above = edge;
    for (int step = 0; step < 40; ++step) {
      out.push_back(below);
      out.push_back(above);
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
    }
  }
  std::uniform_real_distribution<double> spread(-4, 4);
  for (int k = 0; k < 20; ++k) out.push_back(a * (1 + spread(rng) * ct));
  out.push_back(-a);
  out.push_back(0);
  out.push_back(std::round(a));
  return out;
}

TEST(ToleranceOnDoubles, AgreesWithTheExtendedComparisonAndItsBuckets) {
  auto ws = test::MakeClearWorkspace();
  std::mt19937_64 rng(24);
  const double tolerances[] = {0,      1e-13,  0x1p-40, 1e-10, 0x1p-10, 1e-6,
                               0.3,    0.5,    0.75,    0.99,  1 - 0x1p-53,
                               1e-300, 5e-324, 0x1p-33, 0x1p-32};
  const double magnitudes[] = {1, 3, 1e6, 2147483647, 1e-300, 1e300, 4e-320, 0.1, 1234.5678};
  std::uniform_real_distribution<double> unit(0.5, 2);
  for (const double ct : tolerances) {
    SetTolerance(*ws, ct);
    const ComparisonTolerance tolerance(*ws);
    int equalPairs = 0;
    for (const double magnitude : magnitudes) {
      for (int sample = 0; sample < 6; ++sample) {
        const double a = (sample % 2 ? -1 : 1) * (sample < 2 ? magnitude : magnitude * unit(rng));
        for (const double b : Partners(a, ct, rng)) {
          const bool expected = ReferenceEqual(*ws, a, b);
          ASSERT_EQ(tolerance.Equal(a, b, true), expected) << a << " " << b << " ct " << ct;
          ASSERT_EQ(tolerance.Equal(a, b, false), a == b);
          if (!expected) continue;
          ++equalPairs;
          const uint64_t key = tolerance.Key(b);
          EXPECT_TRUE(key == tolerance.Key(a) || key == tolerance.NeighbourKey(a))
              << a << " " << b << " ct " << ct;
          EXPECT_TRUE(tolerance.Key(a) == key || tolerance.Key(a) == tolerance.NeighbourKey(b));
        }
      }
    }
    EXPECT_GT(equalPairs, 0) << ct;
  }
}

TEST(ToleranceOnDoubles, IntegersNeedOneBucketAndDoNotShareIt) {
  // Under the clear workspace's ⎕CT no two 32-bit integers are equal, and
  // each sits well inside its bucket.
  auto ws = test::MakeClearWorkspace();
  const ComparisonTolerance tolerance(*ws);
  for (const double n : {0.0, 1.0, -1.0, 7.0, 1e6, 2147483646.0, -2147483648.0}) {
    EXPECT_EQ(tolerance.NeighbourKey(n), ComparisonTolerance::kNoKey) << n;
    EXPECT_NE(tolerance.Key(n), tolerance.Key(n + 1)) << n;
  }
}

}  // namespace
}  // namespace zelk
