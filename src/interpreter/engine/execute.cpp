// Execute: the text is tokenized as a long-form line on a nested level of its
// own (a state-indicator frame saving the statement that ran the execute),
// and the executor runs it; the value its last statement leaves closes the
// level and completes the execute's application.  Errors inside go through
// the error processor like any other: ⎕EA and ⎕EC arm a trap on their level
// that brings the error back to them; any other closes the execute levels on
// its way to the level that stops.
#include "interpreter/engine/execute.h"

#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_memory.h"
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
constexpr uint8_t kExecuteTraps = trapflag::kAlternate | trapflag::kControlled;

// The return codes of ⎕EC, its result's first item.
namespace controlled {
constexpr int32_t kError = 0;
constexpr int32_t kValue = 1;
constexpr int32_t kQuietValue = 2;  // a value a statement would not display
constexpr int32_t kNoValue = 3;
constexpr int32_t kBranch = 4;
constexpr int32_t kEscape = 5;
}  // namespace controlled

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

void PushEmptyMatrix(Workspace& ws) {
  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kInteger);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

// The result of an execute-controlled call: the return code, the error's
// class and subcode, and as its last item the value the top stack entry
// owns, which the result replaces.  Returns state 2.
int AnswerControlled(Workspace& ws, int32_t code, uint16_t errorClass, uint16_t subcode) {
  const uint32_t itemSlot = StackPointer(ws);
  const uint32_t bytes = IntegerItemBytes(1, false) + IntegerItemBytes(2, true) +
                         ValueItemBytes(ws, ws.u32(itemSlot + entry::kValue));
  NestedBuilder result(ws, 3, bytes);
  result.AppendIntegers(&code, 1, false);
  const int32_t type[2] = {errorClass, subcode};
  result.AppendIntegers(type, 2, true);
  result.AppendValue(ws.u32(itemSlot + entry::kValue));
  result.Finish();
  const StackEntry made = PopStackEntry(ws);
  ReleaseObject(ws, ws.u32(itemSlot + entry::kValue));
  MoveEntryTo(ws, itemSlot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, made.value});
  return xstate::kCompleteApplication;
}

// The result of an execute of `kind` whose text produced no value (its level
// closed already).
int AnswerWithoutValue(Workspace& ws, uint8_t kind) {
  if (kind == nestedkind::kExecuteControlled) {
    PushEmptyMatrix(ws);
    return AnswerControlled(ws, controlled::kNoValue, 0, 0);
  }
  PushCapturedOutput(ws);
  return xstate::kCompleteApplication;
}

// Closes the execute level on top (its line already released) and leaves
// the result of a text that produced no value.
int FinishWithoutValue(Workspace& ws) {
  const uint8_t kind = ws.u8(hdr::kExecuteKind);
  HandLevelHoldsToCaller(ws);
  PopSiFrame(ws);
  return AnswerWithoutValue(ws, kind);
}

// Closes levels up to and including the innermost execute of `kind`.  Only
// execute levels lie between: a called function starts without the trap
// that led here.
void CloseExecutesThrough(Workspace& ws, uint8_t kind) {
  for (;;) {
    const bool executeLevel =
        (ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress) &&
        (ws.u8(hdr::kLevelKind) & symrec::kKindMask) == levelkind::kEvaluatedInput;
    if (!executeLevel) RaiseSystemError(ws);
    // A level whose text did not tokenize has no line and holds nothing
    // above its mark.
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    if (line != 0) {
      PopRunningLine(ws);
      ws.setU32(hdr::kCurrentLine, 0);
      ReleaseObject(ws, line);
    }
    const uint8_t closed = ws.u8(hdr::kExecuteKind);
    PopSiFrame(ws);
    if (closed == kind) return;
  }
}

// A lexical error in the text, reported already (unless a trap is armed):
// the execute level closes and the error is raised again where the execute
// was called, without a second report.  Under ⎕EA or ⎕EC the level's own
// trap takes it instead.
[[noreturn]] void RaiseTokenizerErrorInCaller(Workspace& ws) {
  EndCapture(ws);
  const uint16_t errorClass = ws.u16(hdr::kErrorClass);
  const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
  const uint16_t code = ws.u16(hdr::kErrorCode);
  const uint32_t number = ws.u32(hdr::kErrorNumber);
  ws.clearU8(hdr::kSelectionFlags, selection::kClearedByErrors);
  ws.clearU8(hdr::kModeFlags, mode::kClearedByErrors);
  ws.clearU16(hdr::kExecFlags, exec::kFormattingCapture | exec::kFullPrecision);
  const bool trapped = ws.u8(hdr::kErrorTrapFlags) & kExecuteTraps;
  if (!trapped) {
    PopSiFrame(ws);
    ReleaseErrorMessage(ws);
  }
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
  ws.setU32(hdr::kErrorNumber, number);
  ws.setU16(hdr::kErrorLine, uint16_t(ws.u32(hdr::kLineNumber)));
  ws.clearU8(hdr::kStatusFlags, status::kOwnErrorText);
  if (RunningTrap(ws) == 0) ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  ProcessError(ws, code, code, nullptr, 0);
}

