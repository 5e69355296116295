// Factorial and binomial on extended values: exact integral factorials
// against the running product, the gamma approximation against the
// platform's tgamma, the reflection through negative arguments, the binomial
// in every sign combination, and every DOMAIN ERROR.
#include "interpreter/scalar/factorial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "interpreter/engine/errors.h"
#include "math_test_support.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using mathtest::AsLongDouble;
using mathtest::BitsOf;
using mathtest::D;
using mathtest::Hex;
using mathtest::I;
using mathtest::Near;
using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr ExtendedValue kZero{};
constexpr ExtendedValue kOne{0x3FFF, 0x80000000u, 0};

class FactorialTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> owner = MakeClearWorkspace();
  Workspace& ws = *owner;

  double Factorial(double x) { return ExtendedToDouble(ws, FactorialOf(ws, D(x))); }
  double Binomial(double l, double r) { return ExtendedToDouble(ws, BinomialOf(ws, D(l), D(r))); }
  int Raised(const std::function<void()>& body) { return RaisedCode(ws, body); }
};

TEST_F(FactorialTest, IntegralFactorialsAreTheExactProduct) {
  // Exact while the product fits the 64-bit mantissa (20! does, 21! not).
  ExtendedValue product = kOne;
  for (int n = 0; n <= 20; ++n) {
    if (n > 0) {
      ASSERT_EQ(ExtendedProduct(product, I(n), &product), ext::kDone);
    }
    EXPECT_EQ(Hex(FactorialOf(ws, I(n))), Hex(product)) << "!" << n;
  }
  EXPECT_EQ(Hex(FactorialOf(ws, I(10))), Hex(I(3628800)));
}

TEST_F(FactorialTest, FractionalArgumentsAgreeWithTheLibrary) {
  for (int i = -57; i <= 300; ++i) {
    const double x = i * 0.1 + 0.0123;
    const long double expected = std::tgamma(static_cast<long double>(x) + 1);
    EXPECT_TRUE(Near(AsLongDouble(FactorialOf(ws, D(x))) / expected, 1.0L, -61)) << "!" << x;
  }
}

TEST_F(FactorialTest, EdgeValues) {
  struct Row {
    const char* name;
    double x, expected;
  } rows[] = {
      {"!0", 0, 1},
      {"!1", 1, 1},
      {"!5", 5, 120},
      {"!0.5 is half root pi", 0.5, 0.88622692545275805},
      {"!¯0.5 is root pi", -0.5, 1.7724538509055161},
      {"!¯1.5", -1.5, -3.5449077018110322},
  };
  for (const Row& r : rows) EXPECT_EQ(BitsOf(Factorial(r.x)), BitsOf(r.expected)) << r.name;
  // To the last bit of 64 (checked with mpmath).
  EXPECT_EQ(Hex(FactorialOf(ws, D(0.5))), "3FFE E2DFC48D A77B553D");
  EXPECT_EQ(Hex(FactorialOf(ws, D(0.25))), "3FFE E809FE23 F77751E7");
  EXPECT_NEAR(Factorial(170.5) / 9.483367566824799e+307, 1, 1e-15);
  // !1754 lies beyond the doubles but within the extended range.
  const ExtendedValue big = FactorialOf(ws, D(1754));
  EXPECT_EQ(Hex(big), "7FF9 8848A762 9507CC6F");
  EXPECT_EQ(Raised([&] { ExtendedToDouble(ws, big); }), errc::kDomain);
}

TEST_F(FactorialTest, FactorialDomainErrors) {
  for (double x : {-1.0, -3.0, -1e10, 1755.0, 1e6, 3000.5, -3000.5})
    EXPECT_EQ(Raised([&] { FactorialOf(ws, D(x)); }), errc::kDomain) << "!" << x;
}

