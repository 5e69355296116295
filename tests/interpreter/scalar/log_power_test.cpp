// Logarithm, exponential and power on extended values: exact results where
// the arithmetic makes them exact, bit patterns that pin every coefficient
// table, agreement with the platform's long double functions, the identities
// that a wrong coefficient breaks, every DOMAIN ERROR, and the double power of
// the typed loops.
#include "interpreter/scalar/log_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "interpreter/engine/errors.h"
#include "math_test_support.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using mathtest::AsLongDouble;
using mathtest::BitsOf;
using mathtest::D;
using mathtest::E;
using mathtest::Hex;
using mathtest::I;
using mathtest::Near;
using mathtest::Power2;
using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr ExtendedValue kZero{};
constexpr ExtendedValue kOne{0x3FFF, 0x80000000u, 0};

double AsDouble(Workspace& ws, const ExtendedValue& v) { return ExtendedToDouble(ws, v); }

class LogPowerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> owner = MakeClearWorkspace();
  Workspace& ws = *owner;

  int Raised(const std::function<void()>& body) { return RaisedCode(ws, body); }
};

TEST_F(LogPowerTest, PolynomialIsHornersRule) {
  const ExtendedValue table[] = {I(1), I(2), I(3)};
  EXPECT_EQ(Hex(EvaluatePolynomial(ws, table, I(2))), Hex(I(11)));
  EXPECT_EQ(Hex(EvaluatePolynomial(ws, table, kZero)), Hex(I(3)));
  const ExtendedValue linear[] = {I(-4), I(1)};
  EXPECT_EQ(Hex(EvaluatePolynomial(ws, linear, D(0.25))), Hex(kZero));
}

// --- logarithm ---------------------------------------------------------------------

TEST_F(LogPowerTest, LnPinnedResults) {
  struct Row {
    const char* name;
    ExtendedValue x;
    const char* expected;
  } rows[] = {
      {"ln 1 is exactly 0", kOne, "0000 00000000 00000000"},
      {"ln 0.5 is -ln 2 to the last bit", D(0.5), "BFFE B17217F7 D1CF79AC"},
      {"ln 10", D(10), "4000 935D8DDD AAA8AC17"},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(LnOf(ws, r.x)), r.expected) << r.name;
}

TEST_F(LogPowerTest, LnAgreesWithTheLibrary) {
  for (int i = -60; i <= 60; ++i) {
    const double x = std::pow(1.7, i) * 1.000123;
    EXPECT_TRUE(Near(AsLongDouble(LnOf(ws, D(x))), std::log(static_cast<long double>(x)), -61))
        << x;
  }
  // The whole extended range, far beyond the doubles.
  EXPECT_TRUE(Near(AsLongDouble(LnOf(ws, Power2(16000))), 16000 * std::log(2.0L), -61));
  EXPECT_TRUE(Near(AsLongDouble(LnOf(ws, Power2(-16000))), -16000 * std::log(2.0L), -61));
}

TEST_F(LogPowerTest, LnNearOneKeepsItsDigits) {
  // Relative to the logarithm itself, which is near 0 here; the ends of the
  // interval where x itself goes into the series.
  for (double x : {1.00000000000001, 0.99999999999999, 1 + 0x1p-52, 1 - 0x1p-53, 1.0001, 0.9999,
                   1.25, 0.8, 1.4142135623730949, 1.4142135623730951, 0.70710678118654746,
                   0.70710678118654757}) {
    const long double expected = std::log(static_cast<long double>(x));
    EXPECT_TRUE(Near(AsLongDouble(LnOf(ws, D(x))) / expected, 1.0L, -61)) << x;
  }
  EXPECT_EQ(AsDouble(ws, LnOf(ws, D(1.00000000000001))), 9.9920072216263584e-15);
}

TEST_F(LogPowerTest, LnOfZeroOrNegativeIsDomainError) {
  for (const ExtendedValue& x : {kZero, D(-1), D(-1e-300)})
    EXPECT_EQ(Raised([&] { LnOf(ws, x); }), errc::kDomain) << Hex(x);
}

