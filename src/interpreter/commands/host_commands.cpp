// HOST over the host's shell runner.
#include "interpreter/commands/host_commands.h"

#include "host/shell_runner.h"
#include "interpreter/engine/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_output.h"

namespace zelk {

namespace {

constexpr int kNoRoomAnswer = 4;

}  // namespace

int HostCommandLine(Workspace& ws, const uint8_t* command, uint32_t length) {
  if (length == 0) {
    PrintCommandMessage(ws, "is macos");
    return 0;
  }
  const int64_t answer = HostRunShellCommand(ws.services, command, length, nullptr, 0, kHostCommandTimeLimit);
  if (answer == shellrun::kTooLong) {
    PrintCommandMessage(ws, "ws full");
    return kNoRoomAnswer;
  }
  // The command's last line may have had no line end.
  EndOutputLine(ws);
  return 0;
}

int RunHostCommand(Workspace& ws, const CommandArguments& a) {
  CompactWorkspace(ws);
  uint32_t i = 0;
  while (i < a.list.size() && IsBlankOrTab(a.list[i])) ++i;
  if (HostCommandLine(ws, a.list.data() + i, uint32_t(a.list.size() - i)) != 0) {
    ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
    return command::kRefused;
  }
  return command::kRan;
}

}  // namespace zelk
