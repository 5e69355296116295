// The attention countdown of the long scalar loops.
#include "interpreter/scalar/attention_poll.h"

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/executor.h"

namespace zelk {

void TickAttentionCountdown(Workspace& ws) {
  const uint16_t countdown = ws.u16(hdr::kPollCountdown);
  ws.setU16(hdr::kPollCountdown, uint16_t(countdown - 1));
  if (countdown != 0) return;
  PollInterrupt(ws);
}

}  // namespace zelk
