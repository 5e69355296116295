// Circle functions on extended values: every k from ¯7 to 7 against the
// platform's long double functions, bit patterns that pin the sine and
// arctangent tables, the Pythagorean identity on a grid of angles, the edge
// values, and every DOMAIN ERROR.
#include "interpreter/scalar/circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "interpreter/engine/errors.h"
#include "interpreter/scalar/log_power.h"
#include "math_test_support.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using mathtest::AsLongDouble;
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
constexpr ExtendedValue kHalfPi{0x3FFF, 0xC90FDAA2u, 0x2168C22Eu};
constexpr ExtendedValue kPi{0x4000, 0xC90FDAA2u, 0x2168C22Eu};
// π rounded to 64 bits.
constexpr ExtendedValue kNearestPi{0x4000, 0xC90FDAA2u, 0x2168C235u};

class CircleTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> owner = MakeClearWorkspace();
  Workspace& ws = *owner;

  ExtendedValue Circle(int k, double x) { return CircleOf(ws, I(k), D(x)); }
  long double Value(int k, double x) { return AsLongDouble(Circle(k, x)); }
  int Raised(const std::function<void()>& body) { return RaisedCode(ws, body); }
};

TEST_F(CircleTest, EveryFunctionAgreesWithTheLibrary) {
  using Reference = long double (*)(long double);
  struct Row {
    int k;
    Reference reference;
    double from, to;
  } rows[] = {
      {0, [](long double x) { return std::sqrt(1 - x * x); }, -1, 1},
      {1, [](long double x) { return std::sin(x); }, -20, 20},
      {2, [](long double x) { return std::cos(x); }, -20, 20},
      {3, [](long double x) { return std::tan(x); }, -1.5, 1.5},
      {4, [](long double x) { return std::sqrt(1 + x * x); }, -100, 100},
      {5, [](long double x) { return std::sinh(x); }, -30, 30},
      {6, [](long double x) { return std::cosh(x); }, -30, 30},
      {7, [](long double x) { return std::tanh(x); }, -10, 10},
      {-1, [](long double x) { return std::asin(x); }, -1, 1},
      {-2, [](long double x) { return std::acos(x); }, -1, 1},
      {-3, [](long double x) { return std::atan(x); }, -50, 50},
      {-4, [](long double x) { return std::sqrt(x * x - 1); }, 1, 100},
      {-5, [](long double x) { return std::asinh(x); }, -100, 100},
      {-6, [](long double x) { return std::acosh(x); }, 1, 100},
      {-7, [](long double x) { return std::atanh(x); }, -0.99, 0.99},
  };
  constexpr int kSteps = 400;
  for (const Row& r : rows) {
    for (int i = 0; i <= kSteps; ++i) {
      const double x = r.from + (r.to - r.from) * i / kSteps;
      EXPECT_TRUE(Near(Value(r.k, x), r.reference(x), -61)) << r.k << "○" << x;
    }
  }
}

