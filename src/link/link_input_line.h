// The line of an input-line request (kInputLine: the resume mode, then the
// line, in the interpreter's characters).  A line goes as a string item; a
// line that holds a NUL, where a string item would end, goes as a null
// string item followed by a block of the whole line.  A server that reads
// only the string item finds no line there and refuses the request, as it
// refuses a line too long: nothing of the line runs, never a cut one.
#pragma once

#include <string_view>

namespace zelk {

class APLLink;

// Adds the line's items to the request being built.
void AddInputLine(APLLink& link, std::string_view line);

// The line of a received input-line request, whole (it lies in the link's
// receive buffer until the next message); false when the request carries
// none.
bool GetInputLine(const APLLink& link, std::string_view& line);

}  // namespace zelk
