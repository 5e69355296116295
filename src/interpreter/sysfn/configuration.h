// ⎕CONF: item ⎕CONF value sets one of nine configuration items and returns
// its value before the call (or, for the items the host no longer keeps,
// the value given).  The kept items live in the workspace header and so are
// saved with it: the attention setting (5), the time-format code (6) and a
// word kept for programs (7); the component-file container name (8) lives
// in the host block.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

void QuadConf(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
              uint32_t propertyWord);

}  // namespace zelk
