// The system command processor's entry: a line that starts with ")".
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Runs one system command from its text (starting at the ")").  Returns 8
// when the line held nothing after ")" and the prompt has been written, 12
// after INCORRECT COMMAND, 0 when the command ran.
int ExecuteSystemCommand(Workspace& ws, const uint8_t* text, uint32_t length);

// Writes message number code / 4 on a line of its own.
void PrintMessage(Workspace& ws, uint16_t code);

}  // namespace zelk
