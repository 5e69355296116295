// Double-precision element kernels and unrolled vector loops of the scalar
// functions.  Every result passes the hygiene: a negative zero becomes +0 and
// a non-finite value is DOMAIN ERROR.
#include "interpreter/scalar/double_kernels.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/scalar/extended.h"

namespace zelk {

namespace {

// The tolerant floor treats x as the integer above it only when it lies
// closer than this.
constexpr double kFloorNearness = 0.1;
// How near k must lie to an integer for k○x.
constexpr double kCircleIntegralTolerance = 4.54747350886464E-13;
// Beyond this magnitude sine, cosine and tangent have no meaningful digits.
constexpr double kTrigonometricLimit = 2.251799814E15;
constexpr double kPi = 3.141592653589793;

double Checked(Workspace& ws, double r) {
  if (!IsFiniteDouble(r)) RaiseDomainError(ws);
  return PositiveZero(r);
}

double CheckedSqrt(Workspace& ws, double x) {
  if (x < 0.0) RaiseDomainError(ws);
  return Checked(ws, std::sqrt(x));
}

double CheckedLn(Workspace& ws, double x) {
  if (!(x > 0.0)) RaiseDomainError(ws);
  return Checked(ws, std::log(x));
}

}  // namespace

double CleanDouble(Workspace& ws, double r) { return Checked(ws, r); }

double TolerantFloorWithin(double x, double ct) {
  const double c = std::ceil(x);
  if (x == c) return PositiveZero(x);
  if (ct >= std::fabs(x)) return 0.0;
  const double d = c - x;
  if (std::fabs(c) * ct > d && d < kFloorNearness) return PositiveZero(c);
  return PositiveZero(c - 1.0);
}

double TolerantCeilingWithin(double x, double ct) {
  const double f = std::floor(x);
  if (x == f) return PositiveZero(x);
  if (ct >= std::fabs(x)) return 0.0;
  const double d = x - f;
  if (std::fabs(f) * ct > d && d < kFloorNearness) return PositiveZero(f);
  return PositiveZero(f + 1.0);
}

double TolerantFloor(Workspace& ws, double x) {
  return TolerantFloorWithin(x, GetComparisonTolerance(ws));
}

double TolerantCeiling(Workspace& ws, double x) {
  return TolerantCeilingWithin(x, GetComparisonTolerance(ws));
}

double DoubleResidue(Workspace& ws, double a, double b) {
  // The element loop's residue, rounded: the same answer on every path.
  if (!IsFiniteDouble(a) || !IsFiniteDouble(b)) RaiseDomainError(ws);
  return ExtendedToDouble(ws, ResidueOf(ws, DoubleToExtendedValue(a), DoubleToExtendedValue(b)));
}

double DoubleCircle(Workspace& ws, double k, double x) {
  // Round to the nearest integer before the tolerance test, so that a left
  // argument just below an integer counts as well as one just above it.
  const double m = std::nearbyint(k);
  if (!(std::fabs(k - m) <= kCircleIntegralTolerance) || m < -7.0 || m > 7.0)
    RaiseDomainError(ws);
  std::feclearexcept(FE_ALL_EXCEPT);
  double r = 0.0;
  switch (int(m)) {
    case 0:
      r = CheckedSqrt(ws, 1.0 - Checked(ws, x * x));
      break;
    case 1:
    case 2:
    case 3:
      if (std::fabs(x) > kTrigonometricLimit) RaiseDomainError(ws);
      r = m == 1.0 ? std::sin(x) : m == 2.0 ? std::cos(x) : std::tan(x);
      break;
    case 4:
      r = CheckedSqrt(ws, Checked(ws, 1.0 + Checked(ws, x * x)));
      break;
    case 5:
      r = std::sinh(x);
      break;
    case 6:
      r = std::cosh(x);
      break;
    case 7:
      r = std::tanh(x);
      break;
    case -1:
      if (!(std::fabs(x) <= 1.0)) RaiseDomainError(ws);
      r = std::asin(x);
      break;
    case -2:
      if (!(std::fabs(x) <= 1.0)) RaiseDomainError(ws);
      r = std::acos(x);
      break;
    case -3:
      r = std::atan(x);
      break;
    case -4:
      r = CheckedSqrt(ws, Checked(ws, Checked(ws, x * x) - 1.0));
      break;
    case -5:
      r = CheckedLn(ws, Checked(ws, x + CheckedSqrt(ws, Checked(ws, 1.0 + Checked(ws, x * x)))));
      break;
    case -6:
      r = CheckedLn(ws, Checked(ws, x + CheckedSqrt(ws, Checked(ws, Checked(ws, x * x) - 1.0))));
      break;
    case -7: {
      const double root = CheckedSqrt(ws, Checked(ws, 1.0 - Checked(ws, x * x)));
      if (root == 0.0) RaiseDomainError(ws);
      r = CheckedLn(ws, Checked(ws, Checked(ws, 1.0 + x) / root));
      break;
    }
  }
  if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) RaiseDomainError(ws);
  return Checked(ws, r);
}

