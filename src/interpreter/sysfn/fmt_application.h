// Dyadic ⎕FMT: a format of phrases applied to the columns of a simple array
// of rank 2 or less (a vector is one column), in two passes over the
// phrases: the first finds the row width, the second writes every column
// into the blank result.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The argument descriptors are loaded; the character matrix result is left
// owned by a new top stack entry.  DOMAIN ERROR for a format that is not
// characters, empty or blank, or malformed, for a nested argument, a G
// pattern longer than 255 or without a selector and a position left of the
// row start; RANK ERROR for a format of rank 2 or more and an argument of
// rank 3 or more; WS FULL for a result beyond 32 bits.
void FormatBySpecification(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                           uint32_t functionEntry, uint32_t propertyWord);

}  // namespace zelk
