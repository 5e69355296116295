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

int32_t OfferSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, int64_t /*record*/,
                            uint32_t /*value*/, uint32_t* handle) {
  constexpr uint32_t kNoHandle = 0x80000000;
  *handle = kNoHandle;
  return 1;
}

int32_t SharedVariableCoupling(uint32_t /*processor*/) { return 1; }

int32_t SharedVariableControl(uint32_t /*processor*/) { return 0; }

std::vector<int32_t> SharedVariableQuery() { return {shared::kFrontEndProcessor}; }

}  // namespace zelk
