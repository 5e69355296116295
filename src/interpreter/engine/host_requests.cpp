// The host request not served yet.
#include "interpreter/engine/host_requests.h"

namespace zelk {

uint16_t HostCallWrite(Workspace& /*ws*/, uint32_t /*family*/, uint32_t /*subFunction*/,
                       uint32_t /*valueObject*/) {
  return hostreq::kNotServed;
}

}  // namespace zelk
