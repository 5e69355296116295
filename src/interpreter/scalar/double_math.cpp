// The mathematical functions on doubles: double-double evaluations with
// proven error bounds, the test that lets each answer only when its double is
// certain, and the blocks that run them over many arguments at once.
//
// Each evaluation is written without branches (a condition becomes a choice
// of value), so that the blocks' loops can run several arguments side by
// side in vector registers; an argument outside an evaluation's range gets a
// meaningless value and is marked undecided.  The bounds are derived step by
// step in the comments and rounded up generously; the tests measure every
// evaluation against the 128-bit kernels and find the errors well inside
// them.
#include "interpreter/scalar/double_math.h"

#include <cmath>
#include <cstring>

#include "interpreter/engine/extended.h"
#include "interpreter/scalar/math_tables.h"

namespace zelk {

namespace {

using dd::BitsOf;
using dd::FromBits;
using dd::Pair;

constexpr uint64_t kFractionMask = (uint64_t(1) << 52) - 1;
constexpr double kLargestDouble = 0x1.fffffffffffffp1023;

// Adding then subtracting 1.5 × 2^52 rounds a double below 2^51 in magnitude
// to the nearest integer k, and leaves 2^51 + k in the sum's low 52 bits.
constexpr double kShifter = 0x1.8p52;

ZELK_ALWAYS_INLINE int64_t ShiftedInteger(double shifted) {
  return int64_t(BitsOf(shifted) & kFractionMask) - (int64_t(1) << 51);
}

// a when `first`, else b, by masks: both are computed whatever the choice,
// so the compiler keeps no branch (and never moves a division behind one).
ZELK_ALWAYS_INLINE double Choose(bool first, double a, double b) {
  const uint64_t mask = uint64_t(0) - uint64_t(first);
  return FromBits((BitsOf(a) & mask) | (BitsOf(b) & ~mask));
}
ZELK_ALWAYS_INLINE Pair Chosen(bool first, const Pair& a, const Pair& b) {
  return {Choose(first, a.hi, b.hi), Choose(first, a.lo, b.lo)};
}
// p × (−1 when `negate`), exactly.
ZELK_ALWAYS_INLINE Pair SignedBy(bool negate, const Pair& p) {
  const double sign = negate ? -1.0 : 1.0;
  return {p.hi * sign, p.lo * sign};
}

// Whether hi + lo, within `error` of the true value, proves the nearest
// double: no halfway point within the error plus the extended kernels' reach.
ZELK_ALWAYS_INLINE bool Certain(const Pair& value, double error) {
  const double reach = (error + kExtendedReach * std::fabs(value.hi)) * (1 + 0x1p-40);
  return dd::RoundsToHi(value.hi, value.lo, reach);
}

// --- exponential ---------------------------------------------------------------------

// Bound on the exponential's error relative to its value: 2^-67.8 by the
// steps below.
constexpr double kExpError = 0x1p-66;
constexpr double kExpLimit = 707.0;

struct ExpParts {
  Pair value;          // in [0.99, 2)
  uint64_t scaleBits;  // the bits of the power of two it is to be scaled by
  bool inRange;
};

// e^(xHi + xLo) as value × 2^scale, for |xHi| ≤ 707 and |xLo| ≤ 2^-40.
//
// x = k ln2/128 + r: k the nearest integer to x × 128/ln2 (|k| < 2^17), so
// k times the 35-bit first part of ln2/128 is exact and so is x minus it
// (the two lie within a factor 2, or k is 0); the second part's product is
// exact as a pair, the third's error is below 2^-131.  So r = rHi + rLo
// within 2^-105, |r| ≤ 0.0027077, |rLo| ≤ 2^-40.
//
// e^r = 1 + rHi + q + rLo (1 + rHi + q) with q = r²/2 + … + r⁶/720 at rHi
// (the rest of the series is below 2^-72, and rLo² below 2^-81): q ≤ 2^-18.06,
// computed with a relative error below 3.2 × 2^-53, so within 2^-69.3; the
// sum s of the terms after 1 + rHi is rounded twice more (2^-71 each).
//
// e^x = 2^(k/128) × e^r with 2^(j/128) = T (a pair, within 2^-106): the
// leading T·rHi is an exact pair; the remaining terms are summed smallest
// first, so that only the last two operations (T·s and its sum, each within
// 2^-71 of T) meet magnitudes above 2^-50.  In all, within 2^-67.8 × T of
// e^r × T, and the value is at least 0.99 T.
template <bool kFused>
ZELK_ALWAYS_INLINE ExpParts ExpOf(double xHi, double xLo) {
  const double shifted = xHi * tables::kInverseLn2Times128 + kShifter;
  const double kd = shifted - kShifter;
  const int64_t k = ShiftedInteger(shifted);
  const double a = xHi - kd * tables::kLn2Over128First;
  const Pair b = dd::TwoProduct<kFused>(kd, tables::kLn2Over128Second);
  const Pair r0 = dd::TwoSum(a, -b.hi);
  const double rh = r0.hi;
  const double rl = ((r0.lo - b.lo) - kd * tables::kLn2Over128Third) + xLo;
  constexpr double kSixth = 1.0 / 6, kTwentyFourth = 1.0 / 24, kOneTwentieth = 1.0 / 120,
                   kSevenTwentieth = 1.0 / 720;
  const double q =
      (rh * rh) * (0.5 + rh * (kSixth + rh * (kTwentyFourth +
                                              rh * (kOneTwentieth + rh * kSevenTwentieth))));
  // e^(rHi + rLo) = e^rHi (1 + rLo + …): rLo's share is rLo (1 + rHi + q).
  const double s = rl + (q + rl * (rh + q));
  const tables::DoublePair& t = tables::kExpTable[k & 127];
  const Pair p = dd::TwoProduct<kFused>(t.hi, rh);
  const Pair h = dd::FastTwoSum(t.hi, p.hi);
  const double rest = (((p.lo + t.lo * rh) + t.lo) + h.lo) + t.hi * s;
  return {dd::FastTwoSum(h.hi, rest), uint64_t((k >> 7) + 1023) << 52,
          std::fabs(xHi) <= kExpLimit};
}

template <bool kFused>
ZELK_ALWAYS_INLINE bool ExpElement(double x, double& out) {
  const ExpParts e = ExpOf<kFused>(x, 0.0);
  out = e.value.hi * FromBits(e.scaleBits);  // exact: the result is a normal double
  return e.inRange & Certain(e.value, kExpError * std::fabs(e.value.hi));
}

// --- logarithm -----------------------------------------------------------------------

// (The parts are plain doubles rather than pairs: copies of nested
// aggregates keep the compiler from running the loops side by side.)
struct LnParts {
  double hi, lo;
  double error;
  bool inRange;  // x is a normal positive double
};

// x = z × 2^e with z in [0.75, 1.5); the table's c for z's bin makes
// r = z × c − 1 exact as a pair (z × c is an exact pair and its high part lies
// within 2^-7 of 1), |r| < 2^-7, and r = z − 1 itself in the two bins beside 1
// (c = 1, −ln c = 0), so that a logarithm near 0 is computed from r alone.
//
// ln x = e ln2 − ln c + ln(1 + r), ln(1 + r) = r − r²/2 + r³ P(r) with P the
// series to r^10 (the rest is below 2^-57 of the tail r³P): r − r²/2 is an
// exact pair from the exact square; the tail is within 2^-50.8 of itself;
// rLo's share is rLo − rHi·rLo + rHi²·rLo (the rest below 2^-58 of the tail).
// The low parts (the tail, the low halves, e times ln 2's second part) are
// summed in six roundings, each within 2^-53 of a partial sum of at most the
// tail plus 2^-49 of the result: within 2^-49.4 of the tail and 2^-92 of the
// result, the table and the two parts of ln 2 (within 2^-97 of it, times
// |e| ≤ 1075, against a result of at least 0.28 |e|) adding 2^-93 of it.  The result is
// at least 0.28|e| for e ≠ 0, at least 2^-8 for c ≠ 1, and about r with a
// tail of r²/3 of it in the bins beside 1: the bound is 2^-65 of the result
// at worst (r near 2^-7 beside 1), mostly below 2^-70.
template <bool kFused>
ZELK_ALWAYS_INLINE LnParts LnOf(double x) {
  const uint64_t ix = BitsOf(x);
  const uint64_t fraction = ix & kFractionMask;
  const uint64_t bin = fraction >> 45;
  const uint64_t upper = bin >> 6;  // bins 64 to 127: z = m ÷ 2 in [0.75, 1)
  const double z = FromBits(fraction | (0x3FF - upper) << 52);
  // The exponent e as a double, through the shifter's bits (the loops'
  // vector registers have no conversion from 64-bit integers).
  const double e =
      (FromBits(BitsOf(kShifter) + ((ix >> 52) & 0x7FF) + upper) - kShifter) - 1023.0;
  const tables::LogEntry& entry = tables::kLogTable[bin];
  const Pair p = dd::TwoProduct<kFused>(z, entry.inverse);
  const Pair r = dd::FastTwoSum(p.hi - 1.0, p.lo);
  const double rh = r.hi, rl = r.lo;
  const Pair square = dd::TwoProduct<kFused>(rh, rh);
  const Pair u = dd::FastTwoSum(rh, -0.5 * square.hi);
  constexpr double kThird = 1.0 / 3, kFifth = 0.2, kSixth = 1.0 / 6, kSeventh = 1.0 / 7,
                   kNinth = 1.0 / 9;
  const double series = -0.125 + rh * (kNinth - rh * 0.1);
  const double tail =
      (square.hi * rh) *
      (kThird + rh * (-0.25 + rh * (kFifth + rh * (-kSixth + rh * (kSeventh + rh * series)))));
  const Pair a = dd::TwoSum(e * tables::kLn2First, entry.minusLnHi);
  const Pair b = dd::TwoSum(a.hi, u.hi);
  const double small = ((((rh * rh) * rl - rh * rl) + rl) - 0.5 * square.lo) + u.lo;
  const double low =
      ((((small + entry.minusLnLo) + a.lo) + b.lo) + e * tables::kLn2Second) + tail;
  const Pair value = dd::TwoSum(b.hi, low);
  return {value.hi, value.lo, 0x1p-49 * std::fabs(tail) + 0x1p-90 * std::fabs(value.hi),
          bool((x >= 0x1p-1022) & (x <= kLargestDouble))};
}

template <bool kFused>
ZELK_ALWAYS_INLINE bool LnElement(double x, double& out) {
  const LnParts l = LnOf<kFused>(x);
  const bool one = x == 1.0;  // ln 1 is exactly 0
  out = one ? 0.0 : l.hi;
  return one | (l.inRange & Certain(Pair{l.hi, l.lo}, l.error));
}

// base⍟x = ln x ÷ ln base, given ln base.  Both logarithms are at least
// 2^-53 in magnitude (neither argument being 1): the quotient lies well inside
// the normal doubles, and its error is that of each logarithm relative to it
// plus the quotient's own 2^-103.
template <bool kFused>
ZELK_ALWAYS_INLINE bool LogToElement(const LnParts& lb, double base, double x, double& out) {
  const LnParts lx = LnOf<kFused>(x);
  const Pair q = dd::Quotient<kFused>(Pair{lx.hi, lx.lo}, Pair{lb.hi, lb.lo});
  const double error =
      (lx.error + std::fabs(q.hi) * lb.error) / std::fabs(lb.hi) + 0x1p-100 * std::fabs(q.hi);
  const bool one = x == 1.0;  // 0 for every base but 1
  out = one ? 0.0 : q.hi;
  const bool valid = lb.inRange & (base != 1.0);
  return valid & (one | (lx.inRange & Certain(q, error)));
}

template <bool kFused>
ZELK_ALWAYS_INLINE bool LogBaseElement(double base, double x, double& out) {
  return LogToElement<kFused>(LnOf<kFused>(base), base, x, out);
}

// --- π times --------------------------------------------------------------------------

// π = hi + lo within 2^-107; the pair's product is exact, lo × x is within
// 2^-106 of the value.
template <bool kFused>
ZELK_ALWAYS_INLINE bool PiTimesElement(double x, double& out) {
  const Pair p = dd::TwoProduct<kFused>(tables::kPiHi, x);
  const Pair product = dd::FastTwoSum(p.hi, p.lo + tables::kPiLo * x);
  const bool zero = x == 0;
  out = zero ? 0.0 : product.hi;
  return zero | (dd::WithinSafeRange(std::fabs(x) * 4) &
                 Certain(product, 0x1p-103 * std::fabs(product.hi)));
}

// --- sine, cosine, tangent --------------------------------------------------------------

// Bounds relative to the value: 2^-67.7 for the sine and cosine of the
// reduced angle by the steps below; their sum and the quotient's rounding
// for the tangent.
constexpr double kSineCosineError = 0x1p-66;
constexpr double kTangentError = 0x1p-65;
constexpr double kLargestTrigonometric = 0x1p20;
constexpr double kSmallestTrigonometric = 0x1p-500;
// Below this, with j = 0 and k ≠ 0, the result is so small that the
// reduction's own error counts: the extended kernel answers.
constexpr double kSmallestReduced = 0x1p-38;

struct CircleParts {
  double hi, lo;
  double error;
  bool valid;  // the selector is 1, 2 or 3 and x within the range
};

// |x| = k π/512 + r with k the nearest integer to |x| × 512/π (|k| < 2^28, so
// that k times each of the three 25-bit parts of π/512 is exact, and |x|
// minus the first is exact), |r| ≤ π/1024 (1 + 2^-30), and r = rHi + rLo
// within 2^-109.  k = 256(4i + q) + j: |x| = q π/2 + θ with θ = jπ/512 + r.
//
// sin θ = S cos r + C sin r and cos θ = C cos r − S sin r with S, C the
// table's pair for jπ/512 (within 2^-106), cos r = 1 + cr, sin r = r + sr,
// cr = −r²/2 − rHi·rLo + r⁴/24 − r⁶/720 within 2^-69.7 (|cr| ≤ 2^-17.7),
// sr = −r³/6 + … within 2^-79 (the series beyond is below 2^-84).  The
// leading S + C·rHi (C − S·rHi) is an exact pair; of the other terms only
// S·cr (C·cr) reaches 2^-17.7 of S (C), and it is added last: within
// 2^-68.7 × S, while sin θ ≥ S/2 (and cos θ ≥ C/2, θ being at least π/1024
// away from 0 or π/2 where that matters).  For j = 0 sin θ is sin r itself,
// within 2^-79 of it.
template <bool kFused>
ZELK_ALWAYS_INLINE CircleParts CircleOfDouble(int32_t selector, double x) {
  const double magnitude = std::fabs(x);
  const double shifted = magnitude * tables::kInversePiTimes512 + kShifter;
  const double kd = shifted - kShifter;
  const int64_t k = ShiftedInteger(shifted);
  const double a1 = magnitude - kd * tables::kPiOver512First;
  const Pair s1 = dd::TwoSum(a1, -kd * tables::kPiOver512Second);
  const Pair s2 = dd::TwoSum(s1.hi, -kd * tables::kPiOver512Third);
  const Pair r = dd::TwoSum(s2.hi, (s1.lo + s2.lo) - kd * tables::kPiOver512Fourth);
  const int64_t j = k & 255;
  const int64_t quadrant = (k >> 8) & 3;
  const double rh = r.hi, rl = r.lo;
  const double r2 = rh * rh;
  const double cr = (-0.5 * r2 - rh * rl) + (r2 * r2) * (1.0 / 24 - r2 * (1.0 / 720));
  const double sr = (rh * r2) * (-1.0 / 6 + r2 * (1.0 / 120 - r2 * (1.0 / 5040)));
  const tables::SineCosineEntry& t = tables::kSineCosineTable[j];
  const Pair ps = dd::TwoProduct<kFused>(t.cosHi, rh);
  const Pair hs = dd::TwoSum(t.sinHi, ps.hi);
  const double restS =
      ((((ps.lo + t.cosLo * rh) + t.sinLo) + hs.lo) + t.cosHi * (rl + sr)) + t.sinHi * cr;
  const Pair sine = dd::FastTwoSum(hs.hi, restS);
  const Pair pc = dd::TwoProduct<kFused>(t.sinHi, rh);
  const Pair hc = dd::TwoSum(t.cosHi, -pc.hi);
  const double restC =
      ((((t.cosLo - pc.lo) - t.sinLo * rh) + hc.lo) - t.sinHi * (rl + sr)) + t.cosHi * cr;
  const Pair cosine = dd::FastTwoSum(hc.hi, restC);
  // sin|x| = sin θ, cos θ, −sin θ, −cos θ by quadrant; cos|x| one quadrant on.
  const bool odd = (quadrant & 1) != 0;
  const Pair sinX = SignedBy((quadrant & 2) != 0, Chosen(odd, cosine, sine));
  const Pair cosX = SignedBy(((quadrant + 1) & 2) != 0, Chosen(odd, sine, cosine));
  const Pair tangent = dd::Quotient<kFused>(sinX, cosX);
  const bool negative = x < 0;
  const bool isCosine = selector == 2;
  const bool isTangent = selector == 3;
  const Pair odds = SignedBy(negative, Chosen(isTangent, tangent, sinX));
  const Pair value = Chosen(isCosine, cosX, odds);
  const double bound = Choose(isTangent, kTangentError, kSineCosineError);
  const bool tiny = (j == 0) & (k != 0) & (std::fabs(rh) < kSmallestReduced);
  const bool valid = (selector >= 1) & (selector <= 3) & (magnitude <= kLargestTrigonometric) &
                     (magnitude >= kSmallestTrigonometric) & !tiny;
  return {value.hi, value.lo, bound * std::fabs(value.hi), valid};
}

template <bool kFused>
ZELK_ALWAYS_INLINE bool CircleElement(int32_t selector, double x, double& out) {
  const CircleParts c = CircleOfDouble<kFused>(selector, x);
  // sin 0 and tan 0 are 0, cos 0 is 1.
  const bool zero = (x == 0) & (selector >= 1) & (selector <= 3);
  out = Choose(zero, Choose(selector == 2, 1.0, 0.0), c.hi);
  return zero | (c.valid & Certain(Pair{c.hi, c.lo}, c.error));
}

// --- factorial ---------------------------------------------------------------------------

// ½ ln 2π as a pair (within 2^-107), and Stirling's coefficients
// B_2k ÷ (2k (2k − 1)): the first, 1/12, as a pair, the next nine as doubles.
constexpr double kHalfLnTwoPiHi = 0x1.d67f1c864beb5p-1, kHalfLnTwoPiLo = -0x1.65b5a1b7ff5dfp-55;
constexpr double kTwelfthHi = 0x1.5555555555555p-4, kTwelfthLo = 0x1.5555555555555p-58;
constexpr double kStirlingTail[] = {-0x1.6c16c16c16c17p-9, 0x1.a01a01a01a01ap-11,
                                    -0x1.3813813813814p-11, 0x1.b951e2b18ff23p-11,
                                    -0x1.f6ab0d9993c7dp-10, 0x1.a41a41a41a41ap-8,
                                    -0x1.e4286cb0f5398p-6,  0x1.6fe96381e0680p-3,
                                    -0x1.6476701181f3ap+0};
// The series is summed at w ≥ 20; !x is evaluated here for −1 < x ≤ 150.
constexpr double kSeriesFrom = 20;
constexpr double kLargestFastFactorial = 150;

// The sum of two pairs, within 2^-104 (|a| + |b|) of it.
ZELK_ALWAYS_INLINE Pair PairSum(const Pair& a, const Pair& b) {
  const Pair s = dd::TwoSum(a.hi, b.hi);
  return dd::TwoSum(s.hi, s.lo + (a.lo + b.lo));
}

// Γ(x + 1) = Γ(w) ÷ (x + 1)(x + 2)…(x + m) with w = x + 1 + m the first at
// or past 20: each factor x + j an exact pair, their product within 2^-100
// per factor.  ln Γ(w) = (w − ½) ln w − w + ½ ln 2π + Σ c_k ÷ w^(2k−1), the
// series to k = 10 (the first term left out is below 2^-87 at w = 20):
// ln w from the logarithm's evaluation of w's high part plus w.lo ÷ w.hi
// (within 2^-107 of the rest), times w − ½ (an exact pair) within the
// logarithm's bound times w plus 2^-100 of the product; the first term of
// the series as a pair, the other nine (below 2^-21.5) in doubles within
// 2^-70; the three pair sums within 2^-98 of the larger magnitudes.  An
// error Δ in ln Γ(w) is one of Δ (1 + 2^-20) in e^(ln Γ) relative to it; the
// exponential adds its own 2^-66, the quotient by the product 2^-94 with the
// product's.  The result lies between 0.88 and 2^873: always a normal double.
template <bool kFused>
ZELK_ALWAYS_INLINE bool FactorialElement(double x, double& out) {
  if (!(x > -1.0) || !(x <= kLargestFastFactorial)) return false;
  const int m = x >= kSeriesFrom - 1 ? 0 : int(std::ceil(kSeriesFrom - 1 - x));
  Pair product{1.0, 0.0};
  for (int j = 1; j <= m; ++j) product = dd::Product<kFused>(product, dd::TwoSum(x, double(j)));
  const Pair w = dd::TwoSum(x, double(m + 1));
  const LnParts l = LnOf<kFused>(w.hi);
  const Pair lnW = dd::TwoSum(l.hi, l.lo + w.lo / w.hi);
  const Pair half = dd::FastTwoSum(w.hi - 0.5, w.lo);  // w.hi − ½ is exact
  const Pair main = dd::Product<kFused>(half, lnW);
  const Pair inverse = dd::Quotient<kFused>(Pair{1.0, 0.0}, w);
  const Pair first = dd::Product<kFused>(inverse, Pair{kTwelfthHi, kTwelfthLo});
  const double i = inverse.hi, t = i * i;
  double tail = kStirlingTail[8];
  for (int k = 7; k >= 0; --k) tail = kStirlingTail[k] + t * tail;
  const Pair series = dd::TwoSum(first.hi, first.lo + (i * t) * tail);
  const Pair y = PairSum(PairSum(PairSum(main, Pair{-w.hi, -w.lo}),
                                 Pair{kHalfLnTwoPiHi, kHalfLnTwoPiLo}),
                         series);
  const ExpParts e = ExpOf<kFused>(y.hi, y.lo);
  const Pair g = dd::Quotient<kFused>(e.value, product);
  out = g.hi * FromBits(e.scaleBits);
  const double yError = std::fabs(half.hi) * (l.error + 0x1p-104 * std::fabs(lnW.hi)) +
                        0x1p-98 * (std::fabs(main.hi) + std::fabs(w.hi)) + 0x1p-67;
  const double error = (kExpError + yError * (1 + 0x1p-20) + 0x1p-94) * std::fabs(g.hi);
  return Certain(g, error);
}

// --- powers ------------------------------------------------------------------------------

// Whether the exponent may be an integer within the extended power's
// integral tolerance (about 2^-44 relative; magnitudes below 2^-46 read as 0):
// such exponents, and one half, go to the scalar path, which asks the exact
// rule.
ZELK_ALWAYS_INLINE bool MaybeIntegral(double exponent) {
  const double magnitude = std::fabs(exponent);
  const double nearest = (magnitude + kShifter) - kShifter;
  return (magnitude < 0x1p-40) |
         ((magnitude < 0x1p31) & (std::fabs(magnitude - nearest) <= magnitude * 0x1p-40));
}

// base^exponent = e^y with y = exponent × ln base as a pair, given ln base,
// for a positive normal base other than 1 and an exponent that is no integer
// and not one half; an error of Δ in y is one of about Δ in e^y relative to
// it.
template <bool kFused>
ZELK_ALWAYS_INLINE bool PowerFromLn(const LnParts& l, double base, double exponent,
                                    double& out) {
  const double y = exponent * l.hi;
  const Pair p = dd::TwoProduct<kFused>(exponent, l.hi);
  const double yLo = p.lo + exponent * l.lo;
  const double yError = std::fabs(exponent) * l.error + std::fabs(y) * 0x1p-100;
  const ExpParts e = ExpOf<kFused>(p.hi, yLo);
  out = e.value.hi * FromBits(e.scaleBits);
  const double error =
      kExpError * std::fabs(e.value.hi) + std::fabs(e.value.hi) * yError * (1 + 0x1p-20);
  const bool valid = l.inRange & (base != 1.0) & !MaybeIntegral(exponent) & (exponent != 0.5) &
                     (std::fabs(y) <= kExpLimit) & (std::fabs(y) >= 0x1p-900);
  return valid & Certain(e.value, error);
}

template <bool kFused>
ZELK_ALWAYS_INLINE bool PowerElement(double base, double exponent, double& out) {
  return PowerFromLn<kFused>(LnOf<kFused>(base), base, exponent, out);
}

// √x: the hardware root s is the correctly rounded one; x − s² is exact
// enough (x − p is exact, p being within a factor 2 of x), and √x − s is
// residual ÷ 2s within 2^-52 of itself, at most half a unit of s.  s is the
// extended root's nearest double too unless √x lies within the reach of the
// halfway point on its side: that test is |residual| < 2s (half − reach),
// without a division.
template <bool kFused>
ZELK_ALWAYS_INLINE bool SquareRootElement(double x, double& out) {
  // (Of |x|: the compiler then needs no library call to set errno; negative
  // arguments are refused below.)
  const double s = std::sqrt(std::fabs(x));
  const Pair p = dd::TwoProduct<kFused>(s, s);
  const double residual = (x - p.hi) - p.lo;
  const double reach = (0x1p-100 + kExtendedReach) * s * (1 + 0x1p-40);
  const double room = (dd::HalfUnitToward(s, residual) - reach) * (1 - 0x1p-50);
  out = s;
  return (x >= 0x1p-900) & (x <= 0x1p900) & (std::fabs(residual) < 2 * s * room);
}

// Integral exponents are raised in pairs by squaring up to this; beyond it
// (or where a square leaves the pairs' range) the extended kernel answers.
constexpr uint32_t kLargestFastExponent = uint32_t(1) << 24;
// Each product of two pairs is within 2^-100 of exact, relative to it.
constexpr double kProductError = 0x1p-100;

// base^n by squaring, and its reciprocal for a negative exponent.  Squaring
// doubles the relative error so far, so after all the steps it is below
// (2n + 64) × 2^-100 (n < 2^24 keeps it below 2^-74).
bool IntegralPower(double base, uint32_t n, bool reciprocal, double* out) {
  if (n == 0) {
    *out = 1.0;
    return true;
  }
  if (n > kLargestFastExponent) return false;
  const double error = (2.0 * n + 64) * kProductError;
  Pair result{1.0, 0.0};
  Pair b{base, 0.0};
  while (true) {
    if (n & 1) {
      result = dd::Product<false>(result, b);
      if (!dd::WithinSafeRange(std::fabs(result.hi))) return false;
    }
    n >>= 1;
    if (n == 0) break;
    b = dd::Product<false>(b, b);
    if (!dd::WithinSafeRange(std::fabs(b.hi))) return false;
  }
  if (reciprocal) result = dd::Quotient<false>(Pair{1.0, 0.0}, result);
  if (!Certain(result, (error + 0x1p-100) * std::fabs(result.hi))) return false;
  *out = result.hi;
  return true;
}

// Whether the extended power reads the exponent as an integer (within its
// integral tolerance), and that integer's magnitude.
bool IntegralExponent(double exponent, uint32_t* n) {
  if (!MaybeIntegral(exponent)) return false;
  int32_t value = 0;
  if (ExtendedToInteger(DoubleToExtendedValue(std::fabs(exponent)), &value) != ext::kDone)
    return false;
  *n = uint32_t(value);
  return true;
}

// --- residue -----------------------------------------------------------------------------

// b − a × ⌊b ÷ a⌋ as the element loop has it: the extended quotient q = b ÷ a
// (within 2^-62 of b ÷ a, relative to it), its exact floor n, the tolerant
// floor and ceiling of q, and the residue 0 when either moved q to the
// integer on the other side (or q is an integer), else b − a × n exactly,
// rounded once.
//
// Here n is the floor of the double quotient, and r = b − a × n exactly as
// a pair: a × n as the exact pair p, b − p.hi as an exact pair t, and when p.lo
// is not 0 (then b and p.hi lie within a factor 2 of each other, so t is a
// single double) r = t.hi − p.lo.  The position of q between n and n + 1 is
// r ÷ a and 1 − r ÷ a, each within 2^-51 of itself; the extended quotient
// lies within 2^-62 |q| of the true one and the extended tolerance tests
// (the distance to n + 1 against ⎕CT × |n + 1|, the distance to n against
// ⎕CT × |n|, each below 0.1) truncate within 2^-61 (|q| + 1): doubles settle
// them when the distance lies clearly on one side, by 2^-45 of the bound and
// 2^-56 (|q| + 2), and otherwise leave the argument undecided, as they do
// zero arguments, magnitudes outside the safe range and quotients of 2^50
// and beyond.
ZELK_ALWAYS_INLINE bool ResidueElement(double a, double b, double tolerance, double& out) {
  if (!(dd::WithinSafeRange(std::fabs(a)) & dd::WithinSafeRange(std::fabs(b)))) return false;
  const double q = b / a;
  if (!(std::fabs(q) < 0x1p50)) return false;
  const double n = std::floor(q);
  Pair r{b, 0.0};
  Pair p{0.0, 0.0};
  if (n != 0) {
    p = dd::TwoProduct<false>(a, n);
    const Pair t = dd::TwoSum(b, -p.hi);
    if (p.lo == 0) {
      r = t;
    } else {
      if (t.lo != 0) return false;
      r = dd::TwoSum(t.hi, -p.lo);
    }
  }
  if (r.hi == 0) {  // b is a × n exactly: q is an integer
    out = 0.0;
    return true;
  }
  const double magnitude = std::fabs(q);
  const double slack = 0x1p-56 * (magnitude + 2);
  const double below = r.hi / a;        // q − n
  const double above = (a - r.hi) / a;  // n + 1 − q
  if (!(below > slack) || !(above > slack)) return false;
  constexpr double kNear = 0.1;
  constexpr double kOver = 1 + 0x1p-45, kUnder = 1 - 0x1p-45;
  // |q| ≤ ⎕CT: the tolerant floor and ceiling are both 0, and the residue 0.
  if (magnitude * kOver < tolerance * kUnder) {
    out = 0.0;
    return true;
  }
  if (!(magnitude * kUnder > tolerance * kOver)) return false;
  const double up = tolerance * std::fabs(n + 1);  // the tolerant floor's reach
  const double down = tolerance * std::fabs(n);    // the tolerant ceiling's reach
  const bool movesUp = above < up * kUnder - slack && above < kNear * kUnder - slack;
  const bool movesDown = below < down * kUnder - slack && below < kNear * kUnder - slack;
  if (movesUp || movesDown) {
    out = 0.0;
    return true;
  }
  const bool staysUp = above > up * kOver + slack || above > kNear * kOver + slack;
  const bool staysDown = below > down * kOver + slack || below > kNear * kOver + slack;
  if (!(staysUp && staysDown)) return false;
  // The residue b − a × n itself, rounded once: fmod's remainder (with b's
  // sign) is exact, and where its sign is not a's, adding a rounds it once.
  // A sum that rounds to a itself is 0, as the element loop has it (the
  // residue never equals the modulus).
  const double m = std::fmod(b, a);
  out = m == 0 ? 0.0 : (m < 0) != (a < 0) ? m + a : m;
  if (out == a) out = 0.0;
  return true;
}

// --- blocks ---------------------------------------------------------------------------

// Writes the positions whose flag is clear, in order; answers their count.
// Mostly there are none, which one pass over the flags tells.
ZELK_ALWAYS_INLINE int Undecided(const uint8_t* decided, int n, uint16_t* undecided) {
  uint8_t all = 1;
  for (int i = 0; i < n; ++i) all &= decided[i];
  if (all) return 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    undecided[count] = uint16_t(i);
    count += decided[i] ^ 1;
  }
  return count;
}

// A function of one argument, each element decided alone (* ⍟ ○).
template <bool (*Element)(double, double&)>
ZELK_ALWAYS_INLINE int OneArgumentBlockOf(const double* __restrict x, double* __restrict out,
                                          int n, uint16_t* undecided) {
  uint8_t decided[kMathBlock];
  for (int i = 0; i < n; ++i) decided[i] = Element(x[i], out[i]);
  return Undecided(decided, n, undecided);
}

ZELK_ALWAYS_INLINE bool AllEqual(const double* v, int n) {
  bool equal = true;
  for (int i = 1; i < n; ++i) equal &= v[i] == v[0];
  return equal;
}

// A single base (the common case) takes its logarithm once; the values are
// those of the logarithm taken element by element.
template <bool kFused>
ZELK_ALWAYS_INLINE int LogBaseBlockOf(const double* __restrict base, const double* __restrict x,
                                      double* __restrict out, int n, uint16_t* undecided) {
  uint8_t decided[kMathBlock];
  if (AllEqual(base, n)) {
    const double b = base[0];
    const LnParts lb = LnOf<kFused>(b);
    for (int i = 0; i < n; ++i) decided[i] = LogToElement<kFused>(lb, b, x[i], out[i]);
  } else {
    for (int i = 0; i < n; ++i) decided[i] = LogBaseElement<kFused>(base[i], x[i], out[i]);
  }
  return Undecided(decided, n, undecided);
}

// base^n for every base of the block and one integral exponent n (of
// magnitude at most kLargestFastExponent), by the squarings IntegralPower
// runs, each step over the whole block.
template <bool kFused>
ZELK_ALWAYS_INLINE void IntegralPowersOf(const double* __restrict base, uint32_t n,
                                         bool reciprocal, double* __restrict out, int count,
                                         uint8_t* __restrict decided) {
  Pair result[kMathBlock], square[kMathBlock];
  for (int i = 0; i < count; ++i) {
    result[i] = Pair{1.0, 0.0};
    square[i] = Pair{base[i], 0.0};
    decided[i] = dd::WithinSafeRange(std::fabs(base[i]));
  }
  const double error = (2.0 * n + 64) * kProductError + 0x1p-100;
  for (uint32_t m = n; m != 0; m >>= 1) {
    if (m & 1) {
      for (int i = 0; i < count; ++i) {
        result[i] = dd::Product<kFused>(result[i], square[i]);
        decided[i] &= dd::WithinSafeRange(std::fabs(result[i].hi));
      }
    }
    if (m > 1) {
      for (int i = 0; i < count; ++i) {
        square[i] = dd::Product<kFused>(square[i], square[i]);
        decided[i] &= dd::WithinSafeRange(std::fabs(square[i].hi));
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    const Pair r = reciprocal ? dd::Quotient<kFused>(Pair{1.0, 0.0}, result[i]) : result[i];
    out[i] = r.hi;
    decided[i] &= Certain(r, error * std::fabs(r.hi));
  }
}

// A single exponent that is one half is the square root, one that is
// integral (within the tolerance) the integral power; a single base takes its
// logarithm once.
template <bool kFused>
ZELK_ALWAYS_INLINE int PowerBlockOf(const double* __restrict base,
                                    const double* __restrict exponent, double* __restrict out,
                                    int n, uint16_t* undecided) {
  uint8_t decided[kMathBlock];
  uint32_t integral = 0;
  if (AllEqual(exponent, n) && exponent[0] == 0.5) {
    for (int i = 0; i < n; ++i) decided[i] = SquareRootElement<kFused>(base[i], out[i]);
  } else if (AllEqual(exponent, n) && IntegralExponent(exponent[0], &integral)) {
    if (integral == 0 || integral > kLargestFastExponent) {
      for (int i = 0; i < n; ++i) decided[i] = 0;  // the scalar path or the extended kernel
    } else {
      IntegralPowersOf<kFused>(base, integral, exponent[0] < 0, out, n, decided);
    }
  } else if (AllEqual(base, n)) {
    const double b = base[0];
    const LnParts l = LnOf<kFused>(b);
    for (int i = 0; i < n; ++i) decided[i] = PowerFromLn<kFused>(l, b, exponent[i], out[i]);
  } else {
    for (int i = 0; i < n; ++i) decided[i] = PowerElement<kFused>(base[i], exponent[i], out[i]);
  }
  return Undecided(decided, n, undecided);
}

template <bool kFused>
ZELK_ALWAYS_INLINE int CircleBlockOf(const int32_t* __restrict selector,
                                     const double* __restrict x, double* __restrict out, int n,
                                     uint16_t* undecided) {
  uint8_t decided[kMathBlock];
  for (int i = 0; i < n; ++i) decided[i] = CircleElement<kFused>(selector[i], x[i], out[i]);
  return Undecided(decided, n, undecided);
}

template <bool kFused>
ZELK_ALWAYS_INLINE int FactorialBlockOf(const double* __restrict x, double* __restrict out, int n,
                                        uint16_t* undecided) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    undecided[count] = uint16_t(i);
    count += !FactorialElement<kFused>(x[i], out[i]);
  }
  return count;
}

// Element by element: the steps depend on the arguments.
ZELK_ALWAYS_INLINE int ResidueBlockOf(const double* __restrict a, const double* __restrict b,
                                      double* __restrict out, int n, uint16_t* undecided,
                                      double tolerance) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    undecided[count] = uint16_t(i);
    count += !ResidueElement(a[i], b[i], tolerance, out[i]);
  }
  return count;
}

