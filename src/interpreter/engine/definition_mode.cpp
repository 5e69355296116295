// Definition mode entries of the tokenizer.  Until definitions can be made,
// a ∇ line is refused with NONCE ERROR and leaves nothing open behind it.
#include "interpreter/engine/definition_mode.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

[[noreturn]] void RefuseDefinition(Workspace& ws) {
  ReleasePendingLine(ws);
  ws.setU16(hdr::kDefinitionState, 0);
  ws.clearU16(hdr::kExecFlags, zelk::exec::kDefinitionMode);
  RaiseNonceError(ws);
}

}  // namespace

int StoreDefinitionLine(Workspace& ws) { RefuseDefinition(ws); }

int EditorCommand(Workspace& ws, const uint8_t*, uint32_t, uint32_t, uint32_t&) {
  RefuseDefinition(ws);
}

uint32_t ParseFunctionHeader(Workspace& ws, const uint8_t*, uint32_t, uint32_t) {
  RefuseDefinition(ws);
}

}  // namespace zelk