double DoubleLn(Workspace& ws, double x) {
  if (x <= 0.0) RaiseDomainError(ws);
  return Checked(ws, std::log(x));
}

double DoubleLogBase(Workspace& ws, double a, double b) {
  if (!(a > 0.0) || !(b > 0.0)) RaiseDomainError(ws);
  return DoubleLn(ws, b) / DoubleLn(ws, a);
}

double DoubleExp(Workspace& ws, double x) { return Checked(ws, std::exp(x)); }

double DoublePiTimes(Workspace& ws, double x) { return Checked(ws, kPi * x); }

int DoubleTolerantEqual(double a, double b, double ct) {
  if (a == b) return 1;
  return std::fmax(std::fabs(a), std::fabs(b)) * ct >= std::fabs(b - a) ? 1 : 0;
}
int DoubleTolerantNotEqual(double a, double b, double ct) {
  return 1 - DoubleTolerantEqual(a, b, ct);
}
int DoubleTolerantGreaterEqual(double a, double b, double ct) {
  return a >= b || DoubleTolerantEqual(a, b, ct) ? 1 : 0;
}
int DoubleTolerantLessEqual(double a, double b, double ct) {
  return a <= b || DoubleTolerantEqual(a, b, ct) ? 1 : 0;
}
int DoubleTolerantLess(double a, double b, double ct) {
  return a < b && !DoubleTolerantEqual(a, b, ct) ? 1 : 0;
}
int DoubleTolerantGreater(double a, double b, double ct) {
  return a > b && !DoubleTolerantEqual(a, b, ct) ? 1 : 0;
}

// --- unrolled vector loops ----------------------------------------------------

namespace {

inline double Load(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

// Runs `op` over the run, eight elements a step while more than eight remain.
// `op` answers false for an element whose result is not allowed; the loop
// stops there with DOMAIN ERROR's code.
template <typename Op>
int RunDoubleLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count, Op op) {
  const int64_t leftStep = leftIsArray ? 8 : 0;
  const int64_t rightStep = rightIsArray ? 8 : 0;
  uint8_t* o = out;
  const uint8_t* l = left;
  const uint8_t* r = right;
  int status = 0;
  int64_t remaining = count;
  auto one = [&]() {
    double result;
    if (!op(Load(l), Load(r), result)) return false;
    Store(o, result);
    o += 8;
    l += leftStep;
    r += rightStep;
    return true;
  };
  while (remaining > 8 && status == 0) {
    for (int k = 0; k < 8; ++k) {
      if (!one()) {
        status = errc::kDomain;
        break;
      }
    }
    remaining -= 8;
  }
  while (remaining > 0 && status == 0) {
    if (!one()) status = errc::kDomain;
    --remaining;
  }
  out = o;
  left = l;
  right = r;
  return status;
}

// The hygiene of the arithmetic loops, branch-light: a finite result is kept
// (a negative zero made positive by adding +0), anything else refused.
inline bool Hygiene(double value, double& result) {
  result = value + 0.0;
  return IsFiniteDouble(value);
}

}  // namespace

int DoubleAddLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) { return Hygiene(a + b, r); });
}

int DoubleSubtractLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) { return Hygiene(a - b, r); });
}

int DoubleTimesLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                    bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) { return Hygiene(a * b, r); });
}

int DoubleDivideLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                     bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) {
                         if (b == 0.0) {
                           r = 1.0;
                           return a == 0.0;  // 0÷0 is 1; anything else ÷0 is refused
                         }
                         return Hygiene(a / b, r);
                       });
}

int DoubleMaximumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) {
                         r = a > b ? a : b;
                         return true;
                       });
}

int DoubleMinimumLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                      bool leftIsArray, bool rightIsArray, int64_t count) {
  return RunDoubleLoop(out, left, right, leftIsArray, rightIsArray, count,
                       [](double a, double b, double& r) {
                         r = a < b ? a : b;
                         return true;
                       });
}

}  // namespace zelk
