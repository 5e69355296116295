// The error-signalling system functions: ⎕ES signals an error by class and
// subcode or with a message of the program's own, ⎕ERS by error number.  The
// error is raised as if it happened in the caller of the function (or plain
// execute) that signals it, or where ⎕EA or ⎕EC takes it; a zero signal clears the last error instead, and
// an empty one does nothing.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕ES R, L ⎕ES R, ⎕ERS R and L ⎕ERS R on their loaded arguments.  A call
// that signals nothing leaves an empty numeric vector that is not displayed.
void QuadEsMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                   uint32_t functionEntry, uint32_t propertyWord);
void QuadEsDyadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                  uint32_t functionEntry, uint32_t propertyWord);
void QuadErsMonadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                    uint32_t functionEntry, uint32_t propertyWord);
void QuadErsDyadic(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                   uint32_t functionEntry, uint32_t propertyWord);

}  // namespace zelk