// The blocks at every instruction-set level; from x86-64-v3 on, the exact
// products take the fused multiply-add.
template <CpuLevel kLevel>
constexpr bool kFusedAt = ZELK_CPU_LEVELS && kLevel != CpuLevel::kBaseline;

// The kernel (cpu_levels.h) of a block written once for each way of taking
// the exact products: `Block` without the fused multiply-add, `FusedBlock`
// with it.
template <auto Block, auto FusedBlock>
struct BlockKernel {
  template <CpuLevel L, typename... Args>
  ZELK_ALWAYS_INLINE static int Run(Args... args) {
    if constexpr (kFusedAt<L>) return FusedBlock(args...);
    else return Block(args...);
  }
};

using ExpBlockKernel =
    BlockKernel<OneArgumentBlockOf<ExpElement<false>>, OneArgumentBlockOf<ExpElement<true>>>;
using LnBlockKernel =
    BlockKernel<OneArgumentBlockOf<LnElement<false>>, OneArgumentBlockOf<LnElement<true>>>;
using PiTimesBlockKernel =
    BlockKernel<OneArgumentBlockOf<PiTimesElement<false>>, OneArgumentBlockOf<PiTimesElement<true>>>;
using FactorialBlockKernel = BlockKernel<FactorialBlockOf<false>, FactorialBlockOf<true>>;
using LogBaseBlockKernel = BlockKernel<LogBaseBlockOf<false>, LogBaseBlockOf<true>>;
using PowerBlockKernel = BlockKernel<PowerBlockOf<false>, PowerBlockOf<true>>;
using CircleBlockKernel = BlockKernel<CircleBlockOf<false>, CircleBlockOf<true>>;

}  // namespace

