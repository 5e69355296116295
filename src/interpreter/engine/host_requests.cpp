// The host requests not served yet.
#include "interpreter/engine/host_requests.h"

namespace zelk {

uint16_t ListLibrary(Workspace& /*ws*/, uint32_t /*rightObject*/, uint32_t /*leftObject*/,
                     int64_t /*result*/, uint32_t /*room*/) {
  return hostreq::kNotServed;
}

uint16_t HostCallWrite(Workspace& /*ws*/, uint32_t /*family*/, uint32_t /*subFunction*/,
                       uint32_t /*valueObject*/) {
  return hostreq::kNotServed;
}

}  // namespace zelk
