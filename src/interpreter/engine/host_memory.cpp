// Memory the system refused, answered as WS FULL of the running statement.
#include "interpreter/engine/host_memory.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"

namespace zelk {

void RaiseRefusedMemory(Workspace& ws) {
  if (ws.workspaceReplaced) throw RestartInterpreterLoop{};
  if (ws.putBackFailed) throw RefusedMemoryUnanswered{};
  RaiseWsFull(ws);
}

}  // namespace zelk
