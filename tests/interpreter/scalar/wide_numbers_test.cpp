// Numbers with a 128-bit mantissa: exact conversions, rounding to an extended
// value (ties to even, the carry, the range), sums, differences and products
// of integers exactly as 128-bit integer arithmetic gives them, quotients and
// square roots within their bounds, and the nearest integer.
#include "interpreter/scalar/wide_numbers.h"

#include <gtest/gtest.h>

#include <random>

#include "math_test_support.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using mathtest::D;
using mathtest::E;
using mathtest::Hex;
using mathtest::I;
using mathtest::Power2;

// The exact integer a wide value holds (|value| < 2^127).
int64_t AsInteger(const Wide& w) {
  if (w.isZero()) return 0;
  const uint128 magnitude = w.mantissa >> (127 - w.exponent);
  return w.negative ? -int64_t(magnitude) : int64_t(magnitude);
}

// |a − b| ≤ 2^bits × |b|.
bool Within(const Wide& a, const Wide& b, int bits) {
  return CompareWide(WideMagnitude(a - b), WideScaled(WideMagnitude(b), bits)) <= 0;
}

TEST(WideNumbers, ConversionsAreExact) {
  const ExtendedValue values[] = {I(1),         I(-3),          D(0.1),          D(-1e300),
                                  D(5e-324),    Power2(-16382), Power2(16383),   I(2147483647),
                                  E(0x7FFE, 0xFFFFFFFF, 0xFFFFFFFF), ext::kZero};
  for (const ExtendedValue& v : values) {
    ExtendedValue back;
    ASSERT_EQ(WideToExtended(WideFromExtended(v), &back), ext::kDone) << Hex(v);
    EXPECT_EQ(Hex(back), Hex(v));
  }
  EXPECT_EQ(AsInteger(WideFromInteger(-1234567890123)), -1234567890123);
  EXPECT_EQ(AsInteger(WideFromDouble(4503599627370497.0)), 4503599627370497);
}

TEST(WideNumbers, RoundingToSixtyFourBitsGoesToTheNearestTheTieToTheEven) {
  const uint64_t kHalf = uint64_t(1) << 63;
  struct Row {
    const char* name;
    uint64_t top, rest;
    const char* expected;
  } rows[] = {
      {"below the halfway point", 0x8000000000000000u, kHalf - 1, "3FFF 80000000 00000000"},
      {"a tie on an even last bit stays", 0x8000000000000000u, kHalf, "3FFF 80000000 00000000"},
      {"a tie on an odd last bit goes up", 0x8000000000000001u, kHalf, "3FFF 80000000 00000002"},
      {"above the halfway point", 0x8000000000000000u, kHalf + 1, "3FFF 80000000 00000001"},
      {"all ones carry into the exponent", 0xFFFFFFFFFFFFFFFFu, kHalf, "4000 80000000 00000000"},
  };
  for (const Row& r : rows) {
    ExtendedValue v;
    ASSERT_EQ(WideToExtended(WideConstant(r.top, r.rest, 0), &v), ext::kDone) << r.name;
    EXPECT_EQ(Hex(v), r.expected) << r.name;
  }
  ExtendedValue v;
  // The largest biased exponent, 32767, holds values up to 2^16385.
  EXPECT_EQ(WideToExtended(WideConstant(0x8000000000000000u, 0, 16384), &v), ext::kDone);
  EXPECT_EQ(WideToExtended(WideConstant(0x8000000000000000u, 0, 16385), &v), ext::kFailed);
  EXPECT_EQ(WideToExtended(WideConstant(0xFFFFFFFFFFFFFFFFu, kHalf, 16384), &v), ext::kFailed)
      << "rounding up past the range";
  ASSERT_EQ(WideToExtended(WideConstant(0x8000000000000000u, 0, -16383), &v), ext::kDone);
  EXPECT_EQ(Hex(v), Hex(ext::kZero)) << "below the range";
  ASSERT_EQ(WideToExtended(-WideConstant(0x8000000000000000u, 0, -16382), &v), ext::kDone);
  EXPECT_EQ(Hex(v), Hex(ExtendedNegated(Power2(-16382))));
}

