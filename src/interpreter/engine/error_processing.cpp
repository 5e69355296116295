// Error processing.  Until the read-execute loop and its reports exist, an
// error leaves for the execution recovery point at the end of the line.
#include "interpreter/engine/error_processing.h"

#include "interpreter/engine/recovery.h"

namespace zelk {

namespace {
constexpr int kStateEndOfLine = 15;
}

void ProcessError(Workspace& /*ws*/, uint16_t /*displayCode*/, uint16_t /*raisedCode*/,
                  const uint8_t* /*text*/, uint32_t /*textLength*/) {
  throw RecoveryJump{RecoveryPoint::Execution, kStateEndOfLine};
}

}  // namespace zelk
