// The attention countdown of the long scalar loops.
#include "interpreter/scalar/attention_poll.h"

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

void TickAttentionCountdown(Workspace& ws) {
  const uint16_t countdown = ws.u16(hdr::kPollCountdown);
  ws.setU16(hdr::kPollCountdown, uint16_t(countdown - 1));
  if (countdown != 0) return;
  ws.setU16(hdr::kPollCountdown, ws.u16(hdr::kPollReload));
  if (ws.services != nullptr && ws.services->PollInterpreter() != 0) RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
}

}  // namespace zelk
