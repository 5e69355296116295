// The commands that hand work to the host: HOST runs a shell command with
// its output in the session.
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

}  // namespace zelk
