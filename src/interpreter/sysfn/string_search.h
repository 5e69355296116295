// ⎕SS: where strings occur in a text, or the text with them replaced.  The
// argument is a nested vector: the text, one string or a list of strings to
// search for, and optionally what to put in their place.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadSs(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
