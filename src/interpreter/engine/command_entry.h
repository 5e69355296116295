// The system command entry: a line that starts with ")".  The commands
// themselves are the command rows of the vocabulary.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// What the command entry and a command's routine return.
namespace command {
constexpr int kRan = 0;
constexpr int kPromptWritten = 8;  // the line held nothing after ")"
constexpr int kRefused = 12;       // INCORRECT COMMAND was written
}  // namespace command

// Runs one system command from its text (starting at the ")").  Returns 8
// when the line held nothing after ")" and the prompt has been written, 12
// after INCORRECT COMMAND, else what the command's routine returns (0 when
// it ran).  A word no command row has, or one followed by other than blanks
// or the end, is INCORRECT COMMAND.
int ExecuteSystemCommand(Workspace& ws, const uint8_t* text, uint32_t length);

// Writes message number code / 4 on a line of its own.
void PrintMessage(Workspace& ws, uint16_t code);

// INCORRECT COMMAND, returning kRefused: for a command that refuses its
// argument.
int RefuseCommand(Workspace& ws);

}  // namespace zelk
