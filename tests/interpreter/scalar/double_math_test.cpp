// The double-precision evaluations of the mathematical functions against the
// element loop's extended kernels: every double they decide is the extended
// result's nearest double, bit for bit, at every instruction-set level the
// processor runs (from x86-64-v3 on with fused multiply-add), on random
// arguments and at the edges of each range;
// every evaluation stays within its error bound (against the 128-bit kernels
// and a stored long-precision reference); the tables agree with the 128-bit
// kernels; and the halfway test decides exactly at the edges.
#include "interpreter/scalar/double_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/math_tables.h"
#include "interpreter/scalar/wide_numbers.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

ExtendedValue X(double d) { return DoubleToExtendedValue(d); }

// Random doubles of the shapes that matter: uniform over a range, spread over
// binades, next to an edge.
class Arguments {
 public:
  explicit Arguments(uint64_t seed) : random_(seed) {}
  double Uniform(double from, double to) {
    return from + (to - from) * (double(random_() >> 11) * 0x1p-53);
  }
  // ±m × 2^e with a random 53-bit m in [1, 2) and e in [low, high].
  double Spread(int low, int high) {
    const double m = 1 + double(random_() >> 12) * 0x1p-52;
    const int e = low + int(random_() % uint64_t(high - low + 1));
    return (random_() & 1 ? -1 : 1) * std::ldexp(m, e);
  }
  // A few units in the last place either side of v.
  double Near(double v) {
    const int steps = int(random_() % 9) - 4;
    double r = v;
    for (int i = 0; i < std::abs(steps); ++i) r = std::nextafter(r, steps < 0 ? -INFINITY : INFINITY);
    return r;
  }
  uint64_t Next() { return random_(); }

 private:
  std::mt19937_64 random_;
};

// One function: its block, and the element loop's double for one argument
// pair (0 when the extended kernel raises, with *raised set).
struct Function {
  const char* name;
  std::function<int(const double*, const double*, double*, int, uint16_t*, CpuLevel)> block;
  std::function<ExtendedValue(Workspace&, double, double)> extended;
};

// Runs the block at the baseline and at every other level the processor
// runs over the arguments, and checks every decided double against the
// extended kernel's; answers how many were left undecided.
int CheckBlock(Workspace& ws, const Function& f, const std::vector<double>& a,
               const std::vector<double>& b) {
  const int n = int(b.size());
  double plain[kMathBlock];
  uint16_t undecidedPlain[kMathBlock];
  const int countPlain = f.block(a.data(), b.data(), plain, n, undecidedPlain, CpuLevel::kBaseline);
  std::vector<bool> decided(size_t(n), true);
  for (int i = 0; i < countPlain; ++i) decided[undecidedPlain[i]] = false;
  for (CpuLevel level : kEveryCpuLevel) {
    if (level == CpuLevel::kBaseline || !CpuLevelRuns(level)) continue;
    double other[kMathBlock];
    uint16_t undecidedOther[kMathBlock];
    const int countOther = f.block(a.data(), b.data(), other, n, undecidedOther, level);
    EXPECT_EQ(countOther, countPlain) << f.name << " at " << CpuLevelName(level);
    for (int i = 0; i < std::min(countOther, countPlain); ++i)
      EXPECT_EQ(undecidedOther[i], undecidedPlain[i]) << f.name << " at " << CpuLevelName(level);
    for (int i = 0; i < n; ++i)
      if (decided[size_t(i)])
        EXPECT_TRUE(SameBits(other[i], plain[i]))
            << f.name << " differs at " << CpuLevelName(level) << " from the baseline";
  }
  for (int i = 0; i < n; ++i) {
    if (!decided[size_t(i)]) continue;
    double expected = 0;
    const int raised = RaisedCode(ws, [&] {
      expected = ExtendedToDouble(ws, f.extended(ws, a[size_t(i)], b[size_t(i)]));
    });
    EXPECT_EQ(raised, 0) << f.name << " decided an argument the element loop refuses: "
                         << a[size_t(i)] << " " << b[size_t(i)];
    EXPECT_TRUE(SameBits(plain[i], expected))
        << f.name << "(" << std::hexfloat << a[size_t(i)] << ", " << b[size_t(i)]
        << ") = " << plain[i] << ", element loop " << expected << std::defaultfloat;
  }
  return countPlain;
}

const Function kExp{"exp",
                    [](const double*, const double* x, double* out, int n, uint16_t* u,
                       CpuLevel level) { return NearestExpBlock(x, out, n, u, level); },
                    [](Workspace& ws, double, double x) { return ExpOf(ws, X(x)); }};
const Function kLn{"ln",
                   [](const double*, const double* x, double* out, int n, uint16_t* u,
                      CpuLevel level) { return NearestLnBlock(x, out, n, u, level); },
                   [](Workspace& ws, double, double x) { return LnOf(ws, X(x)); }};
