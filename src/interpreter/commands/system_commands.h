// The system commands built so far: )OFF ends the session and )CLEAR
// replaces the workspace by a clear one.  Every other command word is
// INCORRECT COMMAND until its command row arrives.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Command routines: the text after the command word (blanks skipped).
int OffCommand(Workspace& ws, const uint8_t* argument, uint32_t length);
int ClearCommand(Workspace& ws, const uint8_t* argument, uint32_t length);

}  // namespace zelk
