// Extended-precision numbers, bit for bit: conversions, truncating add,
// multiply, divide and floor, the tolerant floor, ceiling and residue, and the
// comparisons under ⎕CT.
#include "interpreter/engine/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "interpreter/engine/errors.h"
#include "interpreter/scalar/double_kernels.h"
#include "support/test_workspace.h"

namespace zelk {

void PrintTo(const ExtendedValue& v, std::ostream* os) {
  char text[64];
  std::snprintf(text, sizeof text, "{0x%04X, 0x%08X, 0x%08X}", v.signExponent, v.high, v.low);
  *os << text;
}

namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr ExtendedValue E(uint16_t signExponent, uint32_t high, uint32_t low) {
  return ExtendedValue{signExponent, high, low};
}
ExtendedValue D(double d) { return DoubleToExtendedValue(d); }
ExtendedValue I(int32_t i) { return IntegerToExtended(i); }

uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
double DoubleOf(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// 2^k as an extended value, any k the format holds.
ExtendedValue Power2(int k) { return E(uint16_t(ext::kBias + k), 0x80000000u, 0); }

// --- conversions ---------------------------------------------------------------

TEST(IntegerToExtended, GivesNormalisedBitPatterns) {
  struct Row {
    int32_t value;
    ExtendedValue expected;
  } rows[] = {
      {0, E(0, 0, 0)},
      {1, E(0x3FFF, 0x80000000, 0)},
      {3, E(0x4000, 0xC0000000, 0)},
      {-1, E(0xBFFF, 0x80000000, 0)},
      {255, E(0x4006, 0xFF000000, 0)},
      {256, E(0x4007, 0x80000000, 0)},
      {65537, E(0x400F, 0x80008000, 0)},
      {2147483647, E(0x401D, 0xFFFFFFFE, 0)},
      {-2147483647 - 1, E(0xC01E, 0x80000000, 0)},
  };
  for (const Row& r : rows) EXPECT_EQ(I(r.value), r.expected) << r.value;
}

TEST(DoubleToExtended, ConvertsNormalsAndSubnormalsExactly) {
  struct Row {
    const char* name;
    uint64_t bits;
    ExtendedValue expected;
  } rows[] = {
      {"+0", 0, E(0, 0, 0)},
      {"-0", 0x8000000000000000, E(0, 0, 0)},
      {"1", BitsOf(1.0), E(0x3FFF, 0x80000000, 0)},
      {"-2.5", BitsOf(-2.5), E(0xC000, 0xA0000000, 0)},
      {"0.1", BitsOf(0.1), E(0x3FFB, 0xCCCCCCCC, 0xCCCCD000)},
      {"largest", BitsOf(std::numeric_limits<double>::max()), E(0x43FE, 0xFFFFFFFF, 0xFFFFF800)},
      {"smallest normal 2^-1022", 0x0010000000000000, E(0x3C01, 0x80000000, 0)},
      {"subnormal 2^-1023", 0x0008000000000000, E(0x3C00, 0x80000000, 0)},
      {"largest subnormal", 0x000FFFFFFFFFFFFF, E(0x3C00, 0xFFFFFFFF, 0xFFFFF000)},
      {"subnormal 3 x 2^-1074", 3, E(0x3BCE, 0xC0000000, 0)},
      {"smallest subnormal 2^-1074", 1, E(0x3BCD, 0x80000000, 0)},
      {"negative subnormal", 0x8000000000000001, E(0xBBCD, 0x80000000, 0)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(D(DoubleOf(r.bits)), r.expected) << r.name;
    uint32_t high = uint32_t(r.bits >> 32), low = uint32_t(r.bits);
    const uint16_t signExponent = DoubleToExtended(&high, &low);
    EXPECT_EQ(E(signExponent, high, low), r.expected) << r.name << " (in place)";
  }
}

TEST(ExtendedToDouble, RoundTripsEveryKindOfDouble) {
  const uint64_t samples[] = {
      BitsOf(1.0),         BitsOf(-2.5),        BitsOf(0.1),        BitsOf(1e300),
      BitsOf(-1e-300),     0x7FEFFFFFFFFFFFFF,  0x0010000000000000, 0x000FFFFFFFFFFFFF,
      0x0008000000000000,  0x0000000000000001,  0x800000000000ABCD, 0x0004000000000001,
  };
  for (uint64_t bits : samples) {
    double back = -1;
    ASSERT_EQ(ExtendedToDoubleChecked(D(DoubleOf(bits)), &back), ext::kDone);
    EXPECT_EQ(BitsOf(back), bits) << std::hex << bits;
  }
}

TEST(ExtendedToDouble, RoundsToNearestAndHandlesTheEdgesOfTheRange) {
  struct Row {
    const char* name;
    ExtendedValue value;
    uint64_t bits;
  } rows[] = {
      {"2^1023", Power2(1023), 0x7FE0000000000000},
      {"2^-1022", Power2(-1022), 0x0010000000000000},
      {"2^-1023 is the subnormal with the top fraction bit", Power2(-1023), 0x0008000000000000},
      {"2^-1024", Power2(-1024), 0x0004000000000000},
      {"2^-1074", Power2(-1074), 0x0000000000000001},
      {"2^-1075, half the smallest subnormal, is a tie that goes to 0", Power2(-1075), 0},
      {"just above 2^-1075 rounds up", E(0x3BCC, 0x80000000, 1), 1},
      {"-2^-1080 gives +0, not -0", ExtendedNegated(Power2(-1080)), 0},
      {"1 + 2^-60 rounds to 1", E(0x3FFF, 0x80000000, 0x00000008), BitsOf(1.0)},
      {"1 + 2^-53 is a tie that goes to the even 1", E(0x3FFF, 0x80000000, 0x400), BitsOf(1.0)},
      {"just above that tie rounds up", E(0x3FFF, 0x80000000, 0x401), BitsOf(1.0) + 1},
      {"1 + 3 x 2^-53 is a tie that goes up to the even neighbour",
       E(0x3FFF, 0x80000000, 0xC00), BitsOf(1.0) + 2},
      {"2 - 2^-63 rounds up to 2", E(0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF), 0x4000000000000000},
      {"-(2 - 2^-63) keeps its sign", E(0xBFFF, 0xFFFFFFFF, 0xFFFFFFFF), 0xC000000000000000},
      {"a subnormal rounds up into the smallest normal", E(0x3C00, 0xFFFFFFFF, 0xFFFFFFFF),
       0x0010000000000000},
      {"a subnormal rounds to its nearest", E(0x3BFF, 0xC0000000, 0x00001600),
       0x0006000000000001},
      {"zero", ext::kZero, 0},
  };
  for (const Row& r : rows) {
    double d = -1;
    ASSERT_EQ(ExtendedToDoubleChecked(r.value, &d), ext::kDone) << r.name;
    EXPECT_EQ(BitsOf(d), r.bits) << r.name;
  }
}

TEST(ExtendedToDouble, ValueTooLargeIsDomainError) {
  auto ws = MakeClearWorkspace();
  double d = 7;
  EXPECT_EQ(ExtendedToDoubleChecked(Power2(1024), &d), ext::kFailed);
  EXPECT_EQ(d, 7);
  // Just below 2^1024: the nearest double would be 2^1024 itself.
  EXPECT_EQ(ExtendedToDoubleChecked(E(0x43FE, 0xFFFFFFFF, 0xFFFFFC00), &d), ext::kFailed);
  EXPECT_EQ(ExtendedToDoubleChecked(E(0x43FE, 0xFFFFFFFF, 0xFFFFFBFF), &d), ext::kDone);
  EXPECT_EQ(d, 0x1.fffffffffffffp1023);
  EXPECT_EQ(RaisedCode(*ws, [&] { ExtendedToDouble(*ws, Power2(1024)); }), errc::kDomain);
  EXPECT_EQ(RaisedCode(*ws, [&] { ExtendedToDouble(*ws, Power2(1023)); }), 0);
}

TEST(IntegerToDouble, SplitsTheDoubleIntoItsWords) {
  struct Row {
    int32_t value;
    uint64_t bits;
  } rows[] = {{0, 0}, {1, BitsOf(1.0)}, {-3, BitsOf(-3.0)},
              {2147483647, BitsOf(2147483647.0)}, {-2147483647 - 1, BitsOf(-2147483648.0)}};
  for (const Row& r : rows) {
    uint32_t low = 99;
    EXPECT_EQ(IntegerToDouble(r.value, &low), uint32_t(r.bits >> 32)) << r.value;
    EXPECT_EQ(low, uint32_t(r.bits)) << r.value;
  }
}

TEST(ExtendedToInteger, AcceptsValuesWithinTheFixedTolerance) {
  struct Row {
    const char* name;
    ExtendedValue value;
    bool integral;
    int32_t expected;
  } rows[] = {
      {"2147483647", D(2147483647.0), true, 2147483647},
      {"-2147483648", D(-2147483648.0), true, -2147483647 - 1},
      {"2147483648", D(2147483648.0), false, 0},
      {"-2147483649", D(-2147483649.0), false, 0},
      {"-4294967295", D(-4294967295.0), false, 0},
      {"0.5", D(0.5), false, 0},
      {"2.9", D(2.9), false, 0},
      {"-7", D(-7.0), true, -7},
      {"zero", ext::kZero, true, 0},
      {"2^-47 counts as 0", Power2(-47), true, 0},
      {"2^-46 does not", Power2(-46), false, 0},
      {"1E-20", D(1e-20), true, 0},
      {"3 + 2^-44", D(3.0 + std::ldexp(1.0, -44)), true, 3},
      {"3 - 2^-44", D(3.0 - std::ldexp(1.0, -44)), true, 3},
      {"-3 - 2^-44", D(-3.0 - std::ldexp(1.0, -44)), true, -3},
      {"1000000 + 2^-24", D(1000000.0 + std::ldexp(1.0, -24)), false, 0},
      {"2 - 2^-63 rounds up into 2", E(0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF), true, 2},
  };
  for (const Row& r : rows) {
    int32_t out = 12345;
    const int status = ExtendedToInteger(r.value, &out);
    EXPECT_EQ(status, r.integral ? ext::kDone : ext::kFailed) << r.name;
    if (r.integral) {
      EXPECT_EQ(out, r.expected) << r.name;
    }
  }
}

// --- arithmetic on values -------------------------------------------------------

struct ArithmeticRow {
  const char* name;
  ExtendedValue left;
  ExtendedValue right;
  ExtendedValue expected;
};

const ExtendedValue kThird = E(0x3FFD, 0xAAAAAAAA, 0xAAAAAAAA);       // 1÷3, truncated
const ExtendedValue kTwoThirds = E(0x3FFE, 0xAAAAAAAA, 0xAAAAAAAA);   // 2÷3, truncated
const ExtendedValue kAlmostTwo = E(0x3FFF, 0xFFFFFFFF, 0xFFFFFFFF);   // 2 - 2^-63

TEST(ExtendedSum, TruncatesAtTheLargerOperandsScale) {
  const ArithmeticRow rows[] = {
      {"1 + 2^-62 is exactly 1", I(1), Power2(-62), I(1)},
      {"1 - 2^-61", I(1), ExtendedNegated(Power2(-61)), E(0x3FFE, 0xFFFFFFFF, 0xFFFFFFF8)},
      {"truncated thirds do not make 1", kThird, kTwoThirds, E(0x3FFE, 0xFFFFFFFF, 0xFFFFFFFC)},
      {"5 + -5 is positive zero", I(5), I(-5), ext::kZero},
      {"-5 + 5 is positive zero", I(-5), I(5), ext::kZero},
      {"3 + -1", I(3), I(-1), I(2)},
      {"-1 + 0.5", I(-1), D(0.5), D(-0.5)},
      {"0 + x", ext::kZero, D(-2.5), D(-2.5)},
      {"x + 0", D(-2.5), ext::kZero, D(-2.5)},
      {"carry", D(1.5), D(1.5), I(3)},
      {"largest exponent reached", E(0x7FFE, 0x80000000, 0), E(0x7FFE, 0x80000000, 0),
       E(0x7FFF, 0x80000000, 0)},
      {"cancellation below the range flushes to zero", E(0x0001, 0x80000000, 4),
       E(0x8001, 0x80000000, 0), ext::kZero},
      {"cancellation at exponent 1 flushes to zero", E(0x0001, 0xC0000000, 0),
       E(0x8001, 0x80000000, 0), ext::kZero},
  };
  for (const ArithmeticRow& r : rows) {
    ExtendedValue out = E(1, 2, 3);
    EXPECT_EQ(ExtendedSum(r.left, r.right, &out), ext::kDone) << r.name;
    EXPECT_EQ(out, r.expected) << r.name;
  }
}

TEST(ExtendedProduct, TruncatesTheTop64BitsOfTheProduct) {
  const ArithmeticRow rows[] = {
      {"3 x 5", I(3), I(5), E(0x4002, 0xF0000000, 0)},
      {"1.5 x 1.5 carries", D(1.5), D(1.5), E(0x4000, 0x90000000, 0)},
      {"1.25 x 1.25", D(1.25), D(1.25), E(0x3FFF, 0xC8000000, 0)},
      {"(2 - 2^-63) squared", kAlmostTwo, kAlmostTwo, E(0x4000, 0xFFFFFFFF, 0xFFFFFFFE)},
      {"-2 x 0.75", I(-2), D(0.75), E(0xBFFF, 0xC0000000, 0)},
      {"-2 x -0.75", I(-2), D(-0.75), E(0x3FFF, 0xC0000000, 0)},
      {"0 x -5", ext::kZero, I(-5), ext::kZero},
      {"-5 x 0", I(-5), ext::kZero, ext::kZero},
      {"underflow flushes to zero", E(0x0100, 0x80000000, 0), E(0x0100, 0x80000000, 0),
       ext::kZero},
      {"exponent 1 is still held", Power2(-8191), Power2(-8191), Power2(-16382)},
      {"exponent 0 flushes", Power2(-8191), Power2(-8192), ext::kZero},
  };
  for (const ArithmeticRow& r : rows) {
    ExtendedValue out = E(1, 2, 3);
    EXPECT_EQ(ExtendedProduct(r.left, r.right, &out), ext::kDone) << r.name;
    EXPECT_EQ(out, r.expected) << r.name;
  }
}

TEST(ExtendedQuotient, TruncatesTheRestoringDivision) {
  const ArithmeticRow rows[] = {
      {"1 / 3", I(1), I(3), kThird},
      {"2 / 3", I(2), I(3), kTwoThirds},
      {"(2 - 2^-63) / itself is 1", kAlmostTwo, kAlmostTwo, I(1)},
      {"-6 / 3", I(-6), I(3), I(-2)},
      {"1 / 0.1", I(1), D(0.1), E(0x4002, 0x9FFFFFFF, 0xFFFFFD80)},
      {"0 / -7", ext::kZero, I(-7), ext::kZero},
      {"underflow flushes to zero", E(0x0001, 0x80000000, 0), E(0x7FFF, 0x80000000, 0),
       ext::kZero},
  };
  for (const ArithmeticRow& r : rows) {
    ExtendedValue out = E(1, 2, 3);
    EXPECT_EQ(ExtendedQuotient(r.left, r.right, &out), ext::kDone) << r.name;
    EXPECT_EQ(out, r.expected) << r.name;
  }
}

TEST(ExtendedProductAndQuotient, FailWithoutWritingWhenTheExponentPasses32767) {
  ExtendedValue out = E(1, 2, 3);
  EXPECT_EQ(ExtendedProduct(E(0x7FFE, 0x80000000, 0), E(0x4001, 0x80000000, 0), &out),
            ext::kFailed);
  EXPECT_EQ(ExtendedProduct(E(0x7FFF, 0xC0000000, 0), E(0x3FFF, 0xC0000000, 0), &out),
            ext::kFailed);
  EXPECT_EQ(ExtendedQuotient(E(0x7FFF, 0x80000000, 0), D(0.5), &out), ext::kFailed);
  EXPECT_EQ(ExtendedQuotient(I(1), ext::kZero, &out), ext::kFailed);
  EXPECT_EQ(out, E(1, 2, 3));
}

TEST(ExtendedSum, OverflowFails) {
  ExtendedValue out = E(1, 2, 3);
  EXPECT_EQ(ExtendedSum(E(0x7FFF, 0x80000000, 0), E(0x7FFF, 0x80000000, 0), &out), ext::kFailed);
  EXPECT_EQ(out, E(1, 2, 3));
}

TEST(ExtendedFloorOf, IsExactAndReportsADroppedFraction) {
  struct Row {
    const char* name;
    ExtendedValue x;
    ExtendedValue floor;
    int dropped;
  } rows[] = {
      {"2.5", D(2.5), I(2), 1},
      {"-2.5", D(-2.5), I(-3), 1},
      {"3", I(3), I(3), 0},
      {"-3", I(-3), I(-3), 0},
      {"0.25", D(0.25), ext::kZero, 1},
      {"-0.25", D(-0.25), I(-1), 1},
      {"zero", ext::kZero, ext::kZero, 0},
      {"2^70", Power2(70), Power2(70), 0},
      {"-(2^31 - 0.5)", D(-2147483647.5), D(-2147483648.0), 1},
      {"-(2^62 + 0.5): the +1 is not lost", E(0xC03D, 0x80000000, 1), E(0xC03D, 0x80000000, 2),
       1},
      {"2^62 + 0.5", E(0x403D, 0x80000000, 1), E(0x403D, 0x80000000, 0), 1},
  };
  for (const Row& r : rows) {
    ExtendedValue out;
    EXPECT_EQ(ExtendedFloorOf(r.x, &out), r.dropped) << r.name;
    EXPECT_EQ(out, r.floor) << r.name;
  }
}

TEST(CompareExtended, OrdersNegativesBelowZeroBelowPositives) {
  const ExtendedValue ascending[] = {
      ExtendedNegated(Power2(100)), D(-3.5), I(-3), D(-0.5), ExtendedNegated(Power2(-16000)),
      ext::kZero, Power2(-16000), D(0.5), I(3), D(3.5), Power2(100),
  };
  const int n = int(std::size(ascending));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(CompareExtended(ascending[i], ascending[j]), expected) << i << " vs " << j;
    }
  }
}

// --- slot arithmetic ------------------------------------------------------------

// Loads the slots and element types as the element loops do, runs a kernel
// and reads the result slot.
class SlotTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = MakeClearWorkspace(); }
  Workspace& ws() { return *ws_; }

  void Load(const ExtendedValue& left, uint8_t leftType, const ExtendedValue& right,
            uint8_t rightType) {
    WriteExtended(ws(), ext::kLeftSlot, left);
    WriteExtended(ws(), ext::kRightSlot, right);
    WriteExtended(ws(), ext::kResultSlot, ext::kZero);
    ws().setU8(hdr::kLeftDescriptor + desc::kType, leftType);
    ws().setU8(hdr::kRightDescriptor + desc::kType, rightType);
  }
  void LoadRight(const ExtendedValue& right, uint8_t rightType) {
    Load(ext::kZero, 0, right, rightType);
  }
  void LoadCharacters(uint8_t leftCode, uint8_t rightCode) {
    Load(ext::kZero, etype::kCharacter, ext::kZero, etype::kCharacter);
    ws().setU8(ext::kLeftSlot, leftCode);
    ws().setU8(ext::kRightSlot, rightCode);
  }
  void SetTolerance(const ExtendedValue& ct) {
    WriteExtended(ws(), hdr::kComparisonTolerance, ct);
  }
  ExtendedValue Result() { return ReadExtended(ws(), ext::kResultSlot); }
  // Runs a kernel; the result slot, or a marker when it raised.
  ExtendedValue Run(void (*kernel)(Workspace&)) {
    const int code = RaisedCode(ws(), [&] { kernel(ws()); });
    if (code != 0) return E(0xEEEE, uint32_t(code), 0);
    return Result();
  }

  std::unique_ptr<Workspace> ws_;
};