// Sine, cosine and tangent keep their precision however large the argument:
// against the true values of the double arguments, computed once to 400 bits
// and stored here to 24 digits (which the compiler rounds to the nearest
// long double, the 64-bit mantissa of an extended value), each result is the
// true value rounded to 64 bits, to the last bit.
TEST_F(CircleTest, LargeArgumentsAgainstALongPrecisionReference) {
  struct Row {
    int k;
    double x;
    long double expected;
  } rows[] = {
      {1, 1000000000000000.0, 0.858272793170235835523886L},
      {2, 1000000000000000.0, -0.513193737786970252234536L},
      {3, 1000000000000000.0, -1.67241478212758304295552L},
      {1, -1000000000000000.0, -0.858272793170235835523886L},
      {2, -1000000000000000.0, -0.513193737786970252234536L},
      {3, -1000000000000000.0, 1.67241478212758304295552L},
      {1, 10000000000.0, -0.487506025087510691527794L},
      {2, 10000000000.0, 0.873119622676856001176191L},
      {3, 10000000000.0, -0.558349637811241846561893L},
      {1, 3.141592653589793, 1.22464679914735317722607e-16L},
      {2, 3.141592653589793, -1.0L},
      {3, 3.141592653589793, -1.22464679914735317722607e-16L},
      {1, 1.5707963267948966, 1.0L},
      {2, 1.5707963267948966, 6.12323399573676588613033e-17L},
      {3, 1.5707963267948966, 1.63312393531953697559677e+16L},
      {1, 6.283185307179586, -2.44929359829470635445213e-16L},
      {2, 6.283185307179586, 1.0L},
      {3, 6.283185307179586, -2.44929359829470635445213e-16L},
      {1, 100000.0, 0.0357487979720165093164705L},
      {2, 100000.0, -0.999360807438212451891135L},
      {3, 100000.0, -0.0357716629528987734113305L},
      {1, 12345.678, -0.704081313753381585414566L},
      {2, 12345.678, 0.710119358716062773648716L},
      {3, 12345.678, -0.991497140743214879024899L},
      {1, 2251799813685247.0, 0.0388758086319762767118515L},
      {2, 2251799813685247.0, 0.99924405002141992179595L},
      {3, 2251799813685247.0, 0.0389052190314697695350231L},
      {1, 4500000000000000.0, 0.068809151589175966365097L},
      {2, 4500000000000000.0, 0.997629841503138779571325L},
      {3, 4500000000000000.0, 0.0689726276486482551659446L},
      {1, -4500000000000000.0, -0.068809151589175966365097L},
      {2, -4500000000000000.0, 0.997629841503138779571325L},
      {3, -4500000000000000.0, -0.0689726276486482551659446L},
      {1, 1e-05, 9.99999999983333415136471e-6L},
      {2, 1e-05, 0.999999999950000000000417L},
      {3, 1e-05, 1.00000000003333341513772e-5L},
      {1, 355.0, -3.01443533594884492143303e-5L},
      {2, 355.0, -0.999999999545658980165936L},
      {3, 355.0, 3.01443533731842654681412e-5L},
      {1, 103993.0, -1.91293357784237502243072e-5L},
      {2, 103993.0, 0.99999999981703425632142L},
      {3, 103993.0, -1.91293357819237633717241e-5L},
      {1, -70000000000000.0, 0.886699358501881877388966L},
      {2, -70000000000000.0, -0.46234645844036824286532L},
      {3, -70000000000000.0, -1.91782448489598438505013L},
      {1, 1099511627776.0, -0.405705011532828719820648L},
      {2, 1099511627776.0, -0.914004071991557002299722L},
      {3, 1099511627776.0, 0.443876590887416056125315L},
      {1, 0.5, 0.479425538604203000273288L},
      {2, 0.5, 0.877582561890372716116282L},
      {3, 0.5, 0.546302489843790513255179L},
      {1, 22.0, -8.85130929040387592169026e-3L},
      {2, 22.0, -0.999960826394637126454175L},
      {3, 22.0, 8.85165604168446076410514e-3L},
      {1, 1000000000000.25, -0.396429822747508734084083L},
      {2, 1000000000000.25, 0.918065027999857320917595L},
      {3, 1000000000000.25, -0.431810177554841294274842L},
  };
  for (const Row& r : rows) {
    const long double actual = Value(r.k, r.x);
    EXPECT_EQ(actual, r.expected) << r.k << "○" << r.x << " = " << double(actual);
  }
  // The extended π/2 lies just below π/2: its tangent is large, not an error.
  EXPECT_GT(AsLongDouble(TanOf(ws, kHalfPi)), 1e18L);
  // At 2^52 and beyond the argument's last place is a fair fraction of a turn.
  for (double x : {0x1p52, -0x1p52, 1e16, 1e300})
    for (int k : {1, 2, 3}) EXPECT_EQ(Raised([&] { Circle(k, x); }), errc::kDomain) << k << "○" << x;
}

