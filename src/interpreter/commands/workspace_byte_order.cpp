// Whole-workspace byte-order conversion.
#include "interpreter/commands/workspace_byte_order.h"

namespace zelk {

const char* SwapWorkspaceImage(uint8_t* /*image*/, uint32_t /*length*/) { return "ws invalid"; }

}  // namespace zelk
