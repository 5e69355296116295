// The branch arrow: →N goes to line N of the running function (or resumes a
// suspended one when typed at its level), →⍬ goes on, → alone leaves the
// suspended functions.  A branch clears no control frame: a structure left
// by it keeps its frame until its level's next structure or the return.
#include "interpreter/engine/branch.h"

#include <vector>

#include "base/charset.h"
#include "interpreter/engine/control_frames.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;

bool StatementMarkAt(const Workspace& ws, uint64_t at) {
  if (at + entry::kBytes > ws.size()) return false;
  return ws.u8(at) == entry::kLineStartTag && ws.u8(at + entry::kValue) == 0;
}

void RequireBranchAlone(Workspace& ws) {
  if ((ws.u8(kRegister) & entry::kClassMask) != syn::kLeftEnd) RaiseSyntaxNotValue(ws);
}

bool LineTraced(const Workspace& ws) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  return line != 0 && (ws.u8(line + obj::kFlags) & line::kTraced);
}

// A traced branch shows "→" and its target (internal characters) on the
// trace line.
void TraceBranch(Workspace& ws, const uint8_t* target, uint16_t length) {
  PrintTracePrefix(ws);
  OutputChar(ws, ch::kRightArrow);
  OutputChars(ws, target, length);
  OutputChar(ws, ch::kNewline);
}

// The target of →V: the first element of a vector, or a scalar's element.
// Returns false for an empty vector.
bool BranchTarget(Workspace& ws, uint32_t valueEntry, int32_t* target) {
  const StackEntry e = ReadStackEntry(ws, valueEntry);
  const uint8_t cls = e.tag & entry::kClassMask;
  if (!(e.tag & entry::kOwns) && cls != syn::kValue && cls != syn::kLeftArgument)
    RaiseSyntaxNotFunction(ws);
  const uint32_t value = ResolveEntryValue(ws, valueEntry);
  const uint32_t rank = ArrayRank(ws, value);
  if (rank > 1) RaiseRankError(ws);
  if (rank == 1 && ws.u32(value + obj::kShape) == 0) return false;
  *target = ValueToInteger(ws, ws.u8(value + obj::kType), value + obj::kShape + 4 * rank);
  return true;
}

// The branch typed at a suspended level goes on in the running function;
// inside evaluated input it ends the input line; inside execute it applies to
// the level that ran the execute.
int BranchInNestedLevels(Workspace& ws, int32_t target) {
  while (ws.u16(hdr::kExecFlags) & exec::kNestedInput) {
    if (!(ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress)) {
      ws.setU32(hdr::kStackPointer, ws.u32(hdr::kStackPointer) - 2 * entry::kBytes);
      WriteStackEntry(ws, ws.u32(hdr::kStackPointer),
                      StackEntry{uint8_t(entry::kOwns | syn::kValue), 1, 0});
      return xstate::kEndStatement;
    }
    const uint8_t kind = ws.u8(hdr::kExecuteKind);
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    PopSiFrame(ws);
    // An execute-controlled call answers with the target instead.
    if (kind == nestedkind::kExecuteControlled) return AnswerControlledBranch(ws, target);
    PopToFrameMark(ws, 0);
    if (!FunctionFramesExist(ws)) return xstate::kEndLine;
  }
  return -1;
}

// Pops the branch statement whose entries were checked, the arrow at `sp`
// over its target value over the statement mark, as PopToFrameMark(ws, 0)
// would: what the two entries own released in the same order, the stack
// pointer past the mark, the result register emptied.  A stack whose mark is
// not above the stack's end word goes the general way.
void PopBranchStatement(Workspace& ws, uint32_t sp) {
  if (uint64_t(sp) + 3 * entry::kBytes > uint64_t(ws.size()) - 4) {
    PopToFrameMark(ws, 0);
    return;
  }
  const StackEntry arrow = ReadStackEntry(ws, sp);
  const StackEntry value = ReadStackEntry(ws, sp + entry::kBytes);
  ws.setU32(hdr::kStackPointer, sp + 3 * entry::kBytes);
  if ((arrow.tag & entry::kOwns) && arrow.value != 0) ReleaseObject(ws, arrow.value);
  if ((value.tag & entry::kOwns) && value.value != 0) ReleaseObject(ws, value.value);
  const StackEntry reg = ReadStackEntry(ws, uint32_t(kRegister));
  if ((reg.tag & entry::kOwns) && reg.value != 0) ReleaseObject(ws, reg.value);
  ws.setU8(kRegister + entry::kTag, 0);
  ws.setU8(kRegister + entry::kAux, 0);
}