TEST_F(FactorialTest, BinomialOfIntegers) {
  struct Row {
    const char* name;
    double l, r, expected;
  } rows[] = {
      {"3!10", 3, 10, 120},  {"0!5", 0, 5, 1},     {"5!5", 5, 5, 1},     {"6!5", 6, 5, 0},
      {"2!4", 2, 4, 6},      {"1!¯3", 1, -3, -3},  {"2!¯3", 2, -3, 6},   {"3!¯2", 3, -2, -4},
      {"¯1!3", -1, 3, 0},    {"¯2!¯3", -2, -3, 0}, {"¯3!¯2", -3, -2, -2}, {"¯1!¯1", -1, -1, 1},
      {"0!¯1", 0, -1, 1},    {"0!0", 0, 0, 1},     {"¯1!0", -1, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(BitsOf(Binomial(r.l, r.r)), BitsOf(r.expected)) << r.name;
  // Every partial product is an integer, so coefficients are exact while
  // they fit the 64-bit mantissa.
  EXPECT_EQ(BitsOf(Binomial(20, 40)), BitsOf(137846528820.0));
  EXPECT_EQ(Hex(BinomialOf(ws, I(30), I(60))), "4037 D2148152 D785F800");  // 118264581564861424
  EXPECT_EQ(BitsOf(Binomial(-41, -21)), BitsOf(137846528820.0));
}

TEST_F(FactorialTest, BinomialOfFractions) {
  struct Row {
    const char* name;
    double l, r, expected;
  } rows[] = {
      {"2.5!5", 2.5, 5, 10.864977448406721},
      {"0.5!1 is 4÷π", 0.5, 1, 1.2732395447351628},
      {"2!¯2.5", 2, -2.5, 4.375},
      {"¯2.5!5", -2.5, 5, 0.0036180411083605465},
  };
  for (const Row& r : rows) EXPECT_EQ(BitsOf(Binomial(r.l, r.r)), BitsOf(r.expected)) << r.name;
}

TEST_F(FactorialTest, BinomialOfANegativeRWithManyFactors) {
  // R = −m with a large count k of factors: (¯1)^k × (k+m−1)!÷(k!(m−1)!),
  // which ends at once instead of stepping k times.
  EXPECT_EQ(BitsOf(Binomial(1e15, -1)), BitsOf(1.0));
  EXPECT_EQ(BitsOf(Binomial(1e15 + 1, -1)), BitsOf(-1.0));
  EXPECT_EQ(BitsOf(Binomial(1e15, -2)), BitsOf(1e15 + 1));
  EXPECT_EQ(BitsOf(Binomial(100001, -3)), BitsOf(-(100002.0 * 100003.0 / 2)));
  // L and R negative: k = R − L.
  EXPECT_NEAR(Binomial(-1e15, -3) / (-(1e15 - 1) * (1e15 - 2) / 2), 1, 1e-15);
  EXPECT_EQ(Raised([&] { BinomialOf(ws, D(1e15), D(-1e15)); }), errc::kDomain);
}

TEST_F(FactorialTest, BinomialDomainErrors) {
  struct Row {
    const char* name;
    double l, r;
  } rows[] = {
      {"0.5!¯3", 0.5, -3},
      {"¯0.5!¯1", -0.5, -1},
      {"10000!20000 overflows", 10000, 20000},
  };
  for (const Row& r : rows)
    EXPECT_EQ(Raised([&] { BinomialOf(ws, D(r.l), D(r.r)); }), errc::kDomain) << r.name;
}

// Past the factorials' own range a coefficient with L above ¯1 may still be
// a moderate number: the logarithms of the three gamma values combine first.
TEST_F(FactorialTest, LargeBinomialsPastTheFactorials) {
  const struct {
    double l, r;
    long double expected;  // computed once to 22 digits with mpmath
  } rows[] = {
      {0.5, 2000.5, 50.472111497497173175L},
      {0.5, 1e10, 112837.9167109617313485L},
      {-0.5, 1e10, 5.641895835265991775661e-6L},
      {2.5, 1e6, 300900547036039.2733169L},
      {1754.5, 1755, 47.27423964026083060126L},
  };
  for (const auto& row : rows)
    EXPECT_TRUE(Near(AsLongDouble(BinomialOf(ws, D(row.l), D(row.r))) / row.expected, 1.0L, -58))
        << row.l << "!" << row.r;
}

TEST_F(FactorialTest, GammaKernelIsExactlyTheFactorAtZero) {
  EXPECT_EQ(Hex(GammaKernel(ws, kZero, D(3))), Hex(D(3)));
}

TEST_F(FactorialTest, KernelsReadTheSlots) {
  WriteExtended(ws, ext::kRightSlot, I(5));
  ExtendedFactorial(ws);
  EXPECT_EQ(Hex(ReadExtended(ws, ext::kResultSlot)), Hex(I(120)));
  WriteExtended(ws, ext::kLeftSlot, I(3));
  WriteExtended(ws, ext::kRightSlot, I(10));
  ExtendedBinomial(ws);
  EXPECT_EQ(Hex(ReadExtended(ws, ext::kResultSlot)), Hex(I(120)));
}

}  // namespace
}  // namespace zelk