// A definition opened by an executed text ends with the text: no later line
// is read into it.
void CloseExecutedDefinition(Workspace& ws) {
  if (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode) ReportSiDamage(ws);
}

// Runs a text on a new execute level of `kind`.  The result completes the
// call at once (an empty or blank text, a command) or when the line ends.
void RunText(Workspace& ws, const std::vector<uint8_t>& text, uint8_t kind) {
  const uint32_t length = uint32_t(text.size());
  if (length == 0) {
    AnswerWithoutValue(ws, kind);
    return;
  }
  // A command's output is captured as the result of ⍎, unless ⍎ stands
  // first in its statement, where nothing takes the result.
  uint32_t first = 0;
  while (first < length && text[first] == ch::kBlank) ++first;
  const bool leftmost = ClassOf(ws.u8(hdr::kResultRegister)) == syn::kLeftEnd;
  if (kind == nestedkind::kExecute && first < length && text[first] == ch::kRightParen &&
      !leftmost && ws.services)
    ws.services->BeginOutputCapture();

  const uint32_t current = ws.u32(hdr::kCurrentLine);
  const uint16_t nesting = current != 0 ? ws.u16(current + line::kNestingLevel) : 0;
  ws.setU16(hdr::kExecuteNesting, nesting);
  // ⎕EC's level keeps the caller's error state apart: errors it traps leave
  // the caller's ⎕ET and ⎕ERM as they were.
  ws.orU8(hdr::kModeFlags,
          kind == nestedkind::kExecuteControlled ? mode::kSaveErrorState : mode::kExecuteFrame);
  EnterNestedLevel(ws, kind);
  if (kind == nestedkind::kExecuteAlternate) {
    ws.orU8(hdr::kErrorTrapFlags, trapflag::kAlternate);
    ws.clearU8(hdr::kErrorTrapFlags, trapflag::kControlled);
  } else if (kind == nestedkind::kExecuteControlled) {
    ws.orU8(hdr::kErrorTrapFlags, trapflag::kControlled);
    ws.clearU8(hdr::kErrorTrapFlags, trapflag::kAlternate);
  }

  int result;
  try {
    result = ProcessValueText(ws, text.data(), length);
  } catch (const RecoveryJump& jump) {
    if (jump.point != RecoveryPoint::Reading) throw;
    CloseExecutedDefinition(ws);
    RaiseTokenizerErrorInCaller(ws);
  }
  if (result == lineresult::kReady) {
    const uint32_t line = ws.u32(hdr::kNextLine);
    ws.setU16(line + line::kNestingLevel, ws.u16(hdr::kExecuteNesting));
    ws.orU8(hdr::kStatusFlags, status::kExecuteWaiting);
    return;
  }
  // A blank text, a system command that ran, or a definition.
  CloseExecutedDefinition(ws);
  ReleasePendingLine(ws);
  if (!(ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress)) AbandonLine(ws);
  FinishWithoutValue(ws);
}

// The characters of a text argument (RANK ERROR above rank 1).
std::vector<uint8_t> TextOf(Workspace& ws, uint32_t array) {
  const uint32_t rank = ArrayRank(ws, array);
  if (rank > 1) RaiseRankError(ws);
  const uint32_t length = rank == 0 ? 1 : ws.u32(array + obj::kShape);
  const uint8_t* data = ws.at(array + obj::kShape + 4 * rank, length);
  return std::vector<uint8_t>(data, data + length);
}

// The right argument of ⍎ or ⎕EA: a number is its own result; a text runs.
void ExecuteArgument(Workspace& ws, uint32_t right, uint8_t kind) {
  if (ws.u8(right + obj::kType) != etype::kCharacter) {
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t copy = CopyHeldObject(ws, ws.u32(kRightHolder));
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, copy});
    SetOwner(ws, copy, obj::kOwnerStack, slot);
    return;
  }
  // The text is copied out: the level's frame may move the heap.
  RunText(ws, TextOf(ws, right), kind);
}

