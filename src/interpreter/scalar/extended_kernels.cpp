// Extended-precision element kernels: times, divide, zero, negate,
// magnitude, signum, the logical functions, and the value-slot moves.
#include "interpreter/scalar/extended_kernels.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

ExtendedValue Slot(const Workspace& ws, int64_t slot) { return ReadExtended(ws, slot); }
void SetResult(Workspace& ws, const ExtendedValue& v) { WriteExtended(ws, ext::kResultSlot, v); }

// The zero test before a division: exponent word and high word both 0.
bool IsZeroDivisor(const ExtendedValue& v) { return v.signExponent == 0 && v.high == 0; }

// A boolean slot holds exactly 0 or exactly 1; DOMAIN ERROR otherwise.
bool BooleanOf(Workspace& ws, int64_t slot) {
  const ExtendedValue v = Slot(ws, slot);
  if (v == ext::kZero) return false;
  if (v == ext::kOne) return true;
  RaiseDomainError(ws);
}

void SetResultBoolean(Workspace& ws, bool one) { SetResult(ws, one ? ext::kOne : ext::kZero); }

int64_t MoveToSlot(Workspace& ws, int64_t slot, int64_t at) {
  WriteExtended(ws, slot, ReadExtended(ws, at));
  return at + ext::kBytes;
}

int64_t MoveFromSlot(Workspace& ws, int64_t slot, int64_t at) {
  WriteExtended(ws, at, ReadExtended(ws, slot));
  return at + ext::kBytes;
}

}  // namespace

int ExtendedTimesKernel(Workspace& ws) {
  const int answer = ExtendedMultiply(ws);
  if (answer != ext::kDone) RaiseDomainError(ws);
  return answer;
}

void ExtendedDivideKernel(Workspace& ws) {
  if (IsZeroDivisor(Slot(ws, ext::kRightSlot))) {
    if (Slot(ws, ext::kLeftSlot).signExponent != 0) RaiseDomainError(ws);
    SetResult(ws, ext::kOne);  // 0÷0 is 1
    return;
  }
  if (ExtendedDivide(ws) != ext::kDone) RaiseDomainError(ws);
}

void ExtendedZeroKernel(Workspace& ws) { SetResult(ws, ext::kZero); }

void ExtendedNegateKernel(Workspace& ws) {
  const ExtendedValue negated = ExtendedNegated(Slot(ws, ext::kRightSlot));
  WriteExtended(ws, ext::kRightSlot, negated);
  SetResult(ws, negated);
}

void ExtendedMagnitudeKernel(Workspace& ws) {
  const ExtendedValue magnitude = ExtendedMagnitude(Slot(ws, ext::kRightSlot));
  WriteExtended(ws, ext::kRightSlot, magnitude);
  SetResult(ws, magnitude);
}

void ExtendedSignumKernel(Workspace& ws) {
  const ExtendedValue x = Slot(ws, ext::kRightSlot);
  if (x.isZero()) {
    SetResult(ws, ext::kZero);
    return;
  }
  SetResult(ws, x.negative() ? ext::kMinusOne : ext::kOne);
}

void ExtendedNotKernel(Workspace& ws) { SetResultBoolean(ws, !BooleanOf(ws, ext::kRightSlot)); }

void ExtendedAndKernel(Workspace& ws) {
  const bool a = BooleanOf(ws, ext::kLeftSlot);
  const bool b = BooleanOf(ws, ext::kRightSlot);
  SetResultBoolean(ws, a && b);
}

void ExtendedOrKernel(Workspace& ws) {
  const bool a = BooleanOf(ws, ext::kLeftSlot);
  const bool b = BooleanOf(ws, ext::kRightSlot);
  SetResultBoolean(ws, a || b);
}

void ExtendedNandKernel(Workspace& ws) {
  const bool a = BooleanOf(ws, ext::kLeftSlot);
  const bool b = BooleanOf(ws, ext::kRightSlot);
  SetResultBoolean(ws, !(a && b));
}

void ExtendedNorKernel(Workspace& ws) {
  const bool a = BooleanOf(ws, ext::kLeftSlot);
  const bool b = BooleanOf(ws, ext::kRightSlot);
  SetResultBoolean(ws, !(a || b));
}

int ExtendedLessTest(Workspace& ws) {
  return CompareExtended(Slot(ws, ext::kLeftSlot), Slot(ws, ext::kRightSlot)) < 0 ? 4 : 0;
}

int64_t LoadLeftValue(Workspace& ws, int64_t at) { return MoveToSlot(ws, ext::kLeftSlot, at); }
int64_t LoadRightValue(Workspace& ws, int64_t at) { return MoveToSlot(ws, ext::kRightSlot, at); }
int64_t LoadResultValue(Workspace& ws, int64_t at) {
  return MoveToSlot(ws, ext::kResultSlot, at);
}
int64_t StoreLeftValue(Workspace& ws, int64_t at) { return MoveFromSlot(ws, ext::kLeftSlot, at); }
int64_t StoreRightValue(Workspace& ws, int64_t at) {
  return MoveFromSlot(ws, ext::kRightSlot, at);
}
int64_t StoreResultValue(Workspace& ws, int64_t at) {
  return MoveFromSlot(ws, ext::kResultSlot, at);
}

int64_t StoreExtendedZero(Workspace& ws, int64_t at) {
  WriteExtended(ws, at, ext::kZero);
  return at + ext::kBytes;
}

int64_t StoreExtendedOne(Workspace& ws, int64_t at) {
  WriteExtended(ws, at, ext::kOne);
  return at + ext::kBytes;
}

void MoveRightValueToLeft(Workspace& ws) {
  WriteExtended(ws, ext::kLeftSlot, Slot(ws, ext::kRightSlot));
}

}  // namespace zelk
