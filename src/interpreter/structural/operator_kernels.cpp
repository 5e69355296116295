// Single steps of the operators through the value slots.
#include "interpreter/structural/operator_kernels.h"

#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/shared_operations.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

}  // namespace

void ApplyDyadicKernel(Workspace& ws, uint32_t symbolTimesFour) {
  const ElementKernel kernel = ElementKernelForCode(DyadicScalarTable[(symbolTimesFour / 4) & 0x7F]);
  if (kernel == nullptr) RaiseSystemError(ws);
  kernel(ws);
}

uint32_t ApplyBooleanKernel(Workspace& ws, uint32_t symbolTimesFour, uint32_t left, uint32_t right) {
  uint32_t bit = 0;
  const bool found = WithBooleanWordOperation(
      BooleanKernelTable[(symbolTimesFour / 4) & 0x7F],
      [&](auto op) { bit = decltype(op)::Apply(left, right) & 1; });
  if (!found) RaiseSystemError(ws);
  return bit;
}

int32_t FetchIntOrBitElement(Workspace& ws, uint64_t i, int64_t data) {
  if (ws.u8(kRight + desc::kType) == etype::kInteger) return ws.i32(data + 4 * int64_t(i));
  return int32_t(BooleanAt(ws, data, i));
}

void CopyResultValueToRight(Workspace& ws) {
  std::memmove(ws.at(ext::kRightSlot, ext::kBytes), ws.at(ext::kResultSlot, ext::kBytes),
               ext::kBytes);
}

void CopyResultValueToLeft(Workspace& ws) {
  std::memmove(ws.at(ext::kLeftSlot, ext::kBytes), ws.at(ext::kResultSlot, ext::kBytes),
               ext::kBytes);
}

int64_t FetchRightElementToResult(Workspace& ws, uint64_t i) {
  const int64_t data = CursorAddress(ws, kRight);
  LoadElementToResult(ws, uint32_t(i), data, ws.u8(kRight + desc::kType));
  return data;
}

int StoreResultAt(Workspace& ws, uint64_t i) {
  const int64_t data = CursorAddress(ws, kResult);
  const ExtendedValue value = ReadExtended(ws, ext::kResultSlot);
  switch (ws.u8(kResult + desc::kType)) {
    case etype::kBoolean: {
      const int64_t word = data + 4 * int64_t(i / 32);
      const uint32_t mask = BooleanBitMask(i);
      ws.setU32(word, value.signExponent != 0 ? ws.u32(word) | mask : ws.u32(word) & ~mask);
      break;
    }
    case etype::kInteger: {
      int32_t n;
      if (ExtendedToIntegerResult(value, &n) != ext::kDone) {
        DiscardResultAndRewind(ws);
        return 0;
      }
      ws.setI32(data + 4 * int64_t(i), n);
      break;
    }
    case etype::kFloat:
      ws.setF64(data + 8 * int64_t(i), ExtendedToDouble(ws, value));
      break;
    case etype::kCharacter:
      ws.setU8(data + int64_t(i), ws.u8(ext::kResultSlot));
      break;
    default:
      RaiseSystemError(ws);
  }
  return 4;
}

}  // namespace zelk
