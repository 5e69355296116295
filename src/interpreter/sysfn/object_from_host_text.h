// An object from the text an editor holds: a function's lines, or a
// variable's name followed by the rows of a character matrix, lines
// separated by line ends (13), in internal characters.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

namespace hosttext {
constexpr int kFunction = 0;
constexpr int kVariable = 1;
}  // namespace hosttext

// Defines the object; returns 0, or an error code: 12 for an unknown kind;
// for a function 112 (DEFN ERROR) when its lines are refused; for a
// variable 8 when the text has no name line or the name holds something
// that is not a variable, 104 when its reference count is full, 108 when the
// symbol table has no free record.  Nothing changes on an error.  The
// symbol record defined goes to *record.
uint16_t DefineObjectFromHostText(Workspace& ws, const std::vector<uint8_t>& text, int kind,
                                  int64_t* record);

}  // namespace zelk
