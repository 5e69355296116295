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
      EXPECT_TRUE(Near(Value(r.k, x), r.reference(x), -50)) << r.k << "○" << x;
    }
  }
}

TEST_F(CircleTest, PinnedSeriesResults) {
  struct Row {
    const char* name;
    int k;
    double x;
    const char* expected;
  } rows[] = {
      {"sine series", 1, 0.5, "3FFD F57743A2 582F7F38"},
      {"sine, reduced by pi", 1, -0.5, "BFFD F57743A2 582F7F38"},
      {"cosine", 2, 1, "3FFE 8A51407D A8345C79"},
      {"arctangent series", -3, 0.5, "3FFD ED63382B 0DDA7B48"},
      {"arctangent above 1", -3, 2, "3FFF 8DB70C97 5DF22358"},
      {"arcsin 1 is half pi", -1, 1, "3FFF C90FDAA2 2168C22E"},
      {"arccos -1 is pi", -2, -1, "4000 C90FDAA2 2168C22E"},
      {"arccos 0 is half pi", -2, 0, "3FFF C90FDAA2 2168C22E"},
      {"arctan 1", -3, 1, "3FFE C90FDAA2 2168C200"},
      {"arctan -1", -3, -1, "BFFE C90FDAA2 2168C200"},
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
    EXPECT_TRUE(Near(s * s + c * c, 1.0L, -55)) << angle;
  }
}

TEST_F(CircleTest, InversesUndoTheirFunctions) {
  for (int i = -15; i <= 15; ++i) {
    const double x = i * 0.1;
    EXPECT_TRUE(Near(AsLongDouble(ArcsinOf(ws, SinOf(ws, D(x)))), x, -54)) << x;
    EXPECT_TRUE(Near(AsLongDouble(ArctanOf(ws, TanOf(ws, D(x)))), x, -56)) << x;
    EXPECT_TRUE(Near(AsLongDouble(ArsinhOf(ws, SinhOf(ws, D(x)))), x, -56)) << x;
  }
}

TEST_F(CircleTest, EdgeValues) {
  // 2○0 falls just short of 1 in the last bit; every display shows 1.
  EXPECT_TRUE(Near(Value(2, 0), 1.0L, -60));
  EXPECT_EQ(Hex(Circle(-1, -1e-10)), Hex(D(-1e-10)));
  EXPECT_NEAR(double(Value(0, 0.5)), 0.8660254037844386, 1e-16);
  EXPECT_NEAR(double(Value(3, 1)), 1.5574077246549021, 5e-16);
  EXPECT_NEAR(double(Value(-4, -2)), 1.7320508075688772, 2e-16);  // never negative
  EXPECT_NEAR(double(Value(-7, 0.5)), 0.5493061443340548, 2e-16);
  EXPECT_NEAR(double(Value(-3, 1e15)), 1.5707963267948966, 1e-14);
  // Large arguments are reduced with the 64-bit 2π only: computed, less accurate.
  EXPECT_NEAR(double(Value(1, 1e15)), std::sin(1e15), 1e-3);
  EXPECT_NEAR(double(Value(1, 4.5e15)), std::sin(4.5e15), 1e-1);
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
      {"3○ exactly half pi", I(3), kHalfPi},
      {"5○1E15", I(5), D(1e15)},
      {"6○1E15", I(6), D(1e15)},
      {"7○1000", I(7), D(1000)},
      {"7○¯1000", I(7), D(-1000)},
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
  EXPECT_EQ(Hex(ReadExtended(ws, ext::kResultSlot)), Hex(kPi));
  WriteExtended(ws, ext::kLeftSlot, I(9));
  EXPECT_EQ(Raised([&] { ExtendedCircle(ws); }), errc::kDomain);
}

}  // namespace
}  // namespace zelk
