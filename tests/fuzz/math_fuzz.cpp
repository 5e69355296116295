// The mathematical functions on arbitrary normalised extended values and on
// arbitrary doubles: each must end (with a result or DOMAIN ERROR, and with
// no other error), a result must be normalised and never a negative zero, and
// the double power must never answer a negative zero, an infinity or a NaN.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/circle.h"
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
      break;
  }
  return 0;
}