constexpr uint8_t kF = etype::kFloat;
constexpr uint8_t kI = etype::kInteger;
const ExtendedValue kDomainRaised = E(0xEEEE, errc::kDomain, 0);

TEST_F(SlotTest, AddAndSubtractWorkOnTheSlots) {
  Load(I(7), kI, I(3), kI);
  ExtendedSubtract(ws());
  EXPECT_EQ(Result(), I(4));
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), I(-3)) << "the right slot keeps the negation";
  Load(I(7), kI, ext::kZero, kI);
  ExtendedSubtract(ws());
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), ext::kZero) << "zero stays positive";
  EXPECT_EQ(Result(), I(7));
  Load(E(0x7FFF, 0x80000000, 0), kF, E(0x7FFF, 0x80000000, 0), kF);
  EXPECT_EQ(Run(ExtendedAdd), kDomainRaised);
  Load(E(0x7FFE, 0x80000000, 0), kF, E(0x7FFE, 0x80000000, 0), kF);
  EXPECT_EQ(Run(ExtendedAdd), E(0x7FFF, 0x80000000, 0));
}

TEST_F(SlotTest, MultiplyAndDivideKeepTheOperandsAndReportFailure) {
  Load(I(3), kI, I(5), kI);
  EXPECT_EQ(ExtendedMultiply(ws()), ext::kDone);
  EXPECT_EQ(Result(), I(15));
  EXPECT_EQ(ExtendedDivide(ws()), ext::kDone);
  EXPECT_EQ(Result(), E(0x3FFE, 0x99999999, 0x99999999)) << "3÷5, truncated";
  EXPECT_EQ(ReadExtended(ws(), ext::kLeftSlot), I(3));
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), I(5));

  Load(E(0x7FFE, 0x80000000, 0), kF, E(0x4001, 0x80000000, 0), kF);
  WriteExtended(ws(), ext::kResultSlot, I(42));
  EXPECT_EQ(ExtendedMultiply(ws()), ext::kFailed);
  EXPECT_EQ(Result(), I(42)) << "the result slot keeps its old contents";
}

