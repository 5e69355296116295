// Every mathematical function on arguments drawn from the whole extended
// range: each either raises DOMAIN ERROR or answers a well-formed value
// (zero is all zero bits, anything else has its leading mantissa bit set), so
// no malformed value, negative zero or endless loop can come out of them.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "interpreter/engine/errors.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "math_test_support.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using mathtest::Hex;

// Biased exponents from 2^-2000 to 2^2000 mostly, now and then the extremes
// of the format; small integers and halves often, since they take the exact
// paths.
class ArgumentSource {
 public:
  explicit ArgumentSource(uint32_t seed) : random_(seed) {}

  ExtendedValue Next() {
    const uint32_t kind = random_() % 8;
    if (kind == 0) return IntegerToExtended(int32_t(random_() % 41) - 20);
    if (kind == 1) return DoubleToExtendedValue((int32_t(random_() % 41) - 20) * 0.5);
    int exponent;
    if (kind == 2)
      exponent = 1 + int(random_() % ext::kLargestExponent);
    else if (kind == 3)
      exponent = ext::kBias + int(random_() % 4001) - 2000;
    else
      exponent = ext::kBias + int(random_() % 41) - 20;
    const uint64_t mantissa = (uint64_t(random_()) << 32 | random_()) | (uint64_t(1) << 63);
    const uint16_t sign = (random_() & 1) ? ext::kSignBit : 0;
    return ExtendedValue{uint16_t(exponent | sign), uint32_t(mantissa >> 32), uint32_t(mantissa)};
  }

 private:
  std::mt19937 random_;
};

bool WellFormed(const ExtendedValue& v) {
  if (v.signExponent == 0 || (v.signExponent & ext::kExponentMask) == 0)
    return v.signExponent == 0 && v.high == 0 && v.low == 0;
  return (v.high & 0x80000000u) != 0;
}

using Monadic = ExtendedValue (*)(Workspace&, const ExtendedValue&);
using Dyadic = ExtendedValue (*)(Workspace&, const ExtendedValue&, const ExtendedValue&);

TEST(MathematicalFunctions, AnswerWellFormedValuesOrDomainErrorOverTheWholeRange) {
  auto owner = test::MakeClearWorkspace();
  Workspace& ws = *owner;
  struct MonadicRow {
    const char* name;
    Monadic f;
  } monadics[] = {
      {"÷", ReciprocalOf}, {"○", PiTimesOf}, {"⍟", LnOf}, {"*", ExpOf}, {"!", FactorialOf},
  };
  struct DyadicRow {
    const char* name;
    Dyadic f;
  } dyadics[] = {
      {"⍟", LogBaseOf},
      {"*", PowerOf},
      {"!", BinomialOf},
      {"○", CircleOf},
  };
  constexpr int kSamples = 3000;
  ArgumentSource source(20261212);
  for (const MonadicRow& row : monadics) {
    for (int i = 0; i < kSamples; ++i) {
      const ExtendedValue x = source.Next();
      ExtendedValue result{};
      const int raised = test::RaisedCode(ws, [&] { result = row.f(ws, x); });
      if (raised == 0)
        EXPECT_TRUE(WellFormed(result)) << row.name << Hex(x) << " gave " << Hex(result);
      else
        EXPECT_EQ(raised, errc::kDomain) << row.name << Hex(x);
    }
  }
  for (const DyadicRow& row : dyadics) {
    for (int i = 0; i < kSamples; ++i) {
      ExtendedValue l = source.Next();
      // The circle function's left argument is mostly a valid selector.
      if (row.f == CircleOf && i % 4 != 0) l = IntegerToExtended(int32_t(i % 15) - 7);
      const ExtendedValue r = source.Next();
      ExtendedValue result{};
      const int raised = test::RaisedCode(ws, [&] { result = row.f(ws, l, r); });
      if (raised == 0)
        EXPECT_TRUE(WellFormed(result))
            << Hex(l) << " " << row.name << " " << Hex(r) << " gave " << Hex(result);
      else
        EXPECT_EQ(raised, errc::kDomain) << Hex(l) << " " << row.name << " " << Hex(r);
    }
  }
}

TEST(MathematicalFunctions, DoublePowerNeverAnswersNegativeZeroOrNonFinite) {
  auto owner = test::MakeClearWorkspace();
  Workspace& ws = *owner;
  std::mt19937 random(77);
  std::uniform_real_distribution<double> exponents(-400, 400);
  const double bases[] = {-1e300, -10, -2, -1, -0.5, -1e-300, 0, 1e-300, 0.5, 1, 2, 10, 1e300};
  for (double base : bases) {
    for (int i = 0; i < 200; ++i) {
      double exponent = exponents(random);
      if (i % 3 == 0) exponent = std::round(exponent);
      if (i % 5 == 0) exponent = 1.0 / std::round(exponent / 10 + 0.5);
      double result = 1;
      const int raised = test::RaisedCode(ws, [&] { result = DoublePower(ws, base, exponent); });
      if (raised != 0) {
        EXPECT_EQ(raised, errc::kDomain) << base << "*" << exponent;
        continue;
      }
      EXPECT_TRUE(std::isfinite(result)) << base << "*" << exponent;
      EXPECT_FALSE(result == 0 && std::signbit(result)) << base << "*" << exponent;
    }
  }
}

}  // namespace
}  // namespace zelk
