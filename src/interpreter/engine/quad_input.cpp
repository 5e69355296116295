// ⍞ character input: the line the user types after the prompt already on the
// session line, with the prompt's characters replaced as ⎕PR says, becomes a
// new character value owned by the result register.  ⎕ evaluated input: a
// nested input level whose line's value answers the ⎕.
#include "interpreter/engine/quad_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/tokenizer.h"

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

namespace {

constexpr uint32_t kLevelRoom = 100;
constexpr uint32_t kLevelFrameBytes = 100;
constexpr uint16_t kLevelEntryCount = 1;
constexpr uint32_t kLevelMarkBytes = levelkind::kEvaluatedInputMarkBytes;
constexpr uint16_t kNoRunningFunction = 0xFFFF;
constexpr uint8_t kEvaluatedInputLevel = symrec::kLocalised | levelkind::kEvaluatedInput;
constexpr uint8_t kEvaluatedInputPrompt[] = {ch::kQuad, ch::kColon, ch::kNewline};

}  // namespace

void EnterNestedLevel(Workspace& ws, uint8_t nestedKind) {
  // An execute typed at a suspended function runs under none of its traps.
  const uint32_t trap = RunningTrap(ws);
  const bool toCaller = ErrorsGoToCaller(ws);
  const uint32_t frame = PushSiFrame(ws, kLevelRoom, kLevelFrameBytes, kLevelEntryCount);
  const uint32_t mark = frame - kLevelMarkBytes;
  for (uint32_t i = 0; i < kLevelMarkBytes; ++i) ws.setU8(mark + i, 0xFF);
  ws.setU32(hdr::kStackPointer, mark);
  ws.setU16(hdr::kRunningSymbol, kNoRunningFunction);
  ws.setU8(hdr::kLevelKind, kEvaluatedInputLevel);
  ws.setU8(hdr::kNestedKind, nestedKind);
  ws.setU8(hdr::kExecuteKind, nestedKind);
  ws.orU16(hdr::kExecFlags, exec::kNestedInput | exec::kImmediate);
  if (nestedKind == nestedkind::kEvaluatedInput) {
    ws.clearU16(hdr::kExecFlags,
                exec::kExecuteInProgress | exec::kLineStarted | exec::kErrorsToCaller);
    return;
  }
  // An execute runs within its caller's level as far as errors go: the
  // caller's trap stays armed and its errors surface where the caller's do.
  ws.setU32(hdr::kErrorTrap, trap);
  ws.clearU16(hdr::kExecFlags, exec::kLineStarted | exec::kErrorsToCaller);
  ws.orU16(hdr::kExecFlags, exec::kExecuteInProgress);
  if (toCaller) ws.orU16(hdr::kExecFlags, exec::kErrorsToCaller);
}

int ReadQuadInput(Workspace& ws) {
  if (ws.u8(hdr::kErrorTrapFlags) & trapflag::kControlled) RaiseValueError(ws);
  ws.clearU16(hdr::kExecFlags, exec::kAttentionPending);
  EnterNestedLevel(ws, nestedkind::kEvaluatedInput);
  return ProtectedExecute(ws);
}

int ProtectedExecute(Workspace& ws) {
  bool prompt = true;
  for (;;) {
    const uint16_t flags = ws.u16(hdr::kExecFlags);
    if (flags & exec::kExecuteInProgress) RaiseDomainError(ws);
    if (!(flags & exec::kNestedInput)) return xstate::kStop;
    // A prompt the session has no memory to show is left out: the line is
    // read all the same.  (The error processor asks here again after an
    // error in the input, where no other error could answer the memory.)
    if (prompt && (flags & exec::kDefinitionMode)) {
      UnlessMemoryRefused(
          [&] {
            MarkSessionPrompt(ws);
            PrintDefinitionPrompt(ws);
          },
          [] {});
    } else if (prompt) {
      UnlessMemoryRefused(
          [&] {
            EndOutputLine(ws);
            OutputChars(ws, kEvaluatedInputPrompt, sizeof kEvaluatedInputPrompt);
            MarkSessionPrompt(ws);
            PrintPrompt(ws);
          },
          [] {});
    }
    prompt = true;
    std::string line;
    int read = kLineRead;
    bool refused = false;
    UnlessMemoryRefused([&] { read = ReadSessionLine(ws, line); }, [&] { refused = true; });
    if (refused) {
      // No memory for the line: the asking statement is current again, and
      // WS FULL is its error.
      PopSiFrame(ws);
      RaiseWsFull(ws);
    }
    if (read != kLineRead) {
      // The asking statement is current again, and the attention is its error.
      PopSiFrame(ws);
      RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
    }
    ws.setU16(hdr::kOutputColumn, 0);
    int result;
    try {
      result = ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(line.data()),
                                uint32_t(line.size()));
    } catch (const RecoveryJump& jump) {
      // A line that does not tokenize has been reported: ask again.
      if (jump.point != RecoveryPoint::Reading) throw;
      continue;
    }
    if (result == lineresult::kReady) return xstate::kBeginLine;
    if (result == lineresult::kPromptWritten) prompt = false;
  }
}

bool EndsEvaluatedInput(Workspace& ws) {
  // An execute level (0x1000 with 0x4000) ends its own way, with ⍎.
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (!(flags & exec::kNestedInput) || (flags & exec::kExecuteInProgress)) return false;
  uint32_t position = 0;
  uint32_t length = 0;
  return NextStatementOfLine(ws, &position, &length);
}

int AnswerEvaluatedInput(Workspace& ws) {
  const StackEntry value = ReadStackEntry(ws, StackEntryOffset(ws, 0));
  if ((value.tag & entry::kClassMask) != syn::kValue || !IsLineStartBelow(ws, 1))
    RaiseSyntaxNotValue(ws);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  HandLevelHoldsToCaller(ws);
  PopSiFrame(ws);
  // The asking statement's lookahead was the ⎕ token; the answer takes its
  // place.
  WriteStackEntry(ws, uint32_t(hdr::kResultRegister), StackEntry{value.tag, 0, value.value});
  if ((value.tag & entry::kOwns) && value.value != 0) {
    ws.setU32(value.value + obj::kBackPointer, uint32_t(hdr::kResultRegister));
    ws.setU8(value.value + obj::kTag, obj::kOwnerStack);
  }
  return xstate::kShift;
}

int EndNestedInput(Workspace& ws) {
  // The line ended without answering (its last statement was a branch):
  // the ⎕ still waits for a value.
  return ProtectedExecute(ws);
}

}  // namespace zelk