TEST_F(SlotTest, FloorReadsTheResultSlotAndWritesTheRightSlot) {
  WriteExtended(ws(), ext::kResultSlot, D(-2.5));
  EXPECT_EQ(ExtendedFloor(ws()), 1);
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), I(-3));
  WriteExtended(ws(), ext::kResultSlot, I(4));
  EXPECT_EQ(ExtendedFloor(ws()), 0);
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), I(4));
}

TEST_F(SlotTest, TolerantFloorAndCeilingWithCtTwoToMinus10) {
  SetTolerance(Power2(-10));
  const double below = std::ldexp(1.0, -40);
  struct Row {
    const char* name;
    void (*kernel)(Workspace&);
    double x;
    double expected;
  } rows[] = {
      {"floor of 5 - 5 CT", ExtendedTolerantFloor, 4.9951171875, 5},
      {"floor just below it", ExtendedTolerantFloor, 4.9951171875 - below, 4},
      {"ceiling of 4 + 4 CT", ExtendedTolerantCeiling, 4.00390625, 5},
      {"ceiling just below it", ExtendedTolerantCeiling, 4.00390625 - below, 4},
      {"floor of CT", ExtendedTolerantFloor, std::ldexp(1.0, -10), 0},
      {"ceiling of -CT", ExtendedTolerantCeiling, -std::ldexp(1.0, -10), 0},
      {"floor of a negative value", ExtendedTolerantFloor, -4.9951171875, -5},
      {"ceiling of a negative value", ExtendedTolerantCeiling, -4.9951171875, -4},
      {"floor of an integral value", ExtendedTolerantFloor, -7, -7},
  };
  for (const Row& r : rows) {
    LoadRight(D(r.x), kF);
    EXPECT_EQ(Run(r.kernel), D(r.expected)) << r.name;
  }
}

