// Extended arithmetic checked against the machine's doubles over many random
// operands: conversions round-trip exactly, floor and the tolerant rounding
// under ⎕CT = 0 agree with floor and ceil, the order agrees with <, and sums,
// products and quotients land within an ulp or two of the correctly rounded
// double, never beyond (the format truncates, so it may fall short).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

constexpr int kTrials = 20000;

// A double with a random sign, a full random fraction and a binary exponent
// in [low, high].
double RandomDouble(std::mt19937_64& rng, int low, int high) {
  std::uniform_int_distribution<int> exponent(low, high);
  const double fraction = std::ldexp(double(rng() >> 11), -53);  // [0, 1)
  const double magnitude = std::ldexp(1.0 + fraction, exponent(rng));
  return (rng() & 1) ? -magnitude : magnitude;
}

double ToDouble(const ExtendedValue& v) {
  double d = 0;
  EXPECT_EQ(ExtendedToDoubleChecked(v, &d), ext::kDone);
  return d;
}

// Distance in ulps between two finite doubles of the same sign.
int64_t UlpDistance(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, 8);
  std::memcpy(&ib, &b, 8);
  return ia > ib ? ia - ib : ib - ia;
}

TEST(ExtendedProperties, ConversionsRoundTrip) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < kTrials; ++i) {
    const double d = RandomDouble(rng, -1074, 1023);
    EXPECT_EQ(ToDouble(DoubleToExtendedValue(d)), d) << d;
    const int32_t n = int32_t(uint32_t(rng()));
    int32_t back = 0;
    ASSERT_EQ(ExtendedToInteger(IntegerToExtended(n), &back), ext::kDone) << n;
    EXPECT_EQ(back, n);
    EXPECT_EQ(ToDouble(IntegerToExtended(n)), double(n));
  }
}

TEST(ExtendedProperties, FloorAndToleranceFreeRoundingMatchFloorAndCeil) {
  auto ws = test::MakeClearWorkspace();
  WriteExtended(*ws, hdr::kComparisonTolerance, ext::kZero);
  ws->setU8(hdr::kRightDescriptor + desc::kType, etype::kFloat);
  std::mt19937_64 rng(2);
  for (int i = 0; i < kTrials; ++i) {
    const double x = RandomDouble(rng, -8, 60);
    ExtendedValue floor;
    const int dropped = ExtendedFloorOf(DoubleToExtendedValue(x), &floor);
    EXPECT_EQ(ToDouble(floor), std::floor(x)) << x;
    EXPECT_EQ(dropped, std::floor(x) != x ? 1 : 0) << x;

    WriteExtended(*ws, ext::kRightSlot, DoubleToExtendedValue(x));
    ExtendedTolerantFloor(*ws);
    EXPECT_EQ(ToDouble(ReadExtended(*ws, ext::kResultSlot)), std::floor(x)) << x;
    WriteExtended(*ws, ext::kRightSlot, DoubleToExtendedValue(x));
    ExtendedTolerantCeiling(*ws);
    EXPECT_EQ(ToDouble(ReadExtended(*ws, ext::kResultSlot)), std::ceil(x)) << x;
  }
}

TEST(ExtendedProperties, OrderMatchesTheDoubles) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < kTrials; ++i) {
    const double a = RandomDouble(rng, -30, 30);
    const double b = (rng() % 8 == 0) ? a : RandomDouble(rng, -30, 30);
    const int expected = a < b ? -1 : a > b ? 1 : 0;
    EXPECT_EQ(CompareExtended(DoubleToExtendedValue(a), DoubleToExtendedValue(b)), expected)
        << a << " " << b;
  }
}

TEST(ExtendedProperties, ArithmeticTruncatesWithinAnUlpOrTwo) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < kTrials; ++i) {
    const double a = RandomDouble(rng, -400, 400);
    const double b = RandomDouble(rng, -400, 400);
    const ExtendedValue ea = DoubleToExtendedValue(a), eb = DoubleToExtendedValue(b);
    ExtendedValue r;

    ASSERT_EQ(ExtendedProduct(ea, eb, &r), ext::kDone);
    const double product = ToDouble(r);
    EXPECT_LE(UlpDistance(product, a * b), 1) << a << " x " << b;
    EXPECT_LE(std::fabs(product), std::fabs(a * b)) << "truncated toward zero";

    ASSERT_EQ(ExtendedQuotient(ea, eb, &r), ext::kDone);
    const double quotient = ToDouble(r);
    EXPECT_LE(UlpDistance(quotient, a / b), 1) << a << " / " << b;
    EXPECT_LE(std::fabs(quotient), std::fabs(a / b)) << "truncated toward zero";

    // Operands of the same sign keep the sum away from cancellation.
    const double c = std::copysign(b, a);
    ASSERT_EQ(ExtendedSum(ea, DoubleToExtendedValue(c), &r), ext::kDone);
    EXPECT_LE(UlpDistance(ToDouble(r), a + c), 1) << a << " + " << c;
  }
}

}  // namespace
}  // namespace zelk