// --- blocks ----------------------------------------------------------------------------

int NearestExpBlock(const double* x, double* out, int n, uint16_t* undecided, CpuLevel level) {
  return RunAtLevel<ExpBlockKernel>(level, x, out, n, undecided);
}

int NearestLnBlock(const double* x, double* out, int n, uint16_t* undecided, CpuLevel level) {
  return RunAtLevel<LnBlockKernel>(level, x, out, n, undecided);
}

int NearestPiTimesBlock(const double* x, double* out, int n, uint16_t* undecided,
                        CpuLevel level) {
  return RunAtLevel<PiTimesBlockKernel>(level, x, out, n, undecided);
}

int NearestLogBaseBlock(const double* base, const double* x, double* out, int n,
                        uint16_t* undecided, CpuLevel level) {
  return RunAtLevel<LogBaseBlockKernel>(level, base, x, out, n, undecided);
}

int NearestPowerBlock(const double* base, const double* exponent, double* out, int n,
                      uint16_t* undecided, CpuLevel level) {
  return RunAtLevel<PowerBlockKernel>(level, base, exponent, out, n, undecided);
}

int NearestCircleBlock(const int32_t* selector, const double* x, double* out, int n,
                       uint16_t* undecided, CpuLevel level) {
  return RunAtLevel<CircleBlockKernel>(level, selector, x, out, n, undecided);
}

