// ⎕UCS and ⎕AF: characters and their numbers.  ⎕UCS converts between the
// internal characters and Unicode code points (0 to 65535), ⎕AF between the
// internal characters and their own codes (0 to 255).  The result has the
// argument's shape and the other type.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// System-function handlers: the argument objects (left 0) with the right
// descriptor set up over the right argument; the result is left on the
// stack top.  A nested argument is DOMAIN ERROR for ⎕UCS and NONCE ERROR for
// ⎕AF; a number out of range or not whole is DOMAIN ERROR.
void QuadUcs(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
void QuadAf(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