TEST_F(SlotTest, TolerantFloorLeavesIntegersAloneAndRoundsOrdinaryDoubles) {
  LoadRight(I(-9), kI);
  EXPECT_EQ(Run(ExtendedTolerantFloor), I(-9));
  LoadRight(D(2.5), kF);
  EXPECT_EQ(Run(ExtendedTolerantFloor), I(2));
  LoadRight(D(2.5), kF);
  EXPECT_EQ(Run(ExtendedTolerantCeiling), I(3));
  LoadRight(D(-2.5), kF);
  EXPECT_EQ(Run(ExtendedTolerantFloor), I(-3));
  LoadRight(D(2.99999999999999), kF);
  EXPECT_EQ(Run(ExtendedTolerantFloor), I(3)) << "within 1E-13 of 3";
}

TEST_F(SlotTest, Residue) {
  struct Row {
    const char* name;
    ExtendedValue a;
    uint8_t aType;
    ExtendedValue b;
    uint8_t bType;
    ExtendedValue expected;
  } rows[] = {
      {"3|7", I(3), kI, I(7), kI, I(1)},
      {"3|-7", I(3), kI, I(-7), kI, I(2)},
      {"-3|7", I(-3), kI, I(7), kI, I(-2)},
      {"-3|-7", I(-3), kI, I(-7), kI, I(-1)},
      {"0|7", ext::kZero, kI, I(7), kI, I(7)},
      {"3|0", I(3), kI, ext::kZero, kI, ext::kZero},
      {"0.1|1", D(0.1), kF, I(1), kI, ext::kZero},
      {"7|3E300", I(7), kI, D(3e300), kF, ext::kZero},
      {"1|-2.5", I(1), kI, D(-2.5), kF, D(0.5)},
      {"2.5|-7", D(2.5), kF, I(-7), kI, D(0.5)},
  };
  for (const Row& r : rows) {
    Load(r.a, r.aType, r.b, r.bType);
    EXPECT_EQ(Run(ExtendedResidue), r.expected) << r.name;
  }
}

