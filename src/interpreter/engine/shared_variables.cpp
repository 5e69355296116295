// Shared variables: the front end serves no processor yet, so every read and
// write is answered as for a processor that nobody serves.
#include "interpreter/engine/shared_variables.h"

namespace zelk {

uint16_t ReadSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*variable*/,
                            int64_t /*destination*/, uint32_t /*room*/) {
  return shared::kNotServed;
}

uint16_t WriteSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*handle*/,
                             uint32_t /*value*/) {
  return shared::kNotServed;
}

int RetractSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*variable*/) {
  return 1;
}

}  // namespace zelk