// Each result is the true value rounded to 64 bits (checked with mpmath).
TEST_F(CircleTest, PinnedSeriesResults) {
  struct Row {
    const char* name;
    int k;
    double x;
    const char* expected;
  } rows[] = {
      {"sine series", 1, 0.5, "3FFD F57743A2 582F7F44"},
      {"sine of a negative argument", 1, -0.5, "BFFD F57743A2 582F7F44"},
      {"cosine", 2, 1, "3FFE 8A51407D A8345C92"},
      {"arctangent series", -3, 0.5, "3FFD ED63382B 0DDA7B45"},
      {"arctangent above 1", -3, 2, "3FFF 8DB70C97 5DF22363"},
      {"arcsin 1 is half pi", -1, 1, "3FFF C90FDAA2 2168C235"},
      {"arccos -1 is pi", -2, -1, "4000 C90FDAA2 2168C235"},
      {"arccos 0 is half pi", -2, 0, "3FFF C90FDAA2 2168C235"},
      {"arctan 1", -3, 1, "3FFE C90FDAA2 2168C235"},
      {"arctan -1", -3, -1, "BFFE C90FDAA2 2168C235"},
      {"0○1", 0, 1, "0000 00000000 00000000"},
      {"0○¯1", 0, -1, "0000 00000000 00000000"},
      {"¯4○1", -4, 1, "0000 00000000 00000000"},
      {"¯6○1 is ln 1", -6, 1, "0000 00000000 00000000"},
      {"6○0", 6, 0, "3FFF 80000000 00000000"},
      {"7○100", 7, 100, "3FFF 80000000 00000000"},
      {"7○¯100", 7, -100, "BFFF 80000000 00000000"},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(Circle(r.k, r.x)), r.expected) << r.name;
}

TEST_F(CircleTest, ZeroResultsAreNeverNegative) {
  for (int k : {-7, -5, -3, -1, 1, 3, 5, 7}) EXPECT_EQ(Hex(Circle(k, 0)), Hex(kZero)) << k;
  EXPECT_EQ(Hex(Circle(-4, -1)), Hex(kZero));
  EXPECT_EQ(Hex(CircleOf(ws, I(1), ExtendedNegated(kZero))), Hex(kZero));
}

TEST_F(CircleTest, TinyArgumentsOfTheOddFunctionsAreReturnedAsTheyAre) {
  for (int k : {-1, -5, -7, 5})
    for (double x : {1e-10, -1e-10, 1e-300})
      EXPECT_EQ(Hex(Circle(k, x)), Hex(D(x))) << k << "○" << x;
}

TEST_F(CircleTest, SineSquaredPlusCosineSquaredIsOne) {
  for (int i = -200; i <= 200; ++i) {
    const double angle = i * 0.0731;
    const long double s = Value(1, angle), c = Value(2, angle);
    EXPECT_TRUE(Near(s * s + c * c, 1.0L, -61)) << angle;
  }
}

TEST_F(CircleTest, InversesUndoTheirFunctions) {
  for (int i = -15; i <= 15; ++i) {
    const double x = i * 0.1;
    // Near ±1.5 the arcsine multiplies the sine's last bit by 1 ÷ cos 1.5.
    EXPECT_TRUE(Near(AsLongDouble(ArcsinOf(ws, SinOf(ws, D(x)))), x, -58)) << x;
    EXPECT_TRUE(Near(AsLongDouble(ArctanOf(ws, TanOf(ws, D(x)))), x, -61)) << x;
    EXPECT_TRUE(Near(AsLongDouble(ArsinhOf(ws, SinhOf(ws, D(x)))), x, -61)) << x;
  }
}