const Function kPiTimes{"pi times",
                        [](const double*, const double* x, double* out, int n, uint16_t* u,
                           CpuLevel level) { return NearestPiTimesBlock(x, out, n, u, level); },
                        [](Workspace& ws, double, double x) { return PiTimesOf(ws, X(x)); }};
const Function kLogBase{"log base", NearestLogBaseBlock,
                        [](Workspace& ws, double a, double x) { return LogBaseOf(ws, X(a), X(x)); }};
const Function kPower{"power", NearestPowerBlock,
                      [](Workspace& ws, double a, double x) { return PowerOf(ws, X(a), X(x)); }};

const Function kFactorial{"factorial",
                          [](const double*, const double* x, double* out, int n, uint16_t* u,
                             CpuLevel level) { return NearestFactorialBlock(x, out, n, u, level); },
                          [](Workspace& ws, double, double x) { return FactorialOf(ws, X(x)); }};

// The circle block takes integer selectors: the left doubles stand for them.
int CircleBlockOfDoubles(const double* k, const double* x, double* out, int n, uint16_t* u,
                         CpuLevel level) {
  int32_t selectors[kMathBlock];
  for (int i = 0; i < n; ++i) selectors[i] = int32_t(k[i]);
  return NearestCircleBlock(selectors, x, out, n, u, level);
}
const Function kCircle{"circle", CircleBlockOfDoubles, [](Workspace& ws, double k, double x) {
                         return CircleOf(ws, X(k), X(x));
                       }};

struct Case {
  const Function* f;
  std::function<double(Arguments&)> left, right;
  double mostUndecided;  // the fraction left undecided may not pass this
};

TEST(DoubleMath, EveryDecidedDoubleIsTheElementLoops) {
  auto owner = MakeClearWorkspace();
  Workspace& ws = *owner;
  Arguments g(20260118);
  auto zero = [](Arguments&) { return 0.0; };
  auto uniform = [](double from, double to) {
    return [=](Arguments& a) { return a.Uniform(from, to); };
  };
  auto spread = [](int low, int high) { return [=](Arguments& a) { return a.Spread(low, high); }; };
  auto positive = [](int low, int high) {
    return [=](Arguments& a) { return std::fabs(a.Spread(low, high)); };
  };
  const double edges[] = {707, -707, 708, -708, 1, -1, 0.5, 2, 0x1p20, 0x1p-500, 0x1p960,
                          0x1p-960, 3.141592653589793, 1.5707963267948966, 709.78};
  auto nearEdge = [&](Arguments& a) { return a.Near(edges[a.Next() % std::size(edges)]); };
  const Case cases[] = {
      {&kExp, zero, uniform(-707, 707), 0.01},
      {&kExp, zero, spread(-60, 8), 0.01},
      {&kExp, zero, nearEdge, 1},
      {&kLn, zero, positive(-1022, 1023), 0.01},
      {&kLn, zero, uniform(0.7, 1.5), 0.01},
      {&kLn, zero, [](Arguments& a) { return 1 + a.Spread(-52, -1) / 2; }, 0.05},
      {&kLn, zero, nearEdge, 1},
      {&kPiTimes, zero, spread(-950, 950), 0.01},
      {&kPiTimes, zero, nearEdge, 1},
      {&kLogBase, positive(-20, 20), positive(-1000, 1000), 0.01},
      {&kLogBase, [](Arguments&) { return 2.0; }, uniform(0, 100), 0.01},
      {&kLogBase, nearEdge, nearEdge, 1},
      {&kPower, positive(-10, 10), uniform(-40, 40), 0.01},
      {&kPower, uniform(0.5, 2), uniform(-900, 900), 0.05},
      {&kPower, [](Arguments&) { return 1.7; }, uniform(-5, 5), 0.01},
      {&kPower, uniform(0, 100), [](Arguments&) { return 0.5; }, 0.01},
      // A single integral exponent: the integral power, by blocks.
      {&kPower, uniform(-100, 100), [](Arguments&) { return 3.0; }, 0.01},
      {&kPower, uniform(-2, 2), [](Arguments&) { return -7.0; }, 0.01},
      {&kPower, uniform(0.9999, 1.0001), [](Arguments&) { return 100000.0; }, 0.01},
      {&kPower, spread(-40, 40), [](Arguments&) { return 1e-20; }, 1},
      // Integral, nearly integral and half exponents, and negative bases: left
      // undecided for the scalar path, never decided wrongly.
      {&kPower, uniform(-10, 10), [](Arguments& a) { return double(int(a.Next() % 41) - 20); }, 1},
      {&kPower, uniform(-10, 10),
       [](Arguments& a) { return double(int(a.Next() % 21) - 10) * (1 + 0x1p-46); }, 1},
      {&kPower, nearEdge, nearEdge, 1},
      {&kCircle, [](Arguments& a) { return double(1 + a.Next() % 3); }, uniform(-100, 100), 0.01},
      {&kCircle, [](Arguments& a) { return double(1 + a.Next() % 3); }, uniform(-0x1p20, 0x1p20),
       0.01},
      {&kCircle, [](Arguments& a) { return double(1 + a.Next() % 3); }, spread(-60, 0), 0.01},
      // Next to multiples of π/2, where the results are tiny or huge: mostly
      // left to the extended kernel.
      {&kCircle, [](Arguments& a) { return double(1 + a.Next() % 3); },
       [](Arguments& a) { return a.Near(double(int(a.Next() % 2001) - 1000) * 1.5707963267948966); },
       1},
      {&kCircle, [](Arguments& a) { return double(int(a.Next() % 17) - 8); }, nearEdge, 1},
      {&kFactorial, zero, uniform(-1, 150), 0.01},
      {&kFactorial, zero, uniform(-1, 20), 0.01},
      {&kFactorial, zero, spread(-60, -1), 0.01},
      // Integers, the ends of the range and the start of the series, and
      // beyond the range (left undecided).
      {&kFactorial, zero, [](Arguments& a) { return double(int(a.Next() % 151)); }, 0.01},
      {&kFactorial, zero,
       [](Arguments& a) {
         const double edges[] = {-1, 150, 19, 18.5, 0, -0.5, 170.5, 171.7, -1.5, -2.5, 1e-300};
         return a.Near(edges[a.Next() % std::size(edges)]);
       },
       1},
  };
  for (const Case& c : cases) {
    int undecided = 0, total = 0;
    for (int round = 0; round < 24; ++round) {
      const int n = round % 6 == 5 ? 1 + int(g.Next() % kMathBlock) : kMathBlock;
      std::vector<double> a, b;
      for (int i = 0; i < n; ++i) {
        a.push_back(c.left(g));
        b.push_back(c.right(g));
      }
      undecided += CheckBlock(ws, *c.f, a, b);
      total += n;
    }
    EXPECT_LE(undecided, c.mostUndecided * total) << c.f->name;
  }
}

