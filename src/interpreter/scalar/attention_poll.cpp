// The attention poll of the long loops.
#include "interpreter/scalar/attention_poll.h"

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"

namespace zelk {

void TickAttentionCountdown(Workspace& ws) {
  const uint16_t countdown = ws.u16(hdr::kPollCountdown);
  ws.setU16(hdr::kPollCountdown, uint16_t(countdown - 1));
  if (countdown == ws.u16(hdr::kPollReload)) return;
  PollLongLoop(ws);
}

void PollLongLoop(Workspace& ws) {
  // Without a front end only an attention already counted can be acted on.
  if (ws.services != nullptr || ws.u16(host::kAttentionCount) != 0) PollHostInterruptInLongLoop(ws);
}

}  // namespace zelk