int NearestFactorialBlock(const double* x, double* out, int n, uint16_t* undecided,
                          CpuLevel level) {
  return RunAtLevel<FactorialBlockKernel>(level, x, out, n, undecided);
}

int NearestResidueBlock(const double* a, const double* b, double* out, int n,
                        uint16_t* undecided, double tolerance) {
  return ResidueBlockOf(a, b, out, n, undecided, tolerance);
}

// --- single values ------------------------------------------------------------------------

bool NearestExp(double x, double* out) { return ExpElement<false>(x, *out); }
bool NearestLn(double x, double* out) { return LnElement<false>(x, *out); }
bool NearestLogBase(double base, double x, double* out) {
  return LogBaseElement<false>(base, x, *out);
}
bool NearestPiTimes(double x, double* out) { return PiTimesElement<false>(x, *out); }
bool NearestCircle(int32_t selector, double x, double* out) {
  return CircleElement<false>(selector, x, *out);
}

bool NearestPower(double base, double exponent, double* out) {
  uint32_t n = 0;
  if (IntegralExponent(exponent, &n)) {
    if (!dd::WithinSafeRange(std::fabs(base))) return false;  // zero among them
    return IntegralPower(base, n, exponent < 0, out);
  }
  if (!(base > 0)) return false;  // zero, negative bases (a parity question), NaN
  if (exponent == 0.5) return NearestSquareRoot(base, out);
  if (base == 1.0) {
    *out = 1.0;
    return true;
  }
  return PowerElement<false>(base, exponent, *out);
}

bool NearestFactorial(double x, double* out) { return FactorialElement<false>(x, *out); }

bool NearestResidue(double a, double b, double tolerance, double* out) {
  return ResidueElement(a, b, tolerance, *out);
}

bool NearestSquareRoot(double x, double* out) { return SquareRootElement<false>(x, *out); }

// --- the evaluations, for the tests ---------------------------------------------------------

bool ExpEvaluation(double x, BoundedPair* result, int* scale) {
  const ExpParts e = ExpOf<false>(x, 0.0);
  *result = {e.value, kExpError * std::fabs(e.value.hi)};
  *scale = int((e.scaleBits >> 52) & 0x7FF) - 1023;
  return e.inRange;
}

bool LnEvaluation(double x, BoundedPair* result) {
  const LnParts l = LnOf<false>(x);
  *result = {Pair{l.hi, l.lo}, l.error};
  return l.inRange && x != 1.0;
}

bool CircleEvaluation(int32_t selector, double x, BoundedPair* result) {
  const CircleParts c = CircleOfDouble<false>(selector, x);
  *result = {Pair{c.hi, c.lo}, c.error};
  return c.valid;
}

}  // namespace zelk