TEST_F(LogPowerTest, LogToABase) {
  EXPECT_EQ(Hex(LogBaseOf(ws, D(2), D(8))), Hex(I(3)));  // exactly 3
  EXPECT_EQ(Hex(LogBaseOf(ws, kOne, kOne)), Hex(kOne));
  EXPECT_EQ(Hex(LogBaseOf(ws, D(10), kOne)), Hex(kZero));
  EXPECT_NEAR(AsDouble(ws, LogBaseOf(ws, D(10), D(1000))), 3.0, 1e-15);
  EXPECT_NEAR(AsDouble(ws, LogBaseOf(ws, D(0.5), D(8))), -3.0, 1e-15);
  struct Row {
    const char* name;
    double base, x;
  } errors[] = {
      {"base 1, argument not 1", 1, 2},
      {"base 0", 0, 2},
      {"argument 0", 2, 0},
      {"negative base", -2, 8},
      {"negative argument", 2, -8},
  };
  for (const Row& r : errors)
    EXPECT_EQ(Raised([&] { LogBaseOf(ws, D(r.base), D(r.x)); }), errc::kDomain) << r.name;
}

// --- reciprocal and pi times -----------------------------------------------------

TEST_F(LogPowerTest, ReciprocalTruncates) {
  EXPECT_EQ(Hex(ReciprocalOf(ws, I(3))), "3FFD AAAAAAAA AAAAAAAA");
  EXPECT_EQ(Hex(ReciprocalOf(ws, D(-4))), Hex(D(-0.25)));
  EXPECT_EQ(Raised([&] { ReciprocalOf(ws, kZero); }), errc::kDomain);
  // The reciprocal of the smallest value still fits.
  EXPECT_EQ(Hex(ReciprocalOf(ws, Power2(-16382))), Hex(Power2(16382)));
}

TEST_F(LogPowerTest, PiTimes) {
  EXPECT_EQ(Hex(PiTimesOf(ws, kZero)), Hex(kZero));
  // π to the last bit, and −2π.
  EXPECT_EQ(Hex(PiTimesOf(ws, kOne)), "4000 C90FDAA2 2168C235");
  EXPECT_EQ(Hex(PiTimesOf(ws, D(-2))), "C001 C90FDAA2 2168C235");
  EXPECT_EQ(Raised([&] { PiTimesOf(ws, Power2(16384)); }), errc::kDomain);
}

// --- exponential -------------------------------------------------------------------

TEST_F(LogPowerTest, ExpPinnedResults) {
  struct Row {
    const char* name;
    ExtendedValue x;
    const char* expected;
  } rows[] = {
      {"*0 is exactly 1", kZero, "3FFF 80000000 00000000"},
      {"*1E-20 is exactly 1", D(1e-20), "3FFF 80000000 00000000"},
      {"*1", kOne, "4000 ADF85458 A2BB4A9B"},
      {"*-1", D(-1), "3FFD BC5AB1B1 6779BE35"},
      {"*-708, a normal double", D(-708), "3C01 BE455914 464D5AC4"},
      {"*-1000, below the doubles", D(-1000), "3A5C 9E210CF2 0C4AA07A"},
      {"*-12000 is below the extended range", D(-12000), "0000 00000000 00000000"},
      {"* of a huge negative value is 0", ExtendedNegated(Power2(5000)), "0000 00000000 00000000"},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(ExpOf(ws, r.x)), r.expected) << r.name;
  EXPECT_EQ(AsDouble(ws, ExpOf(ws, D(709))), 8.2184074615549722e+307);
}

TEST_F(LogPowerTest, ExpAgreesWithTheLibrary) {
  // Within a unit of the last of 64 bits (the library's own error included)
  // however large the argument.
  for (int i = -700; i <= 700; i += 7) {
    const double x = i + 0.3183;
    EXPECT_TRUE(Near(AsLongDouble(ExpOf(ws, D(x))) / std::exp(static_cast<long double>(x)), 1.0L,
                     -61))
        << x;
  }
}

TEST_F(LogPowerTest, ExpBeyondTheDoubleRangeIsDomainError) {
  for (double x : {710.0, 1000.0, 1e300})
    EXPECT_EQ(Raised([&] { ExpOf(ws, D(x)); }), errc::kDomain) << x;
}

