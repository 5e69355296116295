// ⎕CC: drives the session window like a terminal.  A character argument is
// written at the caret; a numeric one is a list of control codes, each
// followed by its parameters: ¯1 reads one key (the result), 0 row column
// positions the caret, 20 reports the caret's line and column and the
// window's width less one (the result), and any other positive code goes to
// the task, which answers 0 or an error.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadCc(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
