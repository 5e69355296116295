// Giving back the symbol references held by the name tokens of a stored line
// or function when its object is released.
#include "interpreter/engine/heap.h"

namespace zelk {

// No object holds name references until tokenized lines exist.
void ReleaseNameReferences(Workspace& /*ws*/, uint32_t /*offset*/) {}

}  // namespace zelk