TEST_F(CircleTest, EdgeValues) {
  EXPECT_EQ(Hex(Circle(2, 0)), Hex(kOne));
  EXPECT_EQ(Hex(Circle(-1, -1e-10)), Hex(D(-1e-10)));
  EXPECT_NEAR(double(Value(0, 0.5)), 0.8660254037844386, 1e-16);
  EXPECT_NEAR(double(Value(3, 1)), 1.5574077246549021, 5e-16);
  EXPECT_NEAR(double(Value(-4, -2)), 1.7320508075688772, 2e-16);  // never negative
  EXPECT_NEAR(double(Value(-7, 0.5)), 0.5493061443340548, 2e-16);
  EXPECT_NEAR(double(Value(-3, 1e15)), 1.5707963267948966, 1e-14);
  // Large arguments are reduced with the 64-bit 2π only: computed, less accurate.
  EXPECT_NEAR(double(Value(1, 1e15)), std::sin(1e15), 1e-3);
  EXPECT_NEAR(double(Value(1, 4.5e15)), std::sin(4.5e15), 1e-1);
  // tanh is exactly ±1 on both sides of 64, where it stops computing the
  // quotient; sinh and cosh are doubles beyond the exponential's limit.
  for (double x : {40.0, 63.99, 64.0, 1000.0, 1e300}) {
    EXPECT_EQ(Hex(Circle(7, x)), Hex(kOne)) << x;
    EXPECT_EQ(Hex(Circle(7, -x)), Hex(E(0xBFFF, 0x80000000u, 0))) << x;
  }
  EXPECT_NEAR(double(Value(5, 710)), 1.1169973830808557e308, 1e294);
  EXPECT_NEAR(double(Value(6, -710)), 1.1169973830808557e308, 1e294);
  EXPECT_NEAR(double(Value(5, -710.4)), -1.6663642832806494e308, 1e294);
}

TEST_F(CircleTest, DomainErrors) {
  struct Row {
    const char* name;
    ExtendedValue k, x;
  } rows[] = {
      {"0○2", I(0), D(2)},
      {"0○¯1.000001", I(0), D(-1.000001)},
      {"¯1○2", I(-1), D(2)},
      {"¯2○2", I(-2), D(2)},
      {"¯2○¯1.5", I(-2), D(-1.5)},
      {"¯4○0.5", I(-4), D(0.5)},
      {"¯6○¯2", I(-6), D(-2)},
      {"¯6○0.5", I(-6), D(0.5)},
      {"¯7○1", I(-7), D(1)},
      {"¯7○¯1", I(-7), D(-1)},
      {"1○5E15", I(1), D(5e15)},
      {"2○5E15", I(2), D(5e15)},
      {"3○¯5E15", I(3), D(-5e15)},
      {"5○1E15", I(5), D(1e15)},
      {"6○1E15", I(6), D(1e15)},
      {"5○710.5", I(5), D(710.5)},
      {"6○¯710.5", I(6), D(-710.5)},
      {"5○1E300", I(5), D(1e300)},
      {"8○1", I(8), D(1)},
      {"¯8○1", I(-8), D(1)},
      {"1.5○1", D(1.5), D(1)},
      {"2147483648○1", D(2147483648.0), D(1)},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Raised([&] { CircleOf(ws, r.k, r.x); }), errc::kDomain) << r.name;
}

TEST_F(CircleTest, LeftArgumentWithinTheIntegralToleranceIsAccepted) {
  EXPECT_EQ(Hex(CircleOf(ws, D(1 + std::ldexp(1.0, -46)), D(0.5))), Hex(Circle(1, 0.5)));
}

TEST_F(CircleTest, ExactResidue) {
  struct Row {
    const char* name;
    ExtendedValue a, b, expected;
  } rows[] = {
      {"3|7", I(3), I(7), I(1)},
      {"3|¯7", I(3), I(-7), I(2)},
      {"0|7", kZero, I(7), I(7)},
      {"3|0", I(3), kZero, kZero},
      {"2π|π", E(0x4001, 0xC90FDAA2, 0x2168C22E), kPi, kPi},
      {"1|2.5", kOne, D(2.5), D(0.5)},
  };
  for (const Row& r : rows) EXPECT_EQ(Hex(ExactResidue(ws, r.a, r.b)), Hex(r.expected)) << r.name;
}

TEST_F(CircleTest, KernelReadsTheSlots) {
  WriteExtended(ws, ext::kLeftSlot, I(-2));
  WriteExtended(ws, ext::kRightSlot, D(-1));
  ExtendedCircle(ws);
  EXPECT_EQ(Hex(ReadExtended(ws, ext::kResultSlot)), Hex(kNearestPi));
  WriteExtended(ws, ext::kLeftSlot, I(9));
  EXPECT_EQ(Raised([&] { ExtendedCircle(ws); }), errc::kDomain);
}

}  // namespace
}  // namespace zelk
