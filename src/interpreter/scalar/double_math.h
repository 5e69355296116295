// The mathematical functions on doubles at the speed of the C library, with
// the element loop's answers.
//
// The element loop computes each function on extended values (log_power.h,
// circle.h): a result within ε = 2^-64 × (1 + 2^-29) of the true value,
// relative to it, rounded to the nearest double.  Each function here
// evaluates the same function in double-double arithmetic, with a proven
// bound δ on its own error, and answers only when no point halfway between
// two doubles lies within δ + ε of its value: then the true value, the
// extended result and this value all lie strictly on the same side of every
// halfway point, and the double nearest to each is the same, the correctly
// rounded one.  Otherwise (about one argument in a thousand), and outside the
// ranges handled here (where an error, an overflow, an underflow or a
// special case may be near), it leaves the argument undecided and the caller
// asks the extended kernel.  So a typed loop and the element loop give the
// same double, bit for bit, and refuse the same arguments.
//
// Nothing here calls the C library's transcendental functions (whose
// accuracy differs between versions); only IEEE operations and the square
// root, which IEEE rounds correctly.  The blocks are compiled for every
// instruction-set level (cpu_levels.h); from x86-64-v3 on they take the fused
// multiply-add for the products that must be exact, which are exact either
// way, so the doubles are the same on every processor.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"
#include "interpreter/scalar/double_double.h"

namespace zelk {

// --- blocks, for the typed loops ---------------------------------------------------
// Each computes out[i] for i < n (n at most kMathBlock), writes the indices of
// the arguments it leaves undecided (their out[i] holds nothing) to
// `undecided` and answers how many there are, the same at every `level`.

constexpr int kMathBlock = 256;

int NearestExpBlock(const double* x, double* out, int n, uint16_t* undecided,
                    CpuLevel level = ActiveCpuLevel());
int NearestLnBlock(const double* x, double* out, int n, uint16_t* undecided,
                   CpuLevel level = ActiveCpuLevel());
int NearestPiTimesBlock(const double* x, double* out, int n, uint16_t* undecided,
                        CpuLevel level = ActiveCpuLevel());
// base⍟x.
int NearestLogBaseBlock(const double* base, const double* x, double* out, int n,
                        uint16_t* undecided, CpuLevel level = ActiveCpuLevel());
// base*exponent for a positive base and an exponent that is not an integer
// (within the integral tolerance) and not one half; those are left undecided
// for NearestPower.
int NearestPowerBlock(const double* base, const double* exponent, double* out, int n,
                      uint16_t* undecided, CpuLevel level = ActiveCpuLevel());
// k○x for the selectors k = 1, 2, 3 (sine, cosine, tangent); any other
// selector is left undecided.
int NearestCircleBlock(const int32_t* selector, const double* x, double* out, int n,
                       uint16_t* undecided, CpuLevel level = ActiveCpuLevel());
// !x, Γ(x + 1).
int NearestFactorialBlock(const double* x, double* out, int n, uint16_t* undecided,
                          CpuLevel level = ActiveCpuLevel());
// a|b under the comparison tolerance `tolerance` (⎕CT as the nearest double).
int NearestResidueBlock(const double* a, const double* b, double* out, int n,
                        uint16_t* undecided, double tolerance);

// --- single values -------------------------------------------------------------------
// Each answers true with the correctly rounded value in *out, or false.

bool NearestExp(double x, double* out);                          // *x
bool NearestLn(double x, double* out);                           // ⍟x
bool NearestLogBase(double base, double x, double* out);         // base⍟x
// base*exponent, integral exponents and the square root included.
bool NearestPower(double base, double exponent, double* out);
bool NearestSquareRoot(double x, double* out);                   // x*0.5
bool NearestPiTimes(double x, double* out);                      // ○x
bool NearestCircle(int32_t selector, double x, double* out);     // 1○x, 2○x, 3○x
bool NearestResidue(double a, double b, double tolerance, double* out);  // a|b
bool NearestFactorial(double x, double* out);                    // !x

// --- the evaluations behind them, for the tests ------------------------------------

// The extended kernels' reach ε, relative to the value.
constexpr double kExtendedReach = 0x1p-64 * (1 + 0x1p-29);

// A double-double value and the bound on its error, in the same units.
struct BoundedPair {
  dd::Pair value;
  double error;
};

// e^x as value × 2^scale, for |x| ≤ 707 (false beyond).
bool ExpEvaluation(double x, BoundedPair* result, int* scale);
// ln x for a normal positive x.
bool LnEvaluation(double x, BoundedPair* result);
// k○x for k = 1, 2, 3 and |x| up to 2^20 (false beyond, and close to a
// multiple of π/2 with |x| above π/1024, where the result is tiny).
bool CircleEvaluation(int32_t selector, double x, BoundedPair* result);

}  // namespace zelk