// The single-value forms decide as the blocks do, integral powers included.
TEST(DoubleMath, SingleValuesAreTheElementLoops) {
  auto owner = MakeClearWorkspace();
  Workspace& ws = *owner;
  Arguments g(7);
  int decided = 0;
  for (int i = 0; i < 4000; ++i) {
    const double base = i % 5 == 0 ? -g.Uniform(0.1, 10) : g.Uniform(0.01, 30);
    const double exponent = i % 3 == 0 ? double(int(g.Next() % 61) - 30)
                            : i % 3 == 1 ? g.Uniform(-20, 20)
                                         : double(int(g.Next() % 1000)) * 997;
    double fast = 0;
    if (!NearestPower(base, exponent, &fast)) continue;
    ++decided;
    double expected = 0;
    ASSERT_EQ(RaisedCode(ws, [&] { expected = ExtendedToDouble(ws, PowerOf(ws, X(base), X(exponent))); }), 0)
        << base << "*" << exponent;
    EXPECT_TRUE(SameBits(fast, expected)) << std::hexfloat << base << "*" << exponent << " = " << fast
                                          << ", element loop " << expected;
  }
  EXPECT_GT(decided, 2000);  // the largest powers overflow and go to the extended kernel
  const double x = 0.7;
  double single = 0, block = 0;
  uint16_t u[1];
  ASSERT_TRUE(NearestExp(x, &single));
  ASSERT_EQ(NearestExpBlock(&x, &block, 1, u), 0);
  EXPECT_TRUE(SameBits(single, block));
}

// Each evaluation lies within its bound of the true value: the exponential
// and the logarithm against the 128-bit kernels (within 2^-110 themselves).
TEST(DoubleMath, EvaluationsStayWithinTheirBounds) {
  Arguments g(11);
  auto check = [](const char* name, double x, const BoundedPair& v, int scale, const Wide& truth) {
    const Wide value = WideScaled(WideFromDouble(v.value.hi) + WideFromDouble(v.value.lo), scale);
    const Wide error = WideMagnitude(value - truth);
    const Wide bound = WideScaled(WideFromDouble(v.error), scale);
    EXPECT_LE(CompareWide(error, bound), 0) << name << " " << std::hexfloat << x;
  };
  for (int i = 0; i < 20000; ++i) {
    BoundedPair v;
    int scale = 0;
    const double x = i % 2 ? g.Uniform(-707, 707) : g.Spread(-60, 9);
    if (ExpEvaluation(x, &v, &scale)) check("exp", x, v, scale, WideExp(WideFromDouble(x)));
    const double y = i % 3 == 0 ? 1 + g.Spread(-52, -1) / 2 : std::fabs(g.Spread(-1022, 1023));
    if (LnEvaluation(y, &v)) check("ln", y, v, 0, WideLn(WideFromDouble(y)));
  }
}

