// Values the host services write: a service writes its result as an
// exchange array (the heap object without its back pointer) at the heap top,
// and the system function makes it its result in place.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Makes the exchange array at the heap top the array that the stack entry at
// `slot` (pushed empty before the service ran, so that nothing moves the
// heap top meanwhile) owns, and a nested array of simple scalars of one type
// the simple array of that type.  SYSTEM ERROR when the service left no
// sound array within the free space.
void AdoptHostResult(Workspace& ws, uint32_t slot);

}  // namespace zelk
