// Toolbox call lists: a character matrix of six columns, each row a call
// (a trap number), a push onto the argument stack (a 16- or 32-bit number,
// or the data address of a variable named in the row), or the naming of the
// variable that takes the calls' results.  The list is checked as it runs:
// every call finds its arguments on the stack, every address names the
// data of a variable the list itself pushed, every structure read or
// written lies within that variable's data, and results are written only
// within the result variable.  A fault stops the list with an APL error
// code; the rows before it have taken effect.
//
// Structures in variables are in big-endian order (every 16- and 32-bit
// field high byte first); the drawing side sees them in the host's.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class HostMemoryBlocks;
class Workspace;

namespace hostcall {
// Family 1's write that runs a call list.
constexpr int32_t kToolboxCallList = 1;
}  // namespace hostcall

// What lists leave behind for later lists of the same task.
struct ToolboxListState {
  static constexpr size_t kAlertTextBytes = 256;
  // The text the alerts show, NUL-terminated, in internal characters.
  std::string alertText;
  // The frame pictures are drawn in: top, left, bottom, right (-1 each:
  // the picture's own).
  int16_t pictureFrame[4] = {-1, -1, -1, -1};
  // The address kept for the copy of bytes (0: none): an address the memory
  // family gave out.
  int32_t savedAddress = 0;
};

// Runs the list `value` (an array object) through the task's front end.
// `memory` is the task's memory family, whose addresses the byte copy
// reads.  Answers 0 or an APL error code, and sets `why` when the code
// has a reason to tell (a window's title a window would not give back
// whole).
int ToolboxCallList(Workspace& ws, uint32_t value, ToolboxListState& state,
                    HostMemoryBlocks& memory, std::string& why);

}  // namespace zelk