// After the expression of ⎕EA failed (its level closed): the alternate, the
// left argument still on the stack top, runs as plain execute.
void RunAlternate(Workspace& ws) {
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
  const uint32_t alternate = ResolveEntryValue(ws, StackEntryOffset(ws, 0));
  if (ws.u8(alternate + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  RunText(ws, TextOf(ws, alternate), nestedkind::kExecute);
}

}  // namespace

void ExecuteMonadic(Workspace& ws, uint32_t, uint32_t right, uint32_t functionEntry,
                    uint32_t propertyWord) {
  if (CallHasAxis(ws, functionEntry, propertyWord)) RaiseAxisError(ws);
  EndCapture(ws);
  if (ws.u8(right + obj::kType) == etype::kNested) RaiseDomainError(ws);
  ExecuteArgument(ws, right, nestedkind::kExecute);
}

void ExecuteAlternate(Workspace& ws, uint32_t, uint32_t right, uint32_t, uint32_t) {
  EndCapture(ws);
  ExecuteArgument(ws, right, nestedkind::kExecuteAlternate);
}

void ExecuteControlled(Workspace& ws, uint32_t, uint32_t right, uint32_t, uint32_t) {
  EndCapture(ws);
  if (ws.u8(right + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  ExecuteArgument(ws, right, nestedkind::kExecuteControlled);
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
  const uint8_t kind = ws.u8(hdr::kExecuteKind);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  HandLevelHoldsToCaller(ws);
  PopSiFrame(ws);
  // The value's slot lies below the closed level's frame, out of reach of
  // the push; a compaction meanwhile updates it there.
  const uint32_t slot = PushEmptyEntry(ws);
  const StackEntry answer = ReadStackEntry(ws, valueSlot);
  WriteStackEntry(ws, slot, answer);
  if ((answer.tag & entry::kOwns) && answer.value != 0)
    SetOwner(ws, answer.value, obj::kOwnerStack, slot);
  if (kind != nestedkind::kExecuteControlled) return xstate::kCompleteApplication;
  // A function that gives no result leaves no value.
  if (answer.value == 0) {
    PopStackEntry(ws);
    return AnswerWithoutValue(ws, kind);
  }
  return AnswerControlled(ws, answer.aux != 0 ? controlled::kQuietValue : controlled::kValue, 0, 0);
}

int EndExecuteLine(Workspace& ws) { return FinishWithoutValue(ws); }

int AnswerControlledBranch(Workspace& ws, int32_t target) {
  const uint32_t data = AllocateArray(ws, 1, 0, etype::kInteger);
  ws.setI32(data, target);
  return AnswerControlled(ws, controlled::kBranch, 0, 0);
}

int EscapeFromControlledExecute(Workspace& ws) {
  CloseExecutesThrough(ws, nestedkind::kExecuteControlled);
  PushEmptyMatrix(ws);
  return AnswerControlled(ws, controlled::kEscape, 0, 0);
}

void ExecuteErrorExit(Workspace& ws) {
  EndCapture(ws);
  PopSiFrame(ws);
  // A function that ran the execute is suspended at the execute.
  SuspendRunningLine(ws);
  FinishError(ws);
}

void FinishExecuteTrap(Workspace& ws, std::string_view name) {
  // The alternate, or ⎕EC's answer, is made here, inside the error
  // processor.  Memory the system refuses it is WS FULL of the statement
  // that ran ⎕EA or ⎕EC: its levels are closed first, so that the error is
  // no longer theirs to trap.
  const bool alternate = ws.u8(hdr::kErrorTrapFlags) & trapflag::kAlternate;
  bool closed = false;
  UnlessMemoryRefused(
      [&] {
        EndCapture(ws);
        if (alternate) {
          CloseExecutesThrough(ws, nestedkind::kExecuteAlternate);
          closed = true;
          KeepErrorName(ws, name);
          RunAlternate(ws);
          throw RecoveryJump{RecoveryPoint::Execution, xstate::kCompleteApplication};
        }
        // The error goes into ⎕EC's result, and the caller's last error (saved
        // with the level) comes back.
        const uint16_t errorClass = ws.u16(hdr::kErrorClass);
        const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
        const uint32_t message = ws.u32(hdr::kErrorMessage);
        const uint32_t length = message != 0 ? ws.u32(message + obj::kShape) : 0;
        const uint8_t* text = length != 0 ? ws.at(message + obj::kShape + 4, length) : nullptr;
        std::vector<uint8_t> report(text, text + length);
        if (message == 0) report.assign(name.begin(), name.end());
        ws.setU16(hdr::kErrorClass, 0);
        ws.setU16(hdr::kErrorSubcode, 0);
        CloseExecutesThrough(ws, nestedkind::kExecuteControlled);
        closed = true;
        PushMessageMatrix(ws, report);
        throw RecoveryJump{RecoveryPoint::Execution,
                           AnswerControlled(ws, controlled::kError, errorClass, subcode)};
      },
      [&] {
        if (!closed)
          CloseExecutesThrough(ws, alternate ? nestedkind::kExecuteAlternate : nestedkind::kExecuteControlled);
      });
  RaiseWsFull(ws);
}

}  // namespace zelk
