// The menu commands that open the inspection windows from a shell window:
// the workspace explorer, a new watch window and the breakpoints dialog.
// A window that offers them hands them here from its command handler.
#pragma once

#include "platform/framework/commander.h"

namespace zelk {

class TAPLShellWindow;

namespace inspection_command {
inline constexpr CommandT kWorkspaceExplorer = 13600;
inline constexpr CommandT kOpenWatchWindow = 13701;
inline constexpr CommandT kBreakpoints = 14103;
inline constexpr CommandT kWatch = 14105;
}  // namespace inspection_command

// The commands the menus of every text window offer (Options > Workspace
// Explorer, the session's Debug > Breakpoints and Watch); the context menu's
// watch command goes through the cursor context instead.
inline bool IsMenuInspectionCommand(CommandT command) {
  return command == inspection_command::kWorkspaceExplorer || command == inspection_command::kBreakpoints ||
         command == inspection_command::kWatch;
}

// Carries out one of the commands for the window's shell; false for any
// other command.  Nothing opens in runtime mode.
bool ObeyInspectionCommand(TAPLShellWindow& window, CommandT command);
// Their status: enabled while the task waits for input and is not busy
// (the explorer whenever there is a task).  False for any other command.
bool InspectionCommandStatus(TAPLShellWindow& window, CommandT command, CommandStatus& status);

}  // namespace zelk
