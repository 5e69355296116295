// )OFF and )CLEAR.
#include "interpreter/commands/system_commands.h"

#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {

int OffCommand(Workspace& ws, const uint8_t* /*argument*/, uint32_t length) {
  if (length != 0) return RefuseCommand(ws);
  throw EndSession{0};
}

int ClearCommand(Workspace& ws, const uint8_t* /*argument*/, uint32_t length) {
  if (length != 0) return RefuseCommand(ws);
  ClearWorkspace(ws);
}

}  // namespace zelk
