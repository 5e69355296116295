// The trap line of ⎕ERX.
#include "interpreter/sysfn/trap_line.h"

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/sysfn/argument_checks.h"

namespace zelk {

namespace {
// The trap line fills the low 24 bits of the trap word; the top byte holds
// the trap flags, which ⎕ERX leaves alone.
constexpr uint32_t kTrapLineMask = 0x00FFFFFF;
}  // namespace

void QuadErx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  RequireSingleNumber(ws, hdr::kRightDescriptor);
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if ((flags & exec::kImmediate) && !(flags & exec::kExecuteInProgress)) RaiseDomainError(ws);
  const int32_t line = NextElementAsInteger(ws, hdr::kRightDescriptor);
  if (line < 0 || uint32_t(line) > kTrapLineMask) RaiseDomainError(ws);
  const uint32_t trap = ws.u32(hdr::kErrorTrap);
  const uint32_t shape = AllocateArray(ws, 1, 4, etype::kInteger);
  ws.setU32(shape, 1);
  ws.setI32(shape + 4, int32_t(trap & kTrapLineMask));
  ws.setU32(hdr::kErrorTrap, (trap & ~kTrapLineMask) | uint32_t(line));
}

}  // namespace zelk
