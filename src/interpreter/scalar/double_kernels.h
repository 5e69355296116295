// Double-precision element kernels of the scalar functions (tolerant floor and
// ceiling, residue, circle, logarithms, exponential, pi times, factorial) and
// the unrolled vector loops for + - × ÷ ⌈ ⌊ on doubles.  The tolerant
// comparisons are tolerant_comparison.h.
//
// What must stay true of every result: never a negative zero (stored as +0),
// never an infinity or a NaN (DOMAIN ERROR instead); 0÷0 is 1.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"

namespace zelk {

class Workspace;

// --- result hygiene ----------------------------------------------------------

// True when r is finite.  A kernel that finds a non-finite value raises
// DOMAIN ERROR.
inline bool IsFiniteDouble(double r) { return r - r == 0.0; }
// +0.0 for either zero, r otherwise.
inline double PositiveZero(double r) { return r == 0.0 ? 0.0 : r; }
// r with a negative zero made positive; DOMAIN ERROR when r is not finite.
double CleanDouble(Workspace& ws, double r);

// --- element kernels ----------------------------------------------------------

// Monadic ⌊ and ⌈ of a double under ⎕CT, as the element loop rounds it (the
// shared rule of tolerant_comparison.h, which typed loops hold once per call).
double TolerantFloor(Workspace& ws, double x);
double TolerantCeiling(Workspace& ws, double x);

// The mathematical functions on doubles give the element loop's answers: the
// extended kernel's result on the arguments read as extended values, rounded
// to the nearest double, so that a typed loop and the element loop answer
// alike to the last bit and refuse the same arguments with DOMAIN ERROR.
// Logarithms, exponential, power, π times, sine, cosine and tangent get that
// double from a double-precision evaluation whenever it is certain
// (double_math.h) and from the extended kernel otherwise; the others always
// run the extended kernel.

// a|b: the residue of b on division by a, with the sign of a; exactly 0 when b
// is a multiple of a within the tolerance.
double DoubleResidue(Workspace& ws, double a, double b);
// k○x for k within the integral tolerance of an integer from ¯7 to 7.
double DoubleCircle(Workspace& ws, double k, double x);
// The integer a circle's left argument stands for, or kNoCircleSelector
// (DOMAIN ERROR when used).
constexpr int kNoCircleSelector = 1 << 30;
int CircleSelector(double k);
// k○x with k's selector already found.
double DoubleCircleBySelector(Workspace& ws, int selector, double k, double x);
double DoubleLn(Workspace& ws, double x);
// a⍟b, the logarithm of b to base a.
double DoubleLogBase(Workspace& ws, double a, double b);
double DoubleExp(Workspace& ws, double x);
double DoublePiTimes(Workspace& ws, double x);
// !x, the gamma function of x + 1.
double DoubleFactorial(Workspace& ws, double x);

// --- unrolled vector loops ----------------------------------------------------
// Each side is a pointer into the image, advanced past what the loop consumed.
// A side whose `isArray` flag is false is a single element read once and paired
// with every element of the other side.  The data may be unaligned.  The loops
// answer 0, or the APL error code of DOMAIN ERROR at the first element whose
// result is not finite (or whose division is by zero with a nonzero dividend);
// the result elements before it are written, the ones after it hold anything.
// They do not poll for attentions: their callers run them in slices and poll.
// They run in blocks at the processor's instruction-set level (cpu_levels.h).

using DoubleVectorLoop = int (*)(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                                 bool leftIsArray, bool rightIsArray, int64_t count);

int DoubleAddLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count);
int DoubleSubtractLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count);
int DoubleTimesLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                    bool rightIsArray, int64_t count);
int DoubleDivideLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                     bool rightIsArray, int64_t count);
int DoubleMaximumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count);
int DoubleMinimumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count);

// One block of those loops at `level`: out[i] = left[i] op right[i] for n
// elements, a negative zero made +0 (but by ⌈ and ⌊, which pass their
// arguments on as they are).  False when some result is not finite (for ÷
// also when a divisor is 0, whose quotient is not): the caller then runs the
// block again element by element.
enum class DoubleBlockOp : uint8_t { kAdd, kSubtract, kTimes, kDivide, kMaximum, kMinimum };
bool DoubleBlock(DoubleBlockOp op, uint8_t* out, const uint8_t* left, const uint8_t* right,
                 bool leftIsArray, bool rightIsArray, int64_t n, CpuLevel level);

}  // namespace zelk