// →N to the line that is running: the line starts again in place, after the
// interrupt test of a line boundary.
int RestartLine(Workspace& ws) {
  PollHostInterrupt(ws);
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if ((flags & exec::kAttentionPending) && !(flags & exec::kErrorsToCaller)) {
    ws.clearU16(hdr::kExecFlags, exec::kLineStarted);
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    PollHostInterrupt(ws);
    RaiseSystemError(ws);
  }
  ResumeLine(ws, ws.u32(hdr::kCurrentLine));
  return xstate::kStartStatement;
}

}  // namespace

int TakeBranch(Workspace& ws) {
  RequireBranchAlone(ws);
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  if (StatementMarkAt(ws, uint64_t(sp) + entry::kBytes)) return BranchEscape(ws);
  if (!StatementMarkAt(ws, uint64_t(sp) + 2 * entry::kBytes)) RaiseSyntaxNotValue(ws);
  int32_t target = 0;
  if (!BranchTarget(ws, sp + entry::kBytes, &target)) {
    static constexpr uint8_t kEmptyTarget[] = {ch::kIota, ch::kDigitZero};
    if (LineTraced(ws)) TraceBranch(ws, kEmptyTarget, sizeof kEmptyTarget);
    PopToFrameMark(ws, 0);
    return xstate::kNextStatement;
  }
  PopBranchStatement(ws, sp);
  return BranchToLine(ws, target);
}

int BranchToLine(Workspace& ws, int32_t target) {
  if (!FunctionFramesExist(ws)) return xstate::kEndLine;
  const int nested = BranchInNestedLevels(ws, target);
  if (nested >= 0) return nested;

  uint16_t flags = ws.u16(hdr::kExecFlags);
  if (flags & exec::kImmediate) {
    // Typed while functions are suspended: the running one resumes at the
    // target, without the stop test of that line.  The point where its error
    // stopped it is left behind: from now on its token counter tells where
    // it is.
    flags &= uint16_t(~exec::kImmediate);
    ws.setU16(hdr::kErrorTokenCount, 0);
    ws.orU8(hdr::kOutputFlags, outflag::kStopReported);
  } else if (LineTraced(ws)) {
    IntegerToText(ws, target);
    const uint16_t length = ws.u16(hdr::kNumberTextLength);
    std::vector<uint8_t> text(ws.at(hdr::kNumberText, length), ws.at(hdr::kNumberText, length) + length);
    TraceBranch(ws, text.data(), length);
  }
  ws.setU16(hdr::kExecFlags, flags);
  const int32_t lineNumber = ws.i32(hdr::kLineNumber);
  if (lineNumber < 0) return xstate::kEndLine;
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (target == lineNumber && !(ws.u8(hdr::kOutputFlags) & outflag::kStopReported) && line != 0 &&
      ws.u8(line + obj::kFlags) == 0)
    return RestartLine(ws);
  ws.setI32(hdr::kLineNumber, target - 1);
  // The line ends here: its end step at once, without a pass through the
  // executor's state switch.
  return EndLine(ws);
}

int BranchEscape(Workspace& ws) {
  RequireBranchAlone(ws);
  if (LineTraced(ws)) {
    PrintTracePrefix(ws);
    OutputChar(ws, ch::kRightArrow);
  }
  return LeaveToImmediate(ws);
}

int LeaveToImmediate(Workspace& ws) {
  constexpr uint32_t kControlledTrap = uint32_t(trapflag::kControlled) << 24;
  if (RunningTrap(ws) & kControlledTrap) return EscapeFromControlledExecute(ws);
  PopToFrameMark(ws, 0);
  if (!FunctionFramesExist(ws)) {
    ReleaseErrorMessage(ws);
    ws.setU16(hdr::kErrorClass, 0);
    ws.setU16(hdr::kErrorSubcode, 0);
    ClearControlFrame(ws, uint32_t(hdr::kImmediateFrame));
    return xstate::kEndLine;
  }
  while (FunctionFramesExist(ws)) {
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    ExitDefinedFunction(ws);
    PopToFrameMark(ws, 0);
    const uint16_t flags = ws.u16(hdr::kExecFlags);
    if ((flags & exec::kImmediate) && !(flags & exec::kNestedInput)) break;
  }
  return xstate::kEndLine;
}

}  // namespace zelk
