// ⍞ character input: the line the user types after the prompt already on the
// session line, with the prompt's characters replaced as ⎕PR says, becomes a
// new character value owned by the result register.
#include "interpreter/engine/quad_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/commands/session_glue.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"

namespace zelk {

namespace {

constexpr int64_t kSavedExecFlags = hdr::kWorkArea;  // u16 at 56 while ⍞ reads
constexpr uint8_t kOwnsValue = entry::kOwns | 1;

// The execution flags as they were before the read, less a pending attention.
void RestoreExecFlags(Workspace& ws) { ws.setU16(hdr::kExecFlags, ws.u16(kSavedExecFlags)); }

}  // namespace

int ReadQuoteQuadInput(Workspace& ws) {
  ws.setU16(kSavedExecFlags, ws.u16(hdr::kExecFlags) & ~exec::kAttentionPending);
  ws.clearU16(hdr::kExecFlags, exec::kAttentionPending | exec::kLineStarted);
  ws.orU16(hdr::kExecFlags, quadio::kCharacterInput);
  CompactWorkspace(ws);

  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - int64_t(ws.u32(hdr::kHeapTop)) -
                       int64_t(quadio::kCharacterInputMargin);
  if (room < 0) {
    RestoreExecFlags(ws);
    RaiseWsFull(ws);
  }
  const uint32_t limit = uint32_t(std::min<int64_t>(room, quadio::kMaxCharacterInput));
  if (limit <= ws.u16(hdr::kOutputColumn)) {
    RestoreExecFlags(ws);
    RaiseWsFull(ws);
  }

  // The line is read into a buffer of our own: nothing may allocate in the
  // workspace while the host writes it.
  std::vector<uint8_t> line(limit);
  uint32_t length = limit;
  if (ReadCharacterInput(ws, length, line.data()) == 0) {
    RestoreExecFlags(ws);
    RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
  }
  length = std::min(length, limit);

  const uint32_t rank = length == 1 ? 0 : 1;
  const uint32_t array = AllocateRawObject(ws, 4 + 4 * rank + length);
  ws.setU8(array + obj::kType, etype::kCharacter);
  ws.setU8(array + obj::kZero, 0);
  ws.setU16(array + obj::kRankBytes, uint16_t(4 * rank));
  if (rank == 1) ws.setU32(array + obj::kShape, length);
  if (length > 0)
    std::memcpy(ws.at(array + obj::kShape + 4 * rank, length), line.data(), length);
  RestoreExecFlags(ws);
  WriteStackEntry(ws, uint32_t(hdr::kResultRegister), StackEntry{kOwnsValue, 0, array});
  return xstate::kShift;
}

int ReadQuadInput(Workspace& ws) {
  // Evaluated input needs a nested input level of the executor, which is
  // not built yet.
  RaiseNonceError(ws);
}

}  // namespace zelk