// At every ⎕CT that assignment accepts the residue lies in [0, A) for a
// positive A and in (A, 0] for a negative one; it is 0 exactly where ⌊ of the
// quotient moves to the integer above it or ⌈ to the one below, and
// otherwise B − A × ⌊B÷A with the exact floor.  The double kernel agrees.
TEST_F(SlotTest, ResidueStaysInItsRangeAtEveryTolerance) {
  const double tolerances[] = {0, 1e-13, 0x1p-10, 0.25, 0.5, 0.9};
  const double moduli[] = {1, -1, 0.5, 3, -0.7};
  const double values[] = {2.4, 2.95, -2.4, -2.95, 0.3, 7, -7.05, 1e6 + 0.5, 2.999};
  for (double ct : tolerances) {
    SetTolerance(D(ct));
    for (double a : moduli) {
      for (double b : values) {
        Load(D(a), kF, D(b), kF);
        const double r = ExtendedToDouble(ws(), Run(ExtendedResidue));
        SCOPED_TRACE(testing::Message() << "ct " << ct << ": " << a << "|" << b << " = " << r);
        if (a > 0) {
          EXPECT_TRUE(r >= 0 && r < a);
        } else {
          EXPECT_TRUE(r <= 0 && r > a);
        }
        // The quotient to 64 bits, as the kernel forms it.
        const long double q = static_cast<long double>(b) / a;
        if (r != 0) {
          EXPECT_NEAR(r, double(b - a * std::floor(q)), 1e-12 * std::fabs(b));
        } else {
          // Integral, or moved there by the tolerant floor or ceiling.
          const double qd = double(q);
          const bool moved =
              ExtendedToDouble(ws(), TolerantFloorOf(ws(), D(qd))) != std::floor(qd) ||
              ExtendedToDouble(ws(), TolerantCeilingOf(ws(), D(qd))) != std::ceil(qd);
          EXPECT_TRUE(moved || std::fabs(q - std::nearbyint(q)) <= 1e-15L * std::fabs(q));
        }
        EXPECT_EQ(DoubleResidue(ws(), a, b), r);
      }
    }
  }
}

