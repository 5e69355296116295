// Shared argument checks of the system functions.
#include "interpreter/sysfn/argument_checks.h"

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

void RequireSingleNumber(Workspace& ws, int64_t descriptor) {
  if (ws.u8(descriptor + desc::kType) == etype::kCharacter) RaiseDomainError(ws);
  if (!(ws.u8(descriptor + desc::kShapeFlags) & desc::kSingle)) RaiseRankError(ws);
}

int32_t SingleIntegerInRange(Workspace& ws, int64_t descriptor, int64_t low, int64_t high) {
  RequireSingleNumber(ws, descriptor);
  const int32_t value = NextElementAsInteger(ws, descriptor);
  if (value < low || value > high) RaiseDomainError(ws);
  return value;
}

uint32_t CharacterVectorLength(Workspace& ws, int64_t descriptor) {
  if (ws.u8(descriptor + desc::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t array = DescribedObject(ws, descriptor);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  return uint32_t(ElementCount(ws, array));
}

uint32_t ArgumentData(const Workspace& ws, int64_t descriptor) {
  const uint32_t array = DescribedObject(ws, descriptor);
  return array + uint32_t(obj::kShape) + ws.u16(array + obj::kRankBytes);
}

}  // namespace zelk
