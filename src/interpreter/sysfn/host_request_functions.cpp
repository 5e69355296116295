// ⎕EDIT: the name in the right argument goes to the task's editor, with the
// mode the header's lock-flag word carries (0 monadic, else the left
// argument); a refusal is raised as the error of its code (NONCE ERROR
// from a task without an editor).
#include "interpreter/sysfn/host_request_functions.h"

#include <algorithm>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"

namespace zelk {

void QuadEdit(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(right + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  constexpr uint64_t kLongestEditorName = 31;
  const uint64_t n = std::min(ElementCount(ws, right), kLongestEditorName);
  // Copied out: the request may let the interpreter's memory move.
  std::vector<uint8_t> name(n);
  for (uint64_t i = 0; i < n; ++i) name[i] = ws.u8(right + obj::kShape + rankBytes + int64_t(i));
  const int mode = int(ws.u32(hdr::kLockFlagWord));
  const int code = EditRequest(ws, name.data(), uint32_t(name.size()), mode);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  // The result: an empty character matrix.
  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kCharacter);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

}  // namespace zelk