TEST_F(SlotTest, ComparisonsUnderTheDefaultTolerance) {
  const ExtendedValue one = ext::kOne, zero = ext::kZero;
  struct Row {
    const char* name;
    void (*kernel)(Workspace&);
    ExtendedValue left;
    uint8_t leftType;
    ExtendedValue right;
    uint8_t rightType;
    ExtendedValue expected;
  } rows[] = {
      {"1 = 1+1E-14", ExtendedEqual, I(1), kI, D(1.00000000000001), kF, one},
      {"1 = 1+1E-12", ExtendedEqual, I(1), kI, D(1.000000000001), kF, zero},
      {"1+1E-14 = 1", ExtendedEqual, D(1.00000000000001), kF, I(1), kI, one},
      {"0 = 1E-20", ExtendedEqual, zero, kI, D(1e-20), kF, zero},
      {"1E-14 = -1E-14", ExtendedEqual, D(1e-14), kF, D(-1e-14), kF, zero},
      {"1E-14 >= -1E-14", ExtendedGreaterOrEqual, D(1e-14), kF, D(-1e-14), kF, one},
      {"integer 3 = integer 3", ExtendedEqual, I(3), kI, I(3), kI, one},
      {"boolean 1 = integer 1", ExtendedEqual, one, etype::kBoolean, I(1), kI, one},
      {"1 != 1+1E-14", ExtendedNotEqual, I(1), kI, D(1.00000000000001), kF, zero},
      {"1 != 2", ExtendedNotEqual, I(1), kI, I(2), kI, one},
      {"1 < 1+1E-14 (tolerantly equal)", ExtendedLess, I(1), kI, D(1.00000000000001), kF, zero},
      {"1 <= 1+1E-14", ExtendedLessOrEqual, I(1), kI, D(1.00000000000001), kF, one},
      {"1+1E-14 <= 1", ExtendedLessOrEqual, D(1.00000000000001), kF, I(1), kI, one},
      {"1+1E-14 > 1", ExtendedGreater, D(1.00000000000001), kF, I(1), kI, zero},
      {"1+1E-12 > 1", ExtendedGreater, D(1.000000000001), kF, I(1), kI, one},
      {"2 > 1", ExtendedGreater, I(2), kI, I(1), kI, one},
      {"-2 < -1", ExtendedLess, I(-2), kI, I(-1), kI, one},
      {"-1 < -2", ExtendedLess, I(-1), kI, I(-2), kI, zero},
      {"-1 >= 0", ExtendedGreaterOrEqual, I(-1), kI, zero, kI, zero},
      {"0 >= -1", ExtendedGreaterOrEqual, zero, kI, I(-1), kI, one},
      {"-5 <= -5", ExtendedLessOrEqual, I(-5), kI, I(-5), kI, one},
      {"max 1, 1+1E-14", ExtendedMaximum, I(1), kI, D(1.00000000000001), kF,
       D(1.00000000000001)},
      {"min 1, 1+1E-14", ExtendedMinimum, I(1), kI, D(1.00000000000001), kF, I(1)},
      {"max -3, -4", ExtendedMaximum, I(-3), kI, I(-4), kI, I(-3)},
      {"min -3, 0", ExtendedMinimum, I(-3), kI, zero, kI, I(-3)},
  };
  for (const Row& r : rows) {
    Load(r.left, r.leftType, r.right, r.rightType);
    EXPECT_EQ(Run(r.kernel), r.expected) << r.name;
  }
}

