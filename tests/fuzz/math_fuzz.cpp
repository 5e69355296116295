// The mathematical functions on arbitrary normalised extended values and on
// arbitrary doubles: each must end (with a result or DOMAIN ERROR, and with
// no other error), a result must be normalised and never a negative zero, and
// the double power must never answer a negative zero, an infinity or a NaN.
// Every double the fast evaluations decide (alone or in a block, in either
// compilation) must be the extended kernel's result rounded, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/double_math.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_values.h"

namespace {

using namespace zelk;

constexpr size_t kBlockBytes = 256 * 1024;

// Ten bytes as a value, made normal: a zero exponent field gives zero, any
// other gets its leading mantissa bit.
ExtendedValue TakeValue(const uint8_t*& data, size_t& size) {
  ExtendedValue v = test::TakeExtendedBytes(data, size);
  if (v.exponentField() == 0) return ext::kZero;
  v.high |= 0x80000000u;
  return v;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckValue(const ExtendedValue& v) {
  if (v.exponentField() == 0) {
    Check(v == ext::kZero);
    return;
  }
  Check((v.high & 0x80000000u) != 0);
}

// Runs one function; any error but DOMAIN ERROR is a fault.
template <typename Body>
void Run(Workspace& ws, Body body) {
  try {
    body();
  } catch (const RecoveryJump&) {
    Check(ws.u16(hdr::kErrorCode) == errc::kDomain);
  }
}

// A decided double must be the extended kernel's nearest double, and the
// kernel must not refuse the argument.
template <typename Extended>
void CheckDecided(Workspace& ws, bool decided, double fast, Extended extended) {
  if (!decided) return;
  double expected = 0;
  try {
    expected = ExtendedToDouble(ws, extended());
  } catch (const RecoveryJump&) {
    std::abort();
  }
  Check(std::memcmp(&fast, &expected, sizeof fast) == 0);
}

// A one-element block decides as the single value does, at every
// instruction-set level the processor runs.
template <typename Single, typename Block>
void CheckBlock(Single single, Block block) {
  double one = 0, inBlock = 0;
  uint16_t undecided[1];
  const bool decided = single(&one);
  for (CpuLevel level : kEveryCpuLevel) {
    if (!CpuLevelRuns(level)) continue;
    Check(decided == (block(&inBlock, undecided, level) == 0));
    if (decided) Check(std::memcmp(&one, &inBlock, sizeof one) == 0);
  }
}

void CheckBlocks(double a, double b, int32_t k) {
  CheckBlock([&](double* r) { return NearestExp(a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) { return NearestExpBlock(&a, r, 1, u, f); });
  CheckBlock([&](double* r) { return NearestLn(a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) { return NearestLnBlock(&a, r, 1, u, f); });
  CheckBlock([&](double* r) { return NearestFactorial(a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) { return NearestFactorialBlock(&a, r, 1, u, f); });
  CheckBlock([&](double* r) { return NearestPiTimes(a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) { return NearestPiTimesBlock(&a, r, 1, u, f); });
  CheckBlock([&](double* r) { return NearestLogBase(b, a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) {
               return NearestLogBaseBlock(&b, &a, r, 1, u, f);
             });
  CheckBlock([&](double* r) { return NearestCircle(k, a, r); },
             [&](double* r, uint16_t* u, CpuLevel f) { return NearestCircleBlock(&k, &a, r, 1, u, f); });
  // The power block leaves integral exponents of differing values to the
  // scalar path: whatever the block decides, the scalar path decides alike.
  for (CpuLevel level : kEveryCpuLevel) {
    if (!CpuLevelRuns(level)) continue;
    double inBlock = 0, one = 0;
    uint16_t undecided[1];
    if (NearestPowerBlock(&a, &b, &inBlock, 1, undecided, level) != 0) continue;
    Check(NearestPower(a, b, &one));
    Check(std::memcmp(&one, &inBlock, sizeof one) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto ws = std::make_unique<Workspace>(kBlockBytes, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  const uint8_t selector = data[0];
  ++data;
  --size;
  double doubles[2] = {};
  if (size >= 16) std::memcpy(doubles, data, 16);
  const ExtendedValue a = TakeValue(data, size);
  const ExtendedValue b = TakeValue(data, size);

  switch (selector % 10) {
    case 0: Run(*ws, [&] { CheckValue(LnOf(*ws, a)); }); break;
    case 1: Run(*ws, [&] { CheckValue(ExpOf(*ws, a)); }); break;
    case 2: Run(*ws, [&] { CheckValue(LogBaseOf(*ws, a, b)); }); break;
    case 3: Run(*ws, [&] { CheckValue(PowerOf(*ws, a, b)); }); break;
    case 4: Run(*ws, [&] { CheckValue(FactorialOf(*ws, a)); }); break;
    case 5: Run(*ws, [&] { CheckValue(BinomialOf(*ws, a, b)); }); break;
    case 6: {
      const ExtendedValue k = IntegerToExtended(selector / 10 % 15 - 7);
      Run(*ws, [&] { CheckValue(CircleOf(*ws, k, b)); });
      break;
    }
    case 7: Run(*ws, [&] { CheckValue(CircleOf(*ws, a, b)); }); break;
    case 8:
      Run(*ws, [&] { CheckValue(ReciprocalOf(*ws, a)); });
      Run(*ws, [&] { CheckValue(PiTimesOf(*ws, a)); });
      break;
    default:
      if (!std::isfinite(doubles[0]) || !std::isfinite(doubles[1])) return 0;
      Run(*ws, [&] {
        const double r = DoublePower(*ws, doubles[0], doubles[1]);
        Check(std::isfinite(r) && !(r == 0 && std::signbit(r)));
      });
      {
        const double x = doubles[0], y = doubles[1];
        const ExtendedValue ex = DoubleToExtendedValue(x), ey = DoubleToExtendedValue(y);
        double r = 0;
        CheckDecided(*ws, NearestExp(x, &r), r, [&] { return ExpOf(*ws, ex); });
        CheckDecided(*ws, NearestLn(x, &r), r, [&] { return LnOf(*ws, ex); });
        CheckDecided(*ws, NearestPiTimes(x, &r), r, [&] { return PiTimesOf(*ws, ex); });
        CheckDecided(*ws, NearestLogBase(y, x, &r), r, [&] { return LogBaseOf(*ws, ey, ex); });
        CheckDecided(*ws, NearestPower(x, y, &r), r, [&] { return PowerOf(*ws, ex, ey); });
        CheckDecided(*ws, NearestFactorial(x, &r), r, [&] { return FactorialOf(*ws, ex); });
        const double tolerance = GetComparisonTolerance(*ws);
        CheckDecided(*ws, NearestResidue(x, y, tolerance, &r), r,
                     [&] { return ResidueOf(*ws, ex, ey); });
        const int32_t k = int32_t(selector / 10 % 3) + 1;
        CheckDecided(*ws, NearestCircle(k, x, &r), r,
                     [&] { return CircleOf(*ws, IntegerToExtended(k), ex); });
        CheckBlocks(x, y, k);
      }
      break;
  }
  return 0;
}