// A kernel's result that rounds onto a midpoint between two doubles moves one
// place towards its wide value, so that the double it is stored as is the
// wide value's nearest; exact values, and values off a midpoint, stay.
TEST(WideNumbers, KernelResultsKeepTheirNearestDouble) {
  std::unique_ptr<Workspace> owner = test::MakeClearWorkspace();
  Workspace& ws = *owner;
  const uint64_t kHalf = uint64_t(1) << 63;
  struct Row {
    const char* name;
    uint64_t top, rest;
    int64_t exponent;
    bool negative;
    const char* expected;
  } rows[] = {
      {"a midpoint from above", 0x8000000000000400u, 1, 0, false, "3FFF 80000000 00000401"},
      {"a midpoint from below", 0x80000000000003FFu, kHalf + 1, 0, false, "3FFF 80000000 000003FF"},
      {"negative, from above", 0x8000000000000400u, 1, 0, true, "BFFF 80000000 00000401"},
      {"an exact midpoint stays", 0x8000000000000400u, 0, 0, false, "3FFF 80000000 00000400"},
      {"off a midpoint stays", 0x8000000000000C01u, 1, 0, false, "3FFF 80000000 00000C01"},
      // 2^-1030: a subnormal double keeps 45 bits, so 19 bits are dropped.
      {"a subnormal midpoint", 0x8000000000040000u, 1, -1030, false, "3BF9 80000000 00040001"},
  };
  for (const Row& r : rows) {
    Wide w = WideConstant(r.top, r.rest, r.exponent);
    if (r.negative) w = -w;
    EXPECT_EQ(Hex(RoundedToExtended(ws, w)), r.expected) << r.name;
  }
}

TEST(WideNumbers, IntegerArithmeticIsExact) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 2000; ++i) {
    const int64_t a = int64_t(random() >> (4 + random() % 50)) * (random() % 2 ? -1 : 1);
    const int64_t b = int64_t(random() >> (4 + random() % 50)) * (random() % 2 ? -1 : 1);
    const Wide wa = WideFromInteger(a), wb = WideFromInteger(b);
    EXPECT_EQ(AsInteger(wa + wb), a + b) << a << " + " << b;
    EXPECT_EQ(AsInteger(wa - wb), a - b) << a << " - " << b;
    // The product of two integers below 2^60 needs at most 120 bits.
    const Wide product = wa * wb;
    const __int128 exact = __int128(a) * b;
    const uint128 magnitude = exact < 0 ? uint128(-exact) : uint128(exact);
    if (exact == 0) {
      EXPECT_TRUE(product.isZero());
    } else {
      EXPECT_EQ(product.mantissa >> (127 - product.exponent), magnitude) << a << " × " << b;
      EXPECT_EQ(product.negative, exact < 0);
    }
  }
}

TEST(WideNumbers, QuotientsAndRootsWithinTheirBounds) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 2000; ++i) {
    const Wide a = WideScaled(WideConstant(random() | (uint64_t(1) << 63), random(), 0),
                              int(random() % 200) - 100);
    const Wide b = WideScaled(WideConstant(random() | (uint64_t(1) << 63), random(), 0),
                              int(random() % 200) - 100);
    EXPECT_TRUE(Within((a / b) * b, a, -119));
    const Wide root = WideSquareRoot(a);
    EXPECT_TRUE(Within(root * root, a, -118));
  }
  // Exact squares give their roots to far below the last bit of 64.
  ExtendedValue v;
  ASSERT_EQ(WideToExtended(WideSquareRoot(WideFromInteger(49)), &v), ext::kDone);
  EXPECT_EQ(Hex(v), Hex(I(7)));
  ASSERT_EQ(WideToExtended(WideSquareRoot(WideScaled(wide::kOne, -31)), &v), ext::kDone);
  EXPECT_EQ(Hex(v), Hex(E(0x3FEF, 0xB504F333, 0xF9DE6484)));  // 2^-15.5
}

TEST(WideNumbers, NearestIntegerAndOrder) {
  struct Row {
    double x;
    int64_t nearest;
  } rows[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {-0.5, -1}, {2.5, 3}, {-7.4, -7}, {1e15 + 0.5, 1000000000000001}};
  for (const Row& r : rows) EXPECT_EQ(WideNearestInteger(WideFromDouble(r.x)), r.nearest) << r.x;
  EXPECT_LT(CompareWide(WideFromDouble(-2), WideFromDouble(1)), 0);
  EXPECT_GT(CompareWide(WideFromDouble(-1), WideFromDouble(-2)), 0);
  EXPECT_EQ(CompareWide(Wide{}, -Wide{}), 0);
  EXPECT_GT(CompareWideMagnitudes(WideFromDouble(-2), WideFromDouble(1)), 0);
}

}  // namespace
}  // namespace zelk