TEST_F(SlotTest, CharactersEqualOnlyTheSameCharacter) {
  LoadCharacters(65, 65);
  EXPECT_EQ(TolerantEqual(ws()), 0);
  LoadCharacters(65, 66);
  EXPECT_EQ(TolerantEqual(ws()), 4);
  // Character code 0 and the number 0 have the same slot bytes; they still
  // differ.
  Load(ext::kZero, etype::kCharacter, ext::kZero, kI);
  EXPECT_EQ(TolerantEqual(ws()), 4);
  Load(ext::kZero, kI, ext::kZero, etype::kCharacter);
  EXPECT_EQ(TolerantEqual(ws()), 4);
}

TEST_F(SlotTest, TolerantComparisonsLeaveEverySlotAsItWas) {
  Load(D(1.00000000000001), kF, I(1), kI);
  WriteExtended(ws(), ext::kResultSlot, I(99));
  EXPECT_EQ(TolerantEqual(ws()), 0);
  EXPECT_EQ(TolerantAtLeast(ws()), 0);
  EXPECT_EQ(ReadExtended(ws(), ext::kLeftSlot), D(1.00000000000001));
  EXPECT_EQ(ReadExtended(ws(), ext::kRightSlot), I(1));
  EXPECT_EQ(Result(), I(99));
}

TEST_F(SlotTest, ToleranceScalesWithTheLargerMagnitudeAndFollowsCt) {
  // With ⎕CT = 0 only identical values are equal.
  SetTolerance(ext::kZero);
  Load(I(1), kI, D(1.00000000000001), kF);
  EXPECT_EQ(TolerantEqual(ws()), 4);
  // A wide tolerance: 1 and 1.4 are equal under 0.5, 1 and 4 are not.
  SetTolerance(D(0.5));
  Load(I(1), kI, D(1.4), kF);
  EXPECT_EQ(TolerantEqual(ws()), 0);
  Load(I(1), kI, D(4.0), kF);
  EXPECT_EQ(TolerantEqual(ws()), 4);
  // Large magnitudes: 1E20 and 1E20 + 5E6 differ by 5E-14 of their size.
  SetTolerance(D(1e-13));
  Load(D(1e20), kF, D(1e20 + 5e6), kF);
  EXPECT_EQ(TolerantEqual(ws()), 0);
  Load(D(1e20), kF, D(1e20 + 2e7), kF);
  EXPECT_EQ(TolerantEqual(ws()), 4);
}

}  // namespace
}  // namespace zelk