// Sine, cosine and tangent against the true values, computed once with
// mpmath and stored as pairs of doubles (106 bits).
TEST(DoubleMath, CircleEvaluationsStayWithinTheirBounds) {
  struct Row {
    int selector;
    double x, hi, lo;
  } rows[] = {
      {1, 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58},
      {2, 0x1.0000000000000p-1, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
      {3, 0x1.0000000000000p-1, 0x1.17b4f5bf3474ap-1, 0x1.0c5e59201e209p-55},
      {1, -0x1.0000000000000p-1, -0x1.eaee8744b05f0p-2, 0x1.789b43c9b027dp-58},
      {2, -0x1.0000000000000p-1, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
      {3, -0x1.0000000000000p-1, -0x1.17b4f5bf3474ap-1, -0x1.0c5e59201e209p-55},
      {1, 0x1.0000000000000p+0, 0x1.aed548f090ceep-1, 0x1.06374f484e288p-59},
      {2, 0x1.0000000000000p+0, 0x1.14a280fb5068cp-1, -0x1.b71edcc9344bcp-55},
      {3, 0x1.0000000000000p+0, 0x1.8eb245cbee3a6p+0, -0x1.1d4ce0afb373bp-54},
      {1, 0x1.8000000000000p+1, 0x1.210386db6d55bp-3, 0x1.3c7205d08d063p-57},
      {2, 0x1.8000000000000p+1, -0x1.fae04be85e5d2p-1, -0x1.83effc17efb54p-55},
      {3, 0x1.8000000000000p+1, -0x1.23ef71254b86fp-3, -0x1.996164fbff0a8p-60},
      {1, -0x1.8000000000000p+1, -0x1.210386db6d55bp-3, -0x1.3c7205d08d063p-57},
      {2, -0x1.8000000000000p+1, -0x1.fae04be85e5d2p-1, -0x1.83effc17efb54p-55},
      {3, -0x1.8000000000000p+1, 0x1.23ef71254b86fp-3, 0x1.996164fbff0a8p-60},
      {1, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.7a7fb8d4bd43fp-55},
      {2, 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1, -0x1.ec4c7696139d5p-56},
      {3, 0x1.921fb54442d18p-1, 0x1.fffffffffffffp-1, 0x1.cb3b399d747f3p-55},
      {1, 0x1.921fb54442d18p+0, 0x1.0000000000000p+0, -0x1.377ce858a5d48p-109},
      {2, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110},
      {3, 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53, -0x1.f3c72fe49aa2ap-3},
      {1, 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.f1976b7ed8fbdp-109},
      {2, 0x1.921fb54442d18p+1, -0x1.0000000000000p+0, 0x1.377ce858a5d48p-107},
      {3, 0x1.921fb54442d18p+1, -0x1.1a62633145c07p-53, 0x1.f1976b7ed8fbap-109},
      {1, 0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0, 0x1.5e6c8563ba8f1p-106},
      {2, 0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53, -0x1.456737b06ea19p-107},
      {3, 0x1.2d97c7f3321d2p+2, 0x1.3570efd768923p+52, 0x1.0209780490e4dp-2},
      {1, 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1.f1976b7ed8fbfp-108},
      {2, 0x1.921fb54442d18p+2, 0x1.0000000000000p+0, -0x1.377ce858a5d48p-105},
      {3, 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1.f1976b7ed8fb5p-108},
      {1, 0x1.9000000000000p+6, -0x1.03425b78c4db8p-1, -0x1.c23d8557420fbp-59},
      {2, 0x1.9000000000000p+6, 0x1.b981dbf665fdfp-1, 0x1.8fd0cdcd985e8p-55},
      {3, 0x1.9000000000000p+6, -0x1.2ca74d62b5d38p-1, 0x1.41bccbb510deep-55},
      {1, 0x1.81cd6c8b43958p+13, -0x1.687d5890974a5p-1, -0x1.6a6c3056ad519p-56},
      {2, 0x1.81cd6c8b43958p+13, 0x1.6b94c3bbe24b8p-1, -0x1.c9c50dc8917f6p-56},
      {3, 0x1.81cd6c8b43958p+13, -0x1.fba5836323a4ep-1, 0x1.f27443887742dp-55},
      {1, -0x1.81cd6e9e1b08ap+16, -0x1.5a0fd0d209b99p-5, -0x1.05a5ee3ad0af7p-59},
      {2, -0x1.81cd6e9e1b08ap+16, 0x1.ff8afef125a18p-1, 0x1.497a597925acep-56},
      {3, -0x1.81cd6e9e1b08ap+16, -0x1.5a5ef83cff794p-5, 0x1.a3e3ad9e8bd13p-59},
      {1, 0x1.fffff80000000p+19, 0x1.633156c9d2a04p-4, 0x1.dc372b2f5d411p-58},
      {2, 0x1.fffff80000000p+19, 0x1.fe12400c920a8p-1, -0x1.a90970251e870p-57},
      {3, 0x1.fffff80000000p+19, 0x1.64892a87f593dp-4, -0x1.3a6085533642ap-61},
      {1, 0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34, -0x1.b0b0ffe8fae2bp-103},
      {2, 0x1.b7cdfd9d7bdbbp-34, 0x1.0000000000000p+0, -0x1.79ca10c924224p-68},
      {3, 0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34, 0x1.b0b0ffe8fae2bp-102},
      {1, 0x1.ac9a7b3b7302fp-996, 0x1.ac9a7b3b7302fp-996, 0x0.0p+0},
      {2, 0x1.ac9a7b3b7302fp-996, 0x1.0000000000000p+0, 0x0.0p+0},
      {3, 0x1.ac9a7b3b7302fp-996, 0x1.ac9a7b3b7302fp-996, 0x0.0p+0},
      {1, 0x1.921fb54442d18p-8, 0x1.921f0fe670071p-8, -0x1.5ef6cdae5d403p-63},
      {2, 0x1.921fb54442d18p-8, 0x1.fffd8858e8a92p-1, 0x1.359fe8a9c23e2p-55},
      {3, 0x1.921fb54442d18p-8, 0x1.9221000157a0fp-8, -0x1.e89127fdd39aep-62},
      {1, 0x1.921fb54442d18p-9, 0x1.921f8becca4bap-9, 0x1.141fba38d5687p-67},
      {2, 0x1.921fb54442d18p-9, 0x1.ffff621621d02p-1, -0x1.6ace132b367b3p-56},
      {3, 0x1.921fb54442d18p-9, 0x1.922007f34ad0ep-9, -0x1.e1d0399ab2e7fp-63},
      {1, 0x1.6326666666666p+9, 0x1.2eabf28636573p-2, 0x1.8c6daec6bcb46p-56},
      {2, 0x1.6326666666666p+9, 0x1.e91f87613091fp-1, -0x1.23d2703ab9702p-56},
      {3, 0x1.6326666666666p+9, 0x1.3cd3f5716ad86p-2, 0x1.5d3d4e32311a8p-57},
      {1, 0x1.6300000000000p+8, -0x1.f9bd0307d1de3p-16, 0x1.894874d2528d2p-70},
      {2, 0x1.6300000000000p+8, -0x1.fffffffc18e4cp-1, 0x1.862265016699cp-57},
      {3, 0x1.6300000000000p+8, 0x1.f9bd030bacc16p-16, 0x1.7ccc31be7b4adp-72},
      {1, 0x1.6000000000000p+4, -0x1.220a29f6eb9f4p-7, 0x1.504b8bc40d505p-62},
      {2, 0x1.6000000000000p+4, -0x1.fffadd8d4acdap-1, -0x1.f6b2aa0db6ecdp-61},
      {3, 0x1.6000000000000p+4, 0x1.220d129b73ef8p-7, -0x1.9d695f2680431p-64},
      {1, -0x1.ffc9afbb73f18p+18, -0x1.3e1b40de9b8dfp-2, -0x1.0b5369892b945p-64},
      {2, -0x1.ffc9afbb73f18p+18, -0x1.e6ab182273286p-1, -0x1.83874fc9fa828p-59},
      {3, -0x1.ffc9afbb73f18p+18, 0x1.4eaa0e0291e21p-2, -0x1.b1cbf1ac7c1d1p-58},
      {1, 0x1.598a7359fdb20p+16, -0x1.2c161f8a8deaep-1, -0x1.35bf8d666d06dp-55},
      {2, 0x1.598a7359fdb20p+16, -0x1.9ed703940a319p-1, 0x1.239414441e84ep-59},
      {3, 0x1.598a7359fdb20p+16, 0x1.725eb7417e415p-1, 0x1.341e2ae2794d4p-56},
      {1, -0x1.fbfcd55d1ae68p+17, 0x1.61ba93e8673dcp-2, 0x1.b31ce3bd28f36p-57},
      {2, -0x1.fbfcd55d1ae68p+17, -0x1.e07b664778214p-1, -0x1.497a4fbb95182p-55},
      {3, -0x1.fbfcd55d1ae68p+17, -0x1.78eea5a18d3a7p-2, 0x1.f0d6c95e0457dp-56},
      {1, 0x1.95f009e170b10p+17, -0x1.f95c7075960b2p-1, 0x1.fa5964fab8329p-55},
      {2, 0x1.95f009e170b10p+17, 0x1.48bc27478750cp-3, 0x1.ae41d9d79ed49p-57},
      {3, 0x1.95f009e170b10p+17, -0x1.898bdb9a92f04p+2, 0x1.cb43e295a4071p-53},
      {1, 0x1.eb184dda06828p+17, 0x1.932f421e14a05p-4, -0x1.6072c416bb67dp-62},
      {2, 0x1.eb184dda06828p+17, 0x1.fd83767e3a485p-1, -0x1.ef908be80edf0p-56},
      {3, 0x1.eb184dda06828p+17, 0x1.9526f5526e6fbp-4, 0x1.d980677dfb9d1p-58},
      {1, -0x1.a849c9023703dp+19, -0x1.029c43fb2f238p-2, -0x1.300e027a459bbp-58},
      {2, -0x1.a849c9023703dp+19, -0x1.ef672d133cb64p-1, 0x1.0d525a7ce9406p-56},
      {3, -0x1.a849c9023703dp+19, 0x1.0b463cd76165cp-2, -0x1.bd7c9505db9d4p-57},
      {1, -0x1.db6c008a5d6cep+19, -0x1.71c70c4f3adf3p-2, -0x1.fb8cdc48ac199p-56},
      {2, -0x1.db6c008a5d6cep+19, -0x1.dd73a3e0a9b1dp-1, 0x1.8e4b6ff1161fcp-55},
      {3, -0x1.db6c008a5d6cep+19, 0x1.8c88d7606187dp-2, 0x1.7a98f02ee144dp-57},
      {1, 0x1.498f45411182ap+19, -0x1.ffc234a8a44bcp-1, -0x1.6c04e330ae1b3p-55},
      {2, 0x1.498f45411182ap+19, -0x1.f70a618181828p-6, -0x1.c1ac3906dac44p-60},
      {3, 0x1.498f45411182ap+19, 0x1.046fc9977e2c2p+5, 0x1.4d161c1a9c457p-49},
      {1, -0x1.d602fe2a7ff5ep+18, 0x1.7bd84ce5865e5p-6, -0x1.a3ef87e71aff3p-60},
      {2, -0x1.d602fe2a7ff5ep+18, 0x1.ffdcc5270fb27p-1, -0x1.7607f2d39e76cp-56},
      {3, -0x1.d602fe2a7ff5ep+18, 0x1.7bf271a3be8a8p-6, 0x1.ea40558726ea1p-61},
      {1, -0x1.0371427e35ff4p+19, -0x1.f60a95c0f5463p-2, -0x1.b8e1599339cf8p-56},
      {2, -0x1.0371427e35ff4p+19, 0x1.be3e2705fdb40p-1, -0x1.7956ce506533dp-55},
      {3, -0x1.0371427e35ff4p+19, -0x1.2002ace343f85p-1, -0x1.91d64ad19c5f5p-56},
      {1, 0x1.e407357900e04p+19, -0x1.a06f3daafb3aep-1, -0x1.62663d0d1c745p-55},
      {2, 0x1.e407357900e04p+19, -0x1.29de9bded7e8ap-1, 0x1.3250b339c6ef6p-55},
      {3, 0x1.e407357900e04p+19, 0x1.65e629831663bp+0, -0x1.e2a8bc255aa70p-54},
      {1, -0x1.d0a1f84c09100p+15, -0x1.efedf7e95ad79p-2, -0x1.2c10d9d196d06p-59},
      {2, -0x1.d0a1f84c09100p+15, -0x1.bff2b43c88d16p-1, 0x1.89e332150469bp-57},
      {3, -0x1.d0a1f84c09100p+15, 0x1.1b6bd27004b86p-1, 0x1.efe8e1b81155ap-58},
      {1, 0x1.588959c65a506p+0, 0x1.f319a8f1c69bbp-1, -0x1.6385460c560f7p-55},
      {2, 0x1.588959c65a506p+0, 0x1.c8d2b383bc2cep-3, 0x1.da9bbe4dbcd86p-58},
      {3, 0x1.588959c65a506p+0, 0x1.17b11990de22dp+2, -0x1.8cb0f7aea7becp-52},
      {1, -0x1.836dd4d2ab1c0p-4, -0x1.82da0159b8cadp-4, 0x1.681cace9bc5a9p-61},
      {2, -0x1.836dd4d2ab1c0p-4, 0x1.fdb61a9fbf46ap-1, 0x1.07d6f192985fbp-56},
      {3, -0x1.836dd4d2ab1c0p-4, -0x1.8496ad9984b83p-4, 0x1.5bb0300fa96edp-63},
      {1, 0x1.1ccfc1dc6bf1cp-1, 0x1.0e5937a489e99p-1, -0x1.7f324228335f6p-55},
      {2, 0x1.1ccfc1dc6bf1cp-1, 0x1.b2ce2ae99d52dp-1, -0x1.c15c4803189b7p-55},
      {3, 0x1.1ccfc1dc6bf1cp-1, 0x1.3e58835c388c3p-1, -0x1.6be3a3d15fa04p-58},
      {1, -0x1.65c4cee250614p+0, -0x1.f8558b374d4fdp-1, 0x1.9c0e010b89296p-55},
      {2, -0x1.65c4cee250614p+0, 0x1.611162eff76d2p-3, -0x1.9a1a3d827febcp-57},
      {3, -0x1.65c4cee250614p+0, -0x1.6dadd6ea07cfcp+2, 0x1.26b51558ffb29p-56},
      {1, 0x1.1431d326d0b94p-1, 0x1.06fe298393de4p-1, 0x1.d2d89aae7f18ap-57},
      {2, 0x1.1431d326d0b94p-1, 0x1.b74b229752454p-1, -0x1.ca133bd5f9ef2p-57},
      {3, 0x1.1431d326d0b94p-1, 0x1.32852aead6b3fp-1, -0x1.65739bec3a523p-56},
      {1, 0x1.78e0de7681c6cp+0, 0x1.fd832ecd97eb7p-1, -0x1.551624ff2c56dp-55},
      {2, 0x1.78e0de7681c6cp+0, 0x1.9345e7a2a25ddp-4, -0x1.611e69fe918e0p-63},
      {3, 0x1.78e0de7681c6cp+0, 0x1.4370fbfe3fc1fp+3, 0x1.ed9c30b052e87p-52},
  };
  int evaluated = 0;
  for (const Row& r : rows) {
    BoundedPair v;
    if (!CircleEvaluation(r.selector, r.x, &v)) continue;
    ++evaluated;
    // The two high parts lie within a few units of each other: their
    // difference is exact.
    const double error = std::fabs((v.value.hi - r.hi) + (v.value.lo - r.lo));
    EXPECT_LE(error, v.error) << r.selector << "○" << std::hexfloat << r.x;
  }
  EXPECT_GT(evaluated, 100);
}

// The tables against the 128-bit kernels: each pair within 2^-105 of its
// value, relative to it.
TEST(DoubleMath, TablesAgreeWithTheWideKernels) {
  auto within = [](double hi, double lo, const Wide& truth) {
    const Wide error = WideMagnitude(WideFromDouble(hi) + WideFromDouble(lo) - truth);
    return CompareWide(error, WideScaled(WideMagnitude(truth), -105)) <= 0 ||
           CompareWide(error, WideScaled(wide::kOne, -120)) <= 0;
  };
  for (int j = 0; j < 128; ++j) {
    const Wide angle = WideScaled(WideFromInteger(j) * tables::kLn2, -7);
    EXPECT_TRUE(within(tables::kExpTable[j].hi, tables::kExpTable[j].lo, WideExp(angle))) << j;
  }
  for (int i = 0; i < 128; ++i) {
    const tables::LogEntry& e = tables::kLogTable[i];
    EXPECT_TRUE(within(e.minusLnHi, e.minusLnLo, -WideLn(WideFromDouble(e.inverse)))) << i;
  }
  for (int j = 0; j < 256; ++j) {
    // sin and cos of jπ/512 from the series on [0, π/4].
    const bool low = j <= 128;
    const Wide angle = WideScaled(WideFromInteger(low ? j : 256 - j) * tables::kPi, -9);
    const Wide s = low ? SineSeries(angle) : CosineSeries(angle);
    const Wide c = low ? CosineSeries(angle) : SineSeries(angle);
    const tables::SineCosineEntry& e = tables::kSineCosineTable[j];
    EXPECT_TRUE(within(e.sinHi, e.sinLo, s)) << j;
    EXPECT_TRUE(within(e.cosHi, e.cosLo, c)) << j;
  }
  // The parts of the reduction constants.
  const Wide ln2Over128 = WideScaled(tables::kLn2, -7);
  const Wide parts = WideFromDouble(tables::kLn2Over128First) +
                     WideFromDouble(tables::kLn2Over128Second) +
                     WideFromDouble(tables::kLn2Over128Third);
  EXPECT_LE(CompareWide(WideMagnitude(parts - ln2Over128), WideScaled(ln2Over128, -120)), 0);
  const Wide piOver512 = WideScaled(tables::kPi, -9);
  const Wide piParts =
      WideFromDouble(tables::kPiOver512First) + WideFromDouble(tables::kPiOver512Second) +
      WideFromDouble(tables::kPiOver512Third) + WideFromDouble(tables::kPiOver512Fourth);
  EXPECT_LE(CompareWide(WideMagnitude(piParts - piOver512), WideScaled(piOver512, -120)), 0);
  EXPECT_TRUE(within(tables::kPiHi, tables::kPiLo, tables::kPi));
  // ln 2 in 42 + 53 bits: within 2^-95 of it.
  const Wide ln2Parts = WideFromDouble(tables::kLn2First) + WideFromDouble(tables::kLn2Second);
  EXPECT_LE(CompareWide(WideMagnitude(ln2Parts - tables::kLn2), WideScaled(tables::kLn2, -95)), 0);
}

// The residue decides as the element loop does at every ⎕CT the system
// accepts: moduli whose multiples are exact and inexact, quotients of either
// sign and of every size up to the fast range's end, and quotients a hair
// either side of the tolerance bound around an integer, where the result
// jumps between 0 and nearly the modulus.
TEST(DoubleMath, ResidueDecidesAsTheElementLoop) {
  auto owner = MakeClearWorkspace();
  Workspace& ws = *owner;
  Arguments g(1189);
  const ExtendedValue clearTolerance = ReadExtended(ws, hdr::kComparisonTolerance);
  const double nudges[] = {0, 0x1p-52, -0x1p-52, 0x1p-46, -0x1p-46, 0x1p-30, -0x1p-30};
  auto tolerantlyNear = [&](double a, double ct) {
    const double n = double(int64_t(g.Next() % 2001) - 1000) * (g.Next() % 3 == 0 ? 4099 : 1);
    const double nudge = nudges[g.Next() % std::size(nudges)];
    const double q = n + (g.Next() % 2 ? 1 : -1) * std::max(std::fabs(n), 1.0) * ct * (1 + nudge);
    return a * q;
  };
  struct Shape {
    const char* name;
    std::function<double()> left;
    std::function<double(double a, double ct)> right;
    double mostUndecided;
  } shapes[] = {
      {"3|V", [] { return 3.0; }, [&](double, double) { return g.Uniform(-100, 100); }, 0.01},
      {"1|V", [] { return 1.0; }, [&](double, double) { return g.Spread(-30, 40); }, 0.01},
      {"0.1|V", [] { return 0.1; }, [&](double, double) { return g.Uniform(-1000, 1000); }, 0.2},
      {"¯2.5|V", [] { return -2.5; }, [&](double, double) { return g.Uniform(-50, 50); }, 0.01},
      {"V|W", [&] { return g.Spread(-20, 20); }, [&](double, double) { return g.Spread(-40, 40); },
       1},
      {"tolerance edge", [&] { return g.Spread(-3, 3); }, tolerantlyNear, 1},
      {"next to multiples",
       [&] { return g.Uniform(0.5, 7); },
       [&](double a, double) { return g.Near(a * double(int64_t(g.Next() % 201) - 100)); }, 1},
      {"edges", [&] { return g.Next() % 2 ? 0x1p-960 : -0x1p960; },
       [&](double, double) { return g.Next() % 3 ? g.Spread(-1000, 1000) : 0.0; }, 1},
  };
  for (double ct : {-1.0, 0.0, 1e-6, 0x1p-10, 0.25, 0.9}) {
    // −1 stands for the clear workspace's own ⎕CT, which no double holds.
    WriteExtended(ws, hdr::kComparisonTolerance, ct < 0 ? clearTolerance : X(ct));
    const double tolerance = GetComparisonTolerance(ws);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(shape.name) + " ct " + std::to_string(ct));
      int undecided = 0;
      const int n = 2000;
      for (int i = 0; i < n; ++i) {
        const double a = shape.left();
        const double b = shape.right(a, tolerance);
        double fast = 0;
        if (!NearestResidue(a, b, tolerance, &fast)) {
          ++undecided;
          continue;
        }
        double expected = 0;
        ASSERT_EQ(RaisedCode(ws, [&] { expected = ExtendedToDouble(ws, ResidueOf(ws, X(a), X(b))); }), 0);
        EXPECT_TRUE(SameBits(fast, expected)) << std::hexfloat << a << "|" << b << " = " << fast
                                              << ", element loop " << expected;
      }
      EXPECT_LE(undecided, shape.mostUndecided * n);
    }
  }
  WriteExtended(ws, hdr::kComparisonTolerance, clearTolerance);
  // The block decides as the single values do.
  const double a[] = {3, 3, -2.5, 1, 0.1, 0};
  const double b[] = {7.25, -7.25, 6, 1e15 + 0.5, 0.35, 4};
  double out[6], single = 0;
  uint16_t undecided[6];
  const double tolerance = GetComparisonTolerance(ws);
  const int count = NearestResidueBlock(a, b, out, 6, undecided, tolerance);
  int k = 0;
  for (int i = 0; i < 6; ++i) {
    const bool decided = NearestResidue(a[i], b[i], tolerance, &single);
    if (!decided) {
      ASSERT_LT(k, count);
      EXPECT_EQ(undecided[k++], i);
    } else {
      EXPECT_TRUE(SameBits(out[i], single)) << i;
    }
  }
  EXPECT_EQ(k, count);
  EXPECT_EQ(out[0], 1.25);
  EXPECT_EQ(out[1], 1.75);
  EXPECT_EQ(out[2], -1.5);
}

