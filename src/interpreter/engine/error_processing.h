// The error processor: applies error trapping, unwinds, builds and prints the
// three-line report, and leaves for the execution recovery point.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// displayCode is shown; raisedCode is what trapping tests.  text and
// textLength carry a message of the caller's own (⎕ES), else null and 0.
[[noreturn]] void ProcessError(Workspace& ws, uint16_t displayCode, uint16_t raisedCode,
                               const uint8_t* text, uint32_t textLength);

}  // namespace zelk
