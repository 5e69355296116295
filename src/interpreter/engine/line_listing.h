// Listing a tokenized line back as APL text: the label, control-structure
// indentation, every token in its canonical form, diamonds between
// statements and the comment.  The listing also records where the token the
// executor stopped at begins, which places the caret of an error report.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Writes the line object at `line` and a final line end (none when
// `endLine` is false: the edit request leaves the line open for typing).
// When a token's number (counted from the right as the executor reads)
// equals the token counter (header 356), the output column there goes to
// the caret column (394) and the output line counter to 400.
void ListLine(Workspace& ws, uint32_t line, bool endLine = true);

}  // namespace zelk
