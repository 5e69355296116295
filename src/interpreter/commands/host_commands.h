// The commands that hand work to the host: HOST runs a shell command with
// its output in the session, EDIT opens the task's editor on an object (or
// on a new one), DISP prints the display picture of a variable row by row.
#pragma once

#include <cstdint>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

// The shell's time limit for the HOST command: ten thousand seconds without
// output.
constexpr uint32_t kHostCommandTimeLimit = 10000;

// Runs a command through the shell with its output in the session.  An
// empty command prints IS MACOS; a command too long for the shell prints WS
// FULL and answers 4.  Answers 0 otherwise.
int HostCommandLine(Workspace& ws, const uint8_t* command, uint32_t length);

// )HOST command: the raw rest of the line.
int RunHostCommand(Workspace& ws, const CommandArguments& a);

// )EDIT with no name: the editor on a new object.  A refusal is reported as
// ERROR IN )EDIT: and its message (unless an error trap is set), and the
// command still counts as run.
int EditWithoutName(Workspace& ws, const CommandArguments& a);
// )EDIT [mode] name: modes 0 to 2.
int EditNamedObject(Workspace& ws, const CommandArguments& a);

// )DISP name: the display picture of a variable row by row; VALUE ERROR,
// DOMAIN ERROR (not a variable) and WS FULL as messages.
int DisplayVariable(Workspace& ws, const CommandArguments& a);

}  // namespace zelk