// The halfway test: hi is certain exactly while the value and its reach stay
// clear of the point halfway to the neighbour on lo's side, which below a
// power of two lies half as far.
TEST(DoubleMath, HalfwayTestAtItsEdges) {
  const double half = 0x1p-53;  // half a unit of 1.5
  struct Row {
    const char* name;
    double hi, lo, reach;
    bool certain;
  } rows[] = {
      {"well inside", 1.5, 0.25 * half, 0x1p-70, true},
      {"at the halfway point", 1.5, half, 0, false},
      {"just inside, no reach", 1.5, half * (1 - 0x1p-40), 0, true},
      {"just inside, reach across", 1.5, half * (1 - 0x1p-40), half * 0x1p-39, false},
      {"below, at the halfway point", 1.5, -half, 0, false},
      {"exact value", 1.5, 0, 0x1p-64, true},
      {"power of two, above", 1.0, 0.75 * half, 0, true},
      {"power of two, below: the units are half as large", 1.0, -0.75 * half, 0, false},
      {"power of two, below, inside", 1.0, -0.4 * half, 0, true},
      {"negative power of two, below in magnitude", -1.0, 0.75 * half, 0, false},
      {"negative power of two, above in magnitude", -1.0, -0.75 * half, 0, true},
  };
  for (const Row& r : rows) EXPECT_EQ(dd::RoundsToHi(r.hi, r.lo, r.reach), r.certain) << r.name;
}

}  // namespace
}  // namespace zelk