TEST_F(LogPowerTest, ExpOfLnGivesBackX) {
  // An error in either series shows at once: the rounding of ln x to 64 bits
  // (half a unit, relative to ln x) comes back multiplied by |ln x| ≤ 700,
  // exp's own by nothing.
  for (int i = -300; i <= 300; i += 3) {
    const double x = 1.2345 * std::pow(10.0, i);
    const long double back = AsLongDouble(ExpOf(ws, LnOf(ws, D(x))));
    EXPECT_TRUE(Near(back / x, 1.0L, -54)) << x;
  }
  for (double x : {0.5, 1.5, 2.0, 3.0, 10.0, 0.001})
    EXPECT_TRUE(Near(AsLongDouble(ExpOf(ws, LnOf(ws, D(x)))) / x, 1.0L, -60)) << x;
}

// --- power -------------------------------------------------------------------------

TEST_F(LogPowerTest, PowerExactResults) {
  struct Row {
    const char* name;
    ExtendedValue base, exponent, expected;
  } rows[] = {
      {"0*0", kZero, kZero, kOne},
      {"0*0.5", kZero, D(0.5), kZero},
      {"0*3", kZero, D(3), kZero},
      {"2*10", D(2), D(10), I(1024)},
      {"2*-2", D(2), D(-2), D(0.25)},
      {"-2*3", D(-2), D(3), I(-8)},
      {"-2*-3", D(-2), D(-3), D(-0.125)},
      {"5*0", D(5), kZero, kOne},
      {"-5*0", D(-5), kZero, kOne},
      {"3*20", D(3), D(20), D(3486784401.0)},
      {"10*22", D(10), D(22), D(1e22)},
      {"-1*2147483647", D(-1), D(2147483647.0), I(-1)},
      {"exponent within the integral tolerance of 3", D(-2), D(3 + std::ldexp(1.0, -46)), I(-8)},
      {"2*-1074", D(2), D(-1074), Power2(-1074)},
      {"2*1024 beyond the doubles", D(2), D(1024), Power2(1024)},
      {"2^10000 * 1 is not squared past its last bit", Power2(10000), kOne, Power2(10000)},
      {"0.5*20000 underflows to 0", D(0.5), D(20000), kZero},
      {"2*-20000 underflows to 0 (the power is taken beyond the range)", D(2), D(-20000), kZero},
      {"4*0.5", D(4), D(0.5), I(2)},
      {"16*0.5", D(16), D(0.5), I(4)},
      {"2.25*0.5", D(2.25), D(0.5), D(1.5)},
      {"1E10*0.5", D(1e10), D(0.5), I(100000)},
      {"2^-20 * 0.5", Power2(-20), D(0.5), Power2(-10)},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(PowerOf(ws, r.base, r.exponent)), Hex(r.expected)) << r.name;
}

TEST_F(LogPowerTest, PowerPinnedResults) {
  // Each to the last bit of its 64.
  EXPECT_EQ(Hex(PowerOf(ws, D(2), D(0.5))), "3FFF B504F333 F9DE6484");
  EXPECT_EQ(Hex(PowerOf(ws, D(2), D(0.3))), "3FFF 9D9623DF FC1946B7");
  EXPECT_EQ(Hex(PowerOf(ws, D(-8), D(1.0 / 3))), "BFFF FFFFFFFF FFFFFD3A");
}

TEST_F(LogPowerTest, SquareRootAgreesWithTheLibrary) {
  for (int i = -40; i <= 40; ++i) {
    const double x = std::pow(3.1, i) * 0.77;
    EXPECT_TRUE(Near(AsLongDouble(SquareRootOf(ws, D(x))) / std::sqrt(static_cast<long double>(x)),
                     1.0L, -62))
        << x;
  }
  EXPECT_EQ(Hex(SquareRootOf(ws, Power2(-16000))), Hex(Power2(-8000)));
  // √2 × 2^8000: the same reduced argument 0.5 as √2 itself.
  EXPECT_EQ(Hex(SquareRootOf(ws, Power2(16001))), "5F3F B504F333 F9DE6484");
}

TEST_F(LogPowerTest, PowerByLogarithmAgreesWithTheLibrary) {
  const double bases[] = {0.3, 1.7, 2.0, 10.0, 123.456};
  const double exponents[] = {-7.25, -0.5, 0.1, 0.3, 2.5, 33.3};
  for (double b : bases)
    for (double x : exponents) {
      const long double expected = std::pow(static_cast<long double>(b), static_cast<long double>(x));
      EXPECT_TRUE(Near(AsLongDouble(PowerOf(ws, D(b), D(x))) / expected, 1.0L, -61)) << b << "*" << x;
    }
}

