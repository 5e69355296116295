// Execute: the text is tokenized as a long-form line on a nested level of its
// own (a state-indicator frame saving the statement that ran ⍎), and the
// executor runs it; the value its last statement leaves closes the level and
// completes the ⍎ application.  Errors inside go through the error processor
// like any other; one that is not trapped closes the execute levels on its
// way to the level that stops.
#include "interpreter/engine/execute.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

constexpr int64_t kRightHolder = hdr::kRightDescriptor + desc::kHolderPointer;

void EndCapture(Workspace& ws) {
  if (ws.services) ws.services->EndOutputCapture();
}

// The result of an execute whose text produced no value: the output a system
// command wrote while it was captured, without its last line end, or an
// empty numeric vector when nothing was captured.
void PushCapturedOutput(Workspace& ws) {
  const int64_t length = ws.services ? ws.services->GetCapturedLength() : -1;
  if (length < 0) {
    PushQuietEmptyVector(ws);
    return;
  }
  std::vector<uint8_t> text(size_t(length) + 1);
  if (ws.services->CopyCapturedOutput(text.data()) != 0) text.clear();
  text.resize(size_t(length));
  EndCapture(ws);
  if (!text.empty() && text.back() == ch::kNewline) text.pop_back();
  const uint32_t shape = AllocateArray(ws, int64_t(text.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(text.size()));
  if (!text.empty()) std::memcpy(ws.at(shape + 4, int64_t(text.size())), text.data(), text.size());
}

// Closes the execute level on top (its line already released) and leaves
// the result of a text that produced no value.
int FinishWithoutValue(Workspace& ws) {
  PopSiFrame(ws);
  PushCapturedOutput(ws);
  return xstate::kCompleteApplication;
}

// A lexical error in the text, reported already (unless a trap is armed):
// the execute level closes and the error is raised again where ⍎ was
// called, without a second report.
[[noreturn]] void RaiseTokenizerErrorInCaller(Workspace& ws) {
  EndCapture(ws);
  const uint16_t errorClass = ws.u16(hdr::kErrorClass);
  const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
  const uint16_t code = ws.u16(hdr::kErrorCode);
  const uint32_t number = ws.u32(hdr::kErrorNumber);
  ws.clearU8(hdr::kSelectionFlags, selection::kClearedByErrors);
  ws.clearU8(hdr::kModeFlags, mode::kClearedByErrors);
  ws.clearU16(hdr::kExecFlags, exec::kFormattingCapture | exec::kFullPrecision);
  PopSiFrame(ws);
  ReleaseErrorMessage(ws);
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
  ws.setU32(hdr::kErrorNumber, number);
  ws.setU16(hdr::kErrorLine, uint16_t(ws.u32(hdr::kLineNumber)));
  ws.clearU8(hdr::kStatusFlags, status::kOwnErrorText);
  if (ws.u32(hdr::kErrorTrap) == 0) ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  ProcessError(ws, code, code, nullptr, 0);
}

}  // namespace

void ExecuteMonadic(Workspace& ws, uint32_t, uint32_t right, uint32_t functionEntry,
                    uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  EndCapture(ws);
  const uint8_t type = ws.u8(right + obj::kType);
  if (type == etype::kNested) RaiseDomainError(ws);
  if (type != etype::kCharacter) {
    // A number is its own result.
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t copy = CopyHeldObject(ws, ws.u32(kRightHolder));
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, copy});
    SetOwner(ws, copy, obj::kOwnerStack, slot);
    return;
  }
  const uint32_t rank = ArrayRank(ws, right);
  if (rank > 1) RaiseRankError(ws);
  const uint32_t length = rank == 0 ? 1 : ws.u32(right + obj::kShape);
  if (length == 0) {
    PushQuietEmptyVector(ws);
    return;
  }
  // The text is copied out: the level's frame may move the heap.
  const uint8_t* data = ws.at(right + obj::kShape + 4 * rank, length);
  std::vector<uint8_t> text(data, data + length);

  // A command's output is captured as the result, unless ⍎ stands first in
  // its statement, where nothing takes the result.
  uint32_t first = 0;
  while (first < length && text[first] == ch::kBlank) ++first;
  const bool leftmost = ClassOf(ws.u8(hdr::kResultRegister)) == syn::kLeftEnd;
  if (first < length && text[first] == ch::kRightParen && !leftmost && ws.services)
    ws.services->BeginOutputCapture();

  const uint32_t current = ws.u32(hdr::kCurrentLine);
  const uint16_t nesting = current != 0 ? ws.u16(current + line::kNestingLevel) : 0;
  ws.setU16(hdr::kExecuteNesting, nesting);
  ws.orU8(hdr::kModeFlags, mode::kExecuteFrame);
  EnterNestedLevel(ws, nestedkind::kExecute);

  int result;
  try {
    result = ProcessInputLine(ws, text.data(), length);
  } catch (const RecoveryJump& jump) {
    if (jump.point != RecoveryPoint::Reading) throw;
    RaiseTokenizerErrorInCaller(ws);
  }
  if (result == lineresult::kReady) {
    const uint32_t line = ws.u32(hdr::kNextLine);
    ws.setU16(line + line::kNestingLevel, ws.u16(hdr::kExecuteNesting));
    ws.orU8(hdr::kStatusFlags, status::kExecuteWaiting);
    return;
  }
  // A blank text, or a system command that ran.
  ReleasePendingLine(ws);
  if (!(ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress)) AbandonLine(ws);
  FinishWithoutValue(ws);
}

bool EndsExecute(Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (!(flags & exec::kExecuteInProgress) || !(flags & exec::kNestedInput)) return false;
  uint32_t position = 0;
  uint32_t length = 0;
  return NextStatementOfLine(ws, &position, &length);
}

int AnswerExecute(Workspace& ws) {
  const uint32_t valueSlot = StackEntryOffset(ws, 0);
  const StackEntry value = ReadStackEntry(ws, valueSlot);
  if (ClassOf(value.tag) != syn::kValue || !IsLineStartBelow(ws, 1)) RaiseSyntaxNotValue(ws);
  // A name's value is copied: the result must outlive any change to it.
  if (!(value.tag & entry::kOwns)) MaterializeStackValue(ws, valueSlot);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  PopSiFrame(ws);
  // The value's slot lies below the closed level's frame, out of reach of
  // the push; a compaction meanwhile updates it there.
  const uint32_t slot = PushEmptyEntry(ws);
  const StackEntry answer = ReadStackEntry(ws, valueSlot);
  WriteStackEntry(ws, slot, answer);
  if ((answer.tag & entry::kOwns) && answer.value != 0)
    SetOwner(ws, answer.value, obj::kOwnerStack, slot);
  return xstate::kCompleteApplication;
}

int EndExecuteLine(Workspace& ws) { return FinishWithoutValue(ws); }

void ExecuteErrorExit(Workspace& ws) {
  EndCapture(ws);
  PopSiFrame(ws);
  PopToFrameMark(ws, 0);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  ws.clearU16(hdr::kExecFlags, exec::kLineStarted);
  FinishError(ws);
}

}  // namespace zelk
