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

// The token a number (as the executor counts) names in the line object at
// `line`: the offset just past its last byte; for a record's start marker,
// that of the record's first token.  -1 when the number names none.
int64_t TokenEndOfNumber(Workspace& ws, uint32_t line, uint32_t number);

// Writes the line as it was typed when it is one of the lines kept for that
// (Workspace::typedLines), and records in the caret column (394) the output
// column of the token the counter names (the line's start when it names
// none); false, with nothing written, for any other line.
bool ListTypedLine(Workspace& ws, uint32_t line);

}  // namespace zelk