TEST_F(LogPowerTest, NegativeBaseWithRationalExponent) {
  struct Row {
    const char* name;
    double base, exponent, expected;
  } rows[] = {
      {"-8*1/3", -8, 1.0 / 3, -1.9999999999999998},
      {"-8*2/3", -8, 2.0 / 3, 3.9999999999999996},
      {"-8*0.6", -8, 0.6, -3.4822022531844965},
      {"-32*0.2", -32, 0.2, -2},
      {"-8*0.2", -8, 0.2, -1.515716566510398},
      // A negative exponent has the parities of its magnitude.
      {"-8*-1/3", -8, -1.0 / 3, -0.5},
      {"-8*-2/3", -8, -2.0 / 3, 0.25},
      {"-27*-1/3", -27, -1.0 / 3, -1.0 / 3},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(AsDouble(ws, PowerOf(ws, D(r.base), D(r.exponent))), r.expected,
                std::fabs(r.expected) * 1e-15)
        << r.name;
}

TEST_F(LogPowerTest, PowerDomainErrors) {
  struct Row {
    const char* name;
    ExtendedValue base, exponent;
  } rows[] = {
      {"0*-1", kZero, D(-1)},
      {"0*-0.5", kZero, D(-0.5)},
      {"-8*0.5", D(-8), D(0.5)},
      {"-8*2.5", D(-8), D(2.5)},
      {"-8*-0.5", D(-8), D(-0.5)},
      {"-2*0.75", D(-2), D(0.75)},
      {"2*20000 beyond the extended range", D(2), D(20000)},
      {"2^-10000 * -2: the power underflows to 0", Power2(-10000), D(-2)},
      {"10*1E10 by logarithm", D(10), D(1e10 + 0.5)},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Raised([&] { PowerOf(ws, r.base, r.exponent); }), errc::kDomain) << r.name;
}

TEST_F(LogPowerTest, RationalExponentParity) {
  struct Row {
    const char* name;
    double exponent;
    int numeratorOdd;
    uint16_t denominatorOdd;
  } rows[] = {
      {"1/3", 1.0 / 3, 1, 1},   {"2/3", 2.0 / 3, 0, 1},      {"0.5", 0.5, 1, 0},
      {"2.5", 2.5, 1, 0},       {"0.2", 0.2, 1, 1},          {"0.6", 0.6, 1, 1},
      {"0.75", 0.75, 1, 0},     {"1/7", 1.0 / 7, 1, 1},      {"22/7", 22.0 / 7, 0, 1},
      {"0.1", 0.1, 1, 0},       {"2^-10", 1.0 / 1024, 1, 0},
      // Negative exponents: the same parities as their magnitudes.
      {"-1/3", -1.0 / 3, 1, 1}, {"-2/3", -2.0 / 3, 0, 1},    {"-0.5", -0.5, 1, 0},
      // √2 = [1; 2, 2, 2, …] never ends within ten tests: odd over odd.
      {"root 2", std::sqrt(2.0), 1, 1},
  };
  for (const Row& r : rows) {
    const ExtendedValue exponent = D(r.exponent);
    uint16_t denominatorOdd = 7;
    EXPECT_EQ(RationalExponentParity(ws, exponent, &denominatorOdd), r.numeratorOdd) << r.name;
    EXPECT_EQ(denominatorOdd, r.denominatorOdd) << r.name;
  }
}

// --- the slot kernels ----------------------------------------------------------------

TEST_F(LogPowerTest, KernelsReadTheSlotsAndWriteTheResultSlot) {
  struct Row {
    const char* name;
    void (*kernel)(Workspace&);
    ExtendedValue left, right, expected;
  } rows[] = {
      {"÷3", ExtendedReciprocal, kZero, I(3), E(0x3FFD, 0xAAAAAAAA, 0xAAAAAAAA)},
      {"○1", PiTimes, kZero, kOne, E(0x4000, 0xC90FDAA2, 0x2168C235)},
      {"⍟1", ExtendedLn, kZero, kOne, kZero},
      {"*0", ExtendedExp, kZero, kZero, kOne},
      {"2⍟8", ExtendedLogBase, I(2), I(8), I(3)},
      {"2*10", ExtendedPower, I(2), I(10), I(1024)},
  };
  for (const Row& r : rows) {
    WriteExtended(ws, ext::kLeftSlot, r.left);
    WriteExtended(ws, ext::kRightSlot, r.right);
    WriteExtended(ws, ext::kResultSlot, D(12345));
    r.kernel(ws);
    EXPECT_EQ(Hex(ReadExtended(ws, ext::kResultSlot)), Hex(r.expected)) << r.name;
  }
}

// --- the double power ------------------------------------------------------------------

TEST_F(LogPowerTest, DoublePowerResults) {
  struct Row {
    const char* name;
    double base, exponent, expected;
  } rows[] = {
      {"2*10", 2, 10, 1024},
      {"0*0", 0, 0, 1},
      {"-2*3", -2, 3, -8},
      {"2*-2", 2, -2, 0.25},
      {"4*0.5", 4, 0.5, 2},
      {"-8*1/3 through the extended power", -8, 1.0 / 3, -2},
      {"-8*2/3", -8, 2.0 / 3, 3.9999999999999996},
      {"-8*0.6", -8, 0.6, -3.4822022531844965},
      {"-32*0.2", -32, 0.2, -2},
      {"-8*-1/3", -8, -1.0 / 3, -0.5},
      {"10*-400 underflows to 0", 10, -400, 0},
      {"-1E-200*3 is +0, not -0", -1e-200, 3, 0},
      {"-1E-200*101 is +0, not -0", -1e-200, 101, 0},
  };
  for (const Row& r : rows) {
    const double result = DoublePower(ws, r.base, r.exponent);
    EXPECT_EQ(BitsOf(result), BitsOf(r.expected)) << r.name << ": " << result;
  }
}

// The double power is the extended power's nearest double, whatever the
// exponent: small integral ones, large ones, fractions, and the square roots
// that take the hardware root (perfect squares, values on either side of a
// halfway point between two doubles, the ends of its range).
TEST_F(LogPowerTest, DoublePowerIsTheExtendedPowerRounded) {
  const double pairs[][2] = {{1.1, 99},   {1.1, 100},  {3, 40},         {0.9, 1e5},
                             {2.5, -7.5}, {1e-5, 0.3}, {4, 0.5},        {2, 0.5},
                             {1e-300, 0.5}, {1e300, 0.5}, {0x1p-900, 0.5}, {0x1p900, 0.5},
                             {0x1.fffffffffffffp-901, 0.5}, {123456789, 0.5}};
  for (const auto& p : pairs) {
    const double expected = AsDouble(ws, PowerOf(ws, D(p[0]), D(p[1])));
    EXPECT_EQ(BitsOf(DoublePower(ws, p[0], p[1])), BitsOf(expected)) << p[0] << "*" << p[1];
  }
  // Squares of the points halfway between two doubles, and their neighbours:
  // their roots lie next to a halfway point, where the extended root decides.
  std::mt19937_64 random(5);
  for (int i = 0; i < 2000; ++i) {
    const double s = std::ldexp(1.0 + double(random() >> 12) * 0x1p-52, int(random() % 200) - 100);
    const long double halfway = s + std::ldexp(static_cast<long double>(s), -53);
    for (double x : {double(halfway * halfway), std::nextafter(double(halfway * halfway), 0.0),
                     std::nextafter(double(halfway * halfway), 1e300)}) {
      const double expected = AsDouble(ws, PowerOf(ws, D(x), D(0.5)));
      ASSERT_EQ(BitsOf(DoublePower(ws, x, 0.5)), BitsOf(expected)) << std::hexfloat << x;
    }
  }
}

TEST_F(LogPowerTest, DoublePowerDomainErrors) {
  struct Row {
    const char* name;
    double base, exponent;
  } rows[] = {
      {"0*-1", 0, -1},
      {"-8*0.5", -8, 0.5},
      {"-8*2.5", -8, 2.5},
      {"1E200*2 overflows the binary power", 1e200, 2},
      {"10*400 overflows pow and the double range", 10, 400},
      {"2*1024", 2, 1024},
      {"2*1024.5", 2, 1024.5},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Raised([&] { DoublePower(ws, r.base, r.exponent); }), errc::kDomain) << r.name;
}

}  // namespace
}  // namespace zelk
