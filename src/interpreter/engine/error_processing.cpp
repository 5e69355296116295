// Error processing: the trap test, the three-line report (message, the line
// relisted, the caret under the failing token) captured as the error message
// object that ⎕ERM and ⎕EM read, and the jump back to the read-execute loop.
#include "interpreter/engine/error_processing.h"

#include <algorithm>
#include <optional>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_listing.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr uint16_t kInterruptCode = errc::kInterrupt;
constexpr uint8_t kCaretChar = ch::kCaret;
constexpr uint32_t kCaptureHeaderRoom = 16;       // array header of the message object
constexpr uint32_t kNoRunningFunction = 0xFFFF;

bool Immediate(const Workspace& ws) { return ws.u16(hdr::kExecFlags) & exec::kImmediate; }
bool InsideExecute(const Workspace& ws) {
  return ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress;
}

// The stored line the running function stands at, without a caret: it has
// not begun (or was given up when a branch restarted it).
void ListStoppedLine(Workspace& ws) {
  const int32_t n = ws.i32(hdr::kLineNumber);
  const uint32_t stored = n > 0 ? FindFunctionLine(ws, n) : 0;
  if (stored == 0) return;
  const uint32_t savedCounter = ws.u32(hdr::kTokenCounter);
  const uint16_t savedCaret = ws.u16(hdr::kCaretColumn);
  ws.setU32(hdr::kTokenCounter, 0);
  ListLine(ws, stored, false);
  ws.setU32(hdr::kTokenCounter, savedCounter);
  ws.setU16(hdr::kCaretColumn, savedCaret);
}

// The column the caret takes in the row of the session that shows it, when
// the line it stands under is folded at ⎕PW as output is (the first row
// holds ⎕PW characters, every further row the continuation indent and the
// next ones): the caret line shows only that row, not the blank rows before
// it, which would part the caret from the line it marks.
uint16_t FoldedCaretColumn(const Workspace& ws, uint64_t column) {
  const int64_t width = PrintWidth(ws);
  const int64_t indent = outchar::kContinuationIndent;
  if (int64_t(column) < width || width <= indent) return uint16_t(std::min<uint64_t>(column, UINT16_MAX));
  return uint16_t(indent + (int64_t(column) - width) % (width - indent));
}

// The first line of the report, the error's name (or its own text), without
// its line end: empty when the report shows no message.  Written into a
// fixed room of its own (cut at its end), so that it asks for no memory: a
// trap whose message was refused memory keeps the name all the same.
void ReportHeadInto(const Workspace& ws, uint16_t displayCode, const uint8_t* text, uint32_t length,
                    HeldErrorName& head) {
  head.length = 0;
  const auto append = [&head](std::string_view part) {
    const size_t count = std::min(part.size(), head.bytes.size() - head.length);
    std::memcpy(head.bytes.data() + head.length, part.data(), count);
    head.length += count;
  };
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  const bool prefixExecute =
      InsideExecute(ws) && !(ws.u8(hdr::kErrorTrapFlags) & (trapflag::kAlternate | trapflag::kControlled));
  const bool ownText = ws.u8(hdr::kStatusFlags) & status::kOwnErrorText;
  const bool interrupt = displayCode == kInterruptCode;
  const bool showMessage = ownText || (displayCode > 0 && !(interrupt && line == 0 && Immediate(ws)));
  if (showMessage && prefixExecute) {
    const char prefix[2] = {char(ch::kExecute), char(ch::kBlank)};
    append({prefix, 2});
  }
  if (ownText)
    append({reinterpret_cast<const char*>(text), text != nullptr ? length : 0});
  else if (showMessage)
    append(ErrorMessageText(displayCode / 4));
}

std::string ReportHead(const Workspace& ws, uint16_t displayCode, const uint8_t* text,
                       uint32_t length) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  const bool prefixExecute =
      InsideExecute(ws) && !(ws.u8(hdr::kErrorTrapFlags) & (trapflag::kAlternate | trapflag::kControlled));
  const bool ownText = ws.u8(hdr::kStatusFlags) & status::kOwnErrorText;
  // An interrupt while no line runs says nothing at the immediate level (the
  // attention met nothing to stop).
  const bool interrupt = displayCode == kInterruptCode;
  const bool showMessage = ownText || (displayCode > 0 && !(interrupt && line == 0 && Immediate(ws)));
  std::string head;
  if (showMessage && prefixExecute) {
    head += char(ch::kExecute);
    head += char(ch::kBlank);
  }
  if (ownText)
    head.append(reinterpret_cast<const char*>(text), length);
  else if (showMessage)
    head += ErrorMessageText(displayCode / 4);
  return head;
}

// Lines 1 to 3 of the report, through whatever sink the output flags choose.
void WriteReport(Workspace& ws, uint16_t displayCode, const uint8_t* text, uint32_t length) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  // Between the lines of a function an interrupt is reported as any
  // interrupt, with the line the function stands at.
  const bool betweenLines = displayCode == kInterruptCode && line == 0 && !Immediate(ws);
  const std::string head = ReportHead(ws, displayCode, text, length);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(head.data()), uint32_t(head.size()));
  EndOutputLine(ws);
  ws.setU16(hdr::kOutputColumn, 0);
  ws.setU32(hdr::kOutputLineCounter, 0);
  ws.clearU8(hdr::kOutputFlags, outflag::kDiscard);

  if (Immediate(ws))
    PrintPrompt(ws);
  else
    PrintErrorHeader(ws);
  ws.setU16(hdr::kCaretColumn, ws.u16(hdr::kOutputColumn));
  if (line != 0) {
    // A line typed at the immediate level shows as it was typed.
    if (!Immediate(ws) || !ListTypedLine(ws, line)) ListLine(ws, line);
  } else if (betweenLines) {
    ListStoppedLine(ws);
  }
  // Written as it stands, the report is folded as it is written: the caret
  // then goes where the session shows it.
  uint16_t caret = ws.u16(hdr::kCaretColumn);
  if (!(ws.u8(hdr::kOutputFlags) & outflag::kNoWrap)) caret = FoldedCaretColumn(ws, caret);
  if (line != 0 && caret != 0) {
    for (uint16_t i = 0; i < caret; ++i) OutputChar(ws, ch::kBlank);
    OutputChar(ws, kCaretChar);
  }
}

// Shows the report kept as the error message, as a character vector shows:
// its caret line (the last, blanks and the caret) from the row that holds
// the caret.  The message itself keeps the caret's column in the line.
void PrintReport(Workspace& ws, uint32_t message) {
  const std::optional<std::string> text = ErrorMessageObjectText(ws, message);
  if (!text) {
    PrintValue(ws, message);
    return;
  }
  const std::string& report = *text;
  const size_t lineStart = report.rfind(char(ch::kNewline)) + 1;  // 0 without a line end
  const size_t caret = report.size() - 1;
  const bool caretLine = caret >= lineStart && uint8_t(report[caret]) == kCaretChar &&
                         report.find_first_not_of(char(ch::kBlank), lineStart) == caret;
  const size_t shownAsIs = caretLine ? lineStart : report.size();
  PrintCharacters(ws, reinterpret_cast<const uint8_t*>(report.data()), shownAsIs);
  if (!caretLine) return;
  const std::string folded(FoldedCaretColumn(ws, caret - lineStart), char(ch::kBlank));
  PrintCharacters(ws, reinterpret_cast<const uint8_t*>(folded.data()), folded.size());
  OutputChar(ws, kCaretChar);
}

// A report too long for the free space keeps its first characters, up to
// this many, as the message object, provided that the free space left after
// the object stays at least kTruncatedMessageRoom.  A nearly full workspace
// keeps, for a trap, only the error's name, the report's first line (what
// the trap most needs to tell what happened), where the room an allocation
// keeps free is left after it; an error no trap takes is shown, and keeps
// none, leaving the room to the statements that follow.
constexpr uint32_t kTruncatedMessageLimit = 256;
constexpr uint32_t kTruncatedMessageRoom = 1024;

// Whether a message object of `count` characters laid down at the heap top
// `top` leaves `room` bytes free below the stack.
bool MessageFits(const Workspace& ws, uint32_t top, uint32_t count, uint32_t room) {
  const uint64_t end = uint64_t(top) + kCaptureHeaderRoom + ((count + 3) & ~3u) + 4;
  return end + room <= ws.u32(hdr::kStackPointer);
}

// Lays the message object (a character vector of `count` characters, captured
// from top + kCaptureHeaderRoom on) down in place at the heap top, owned by
// header word 452.
void LayDownMessage(Workspace& ws, uint32_t top, uint32_t count) {
  const uint32_t size = (kCaptureHeaderRoom + count + 3) & ~3u;
  ws.setU32(top + obj::kBackPointer, uint32_t(hdr::kErrorMessage));
  ws.setU8(top + obj::kTag, obj::kOwnerHeader);
  ws.setU8(top + obj::kFlags, 0);
  ws.setU16(top + obj::kLineWord, 0);
  ws.setU32(top + obj::kSize, size);
  ws.setU8(top + obj::kType, etype::kCharacter);
  ws.setU8(top + obj::kZero, 0);
  ws.setU16(top + obj::kRankBytes, 4);
  ws.setU32(top + obj::kShape, count);
  ws.setU32(hdr::kHeapTop, top + size + 4);
  ws.setU32(hdr::kErrorMessage, top);
}

// Writes the report through the sink the output flags choose; false when
// the user's attention cut it short (ReportWriting).
bool WriteReportUnlessCut(Workspace& ws, uint16_t displayCode, const std::string& ownText) {
  try {
    ReportWriting writing(ws);
    WriteReport(ws, displayCode, reinterpret_cast<const uint8_t*>(ownText.data()),
                uint32_t(ownText.size()));
    return true;
  } catch (const ReportCut&) {
    // The listing of a line did not come to its end.
    ws.clearU16(hdr::kExecFlags, exec::kFullPrecision);
    return false;
  }
}

// Builds the three display lines as the error message object (header 452):
// captured in the free space above the heap top, then laid down in place.
// When the capture overflows, the object keeps only its head and the report
// goes straight to the session, unless a trap takes the error (`trapped`):
// its report is the program's to show, and a trap line that fails again on
// a full heap would otherwise spend its loop writing, with attentions held
// off, so that no interrupt could stop it.  A capture the user's attention
// cut short keeps its head too, which is all of the report that is shown.
// Returns whether the report (the message object) is still to be printed.
bool BuildMessage(Workspace& ws, uint16_t displayCode, const uint8_t* text, uint32_t length,
                  bool trapped, bool keepName = true, HeldErrorName* nameWithoutRoom = nullptr) {
  SetInterruptMode(ws, 0);
  CompactWorkspace(ws);
  ReleaseErrorMessage(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint32_t start = top + kCaptureHeaderRoom;
  ws.setU32(hdr::kCapturePointer, start);
  ws.clearU8(hdr::kOutputFlags, outflag::kDoubleQuotes | outflag::kCaptureOverflow);
  ws.orU8(hdr::kOutputFlags, outflag::kCaptureOnly | outflag::kNoWrap);
  const uint16_t savedColumn = ws.u16(hdr::kOutputColumn);
  ws.setU16(hdr::kOutputColumn, 0);
  // Own text lies in the caller's memory, which the capture must not reach.
  std::string ownText(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const uint8_t*>("")),
                      text ? length : 0);
  const bool whole = WriteReportUnlessCut(ws, displayCode, ownText);
  bool toPrint = true;
  if (!whole || (ws.u8(hdr::kOutputFlags) & outflag::kCaptureOverflow)) {
    // Too long for the free space: shown directly; its head is kept.
    const uint32_t captured = ws.u32(hdr::kCapturePointer) - start;
    const uint8_t* captureStart = ws.at(start, captured);
    std::string head(captureStart, captureStart + std::min(captured, kTruncatedMessageLimit));
    if (!MessageFits(ws, top, uint32_t(head.size()), kTruncatedMessageRoom)) {
      head = trapped && keepName
                 ? ReportHead(ws, displayCode, reinterpret_cast<const uint8_t*>(ownText.data()),
                              uint32_t(ownText.size()))
                 : std::string();
      head.resize(std::min<size_t>(head.size(), kTruncatedMessageLimit));
      if (!MessageFits(ws, top, uint32_t(head.size()), kHeapMargin)) {
        // The trap keeps it once the failing line has given its room back.
        if (nameWithoutRoom) nameWithoutRoom->Assign(head);
        head.clear();
      }
    }
    ws.clearU8(hdr::kOutputFlags, outflag::kCaptureOnly | outflag::kCaptureOverflow);
    ws.clearU16(hdr::kExecFlags, exec::kCaptureOverflow);
    ws.setU16(hdr::kOutputColumn, savedColumn);
    if (!trapped && whole) {
      EndOutputLine(ws);
      WriteReportUnlessCut(ws, displayCode, ownText);
    }
    if (!head.empty()) {
      std::memcpy(ws.at(start, int64_t(head.size())), head.data(), head.size());
      LayDownMessage(ws, top, uint32_t(head.size()));
    }
    toPrint = !whole && !trapped && !head.empty();
  } else {
    LayDownMessage(ws, top, ws.u32(hdr::kCapturePointer) - start);
    ws.setU16(hdr::kOutputColumn, savedColumn);
  }
  ws.clearU8(hdr::kOutputFlags, outflag::kCaptureOnly | outflag::kNoWrap);
  SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
  return toPrint;
}

// Ends the session's line, unless the session has no memory left for it.
void EndOutputLineIfItCan(Workspace& ws) {
  UnlessMemoryRefused([&] { EndOutputLine(ws); }, [] {});
}

// The error's name (or the text signalled in its place) on a line of its
// own (the line end is the caller's), in place of a report that could not
// be written.
void ShowErrorName(Workspace& ws, uint16_t displayCode, const uint8_t* text, uint32_t length) {
  EndOutputLine(ws);
  if (text != nullptr && (ws.u8(hdr::kStatusFlags) & status::kOwnErrorText))
    OutputChars(ws, text, length);
  else if (displayCode > 0) {
    const std::string_view name = ErrorMessageText(displayCode / 4);
    OutputChars(ws, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
  }
}

// BuildMessage, unless memory the system refuses cuts it short (a long
// line relisted, an own text copied, the session's buffer for a line
// written as it stands): then the capture ends where it stood, no message
// object is kept and, unless a trap takes the error, the error's name alone
// is shown; a trap that keeps names is given the name in `nameWithoutRoom`
// (built without asking for memory), for the trap line to read in ⎕EM.
// `keepName` and `nameWithoutRoom` are BuildMessage's.  Returns whether the
// report is still to be printed.
bool BuildMessageOrName(Workspace& ws, uint16_t displayCode, const uint8_t* text, uint32_t length,
                        bool trapped, bool keepName = true, HeldErrorName* nameWithoutRoom = nullptr) {
  const uint16_t column = ws.u16(hdr::kOutputColumn);
  bool toPrint = false;
  UnlessMemoryRefused(
      [&] { toPrint = BuildMessage(ws, displayCode, text, length, trapped, keepName, nameWithoutRoom); },
      [&] {
        if (ws.u8(hdr::kOutputFlags) & outflag::kCaptureOnly) ws.setU16(hdr::kOutputColumn, column);
        ws.clearU8(hdr::kOutputFlags, outflag::kCaptureOnly | outflag::kCaptureOverflow | outflag::kNoWrap);
        ws.clearU16(hdr::kExecFlags, exec::kCaptureOverflow);
        SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
        ReleaseErrorMessage(ws);
        if (!trapped) ShowErrorName(ws, displayCode, text, length);
        if (trapped && keepName && nameWithoutRoom) ReportHeadInto(ws, displayCode, text, length, *nameWithoutRoom);
      });
  return toPrint;
}

}  // namespace

void PrintErrorHeader(Workspace& ws) {
  EndOutputLine(ws);
  const uint16_t running = ws.u16(hdr::kRunningSymbol);
  if (running != 0 && running != kNoRunningFunction) {
    SymbolNameText(ws, running);
    const uint16_t length = ws.u16(hdr::kNumberTextLength);
    for (uint16_t i = 0; i < length; ++i) OutputChar(ws, ws.u8(hdr::kNumberText + i));
  }
  OutputChar(ws, ch::kLeftBracket);
  IntegerToText(ws, ws.i32(hdr::kLineNumber));
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  for (uint16_t i = 0; i < length; ++i) OutputChar(ws, ws.u8(hdr::kNumberText + i));
  OutputChar(ws, ch::kRightBracket);
  OutputChar(ws, ch::kBlank);
}

void FinishError(Workspace& ws) {
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
  // An execute level closes, and the error finishes in the level that ran it.
  if (InsideExecute(ws)) ExecuteErrorExit(ws);
  // Inside evaluated input the error is answered by asking for input again.
  if (ws.u16(hdr::kExecFlags) & exec::kNestedInput)
    throw RecoveryJump{RecoveryPoint::Execution, ProtectedExecute(ws)};
  EnterImmediateExecution(ws);
  EndOutputLineIfItCan(ws);
  throw RecoveryJump{RecoveryPoint::Execution, xstate::kStop};
}

void EnterImmediateExecution(Workspace& ws) {
  ws.orU16(hdr::kExecFlags, exec::kImmediate);
  ws.setU8(hdr::kStepFlags, 0);
  ws.clearU16(hdr::kExecFlags, exec::kLineExecuting);
}

void PopRunningLine(Workspace& ws) { PopToFrameMark(ws, 0, LevelStackBase(ws)); }

void SuspendRunningLine(Workspace& ws) {
  PopRunningLine(ws);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  ws.clearU16(hdr::kExecFlags, exec::kLineStarted);
  // A function stopped in the middle of a line keeps its point of execution
  // as an error's, since the token counter goes on to serve the lines typed
  // while it waits.
  if (!Immediate(ws)) ws.setU16(hdr::kErrorTokenCount, uint16_t(ws.u32(hdr::kTokenCounter)));
}

void AbandonLine(Workspace& ws) {
  ws.clearU16(hdr::kExecFlags, exec::kLineExecuting);
  EndOutputLine(ws);
  throw RecoveryJump{RecoveryPoint::Execution, xstate::kStop};
}

namespace {

constexpr uint32_t kTrapLineMask = 0x00FFFFFF;


// Whether the running code's trap takes the error: an execute's always; a
// ⎕ERX line only when the function has that line (a trap beyond its end
// would return from it quietly and lose the error); none a line typed at a
// waiting function's level, whose trap is the function's own, nor a ⎕ERX
// line an execute started by a typed line set: the function that waits
// there is not the execute's to go on with or to end.
bool TrapApplies(Workspace& ws) {
  const uint32_t trap = RunningTrap(ws);
  if (trap == 0) return false;
  if ((trap >> 24) & (trapflag::kAlternate | trapflag::kControlled)) return true;
  if (ws.u32(hdr::kRunningBinding) == 0 || TypedRoadRunning(ws)) return false;
  return FindFunctionLine(ws, int32_t(trap & kTrapLineMask)) != 0;
}

// A trapped error: the message object is built but not shown.  A ⎕ERX line
// resumes the function that set it (directly or in an execute it runs) at
// that line, the error fields and the message object left for the program
// to read.
[[noreturn]] void TakeTrap(Workspace& ws, uint16_t displayCode, const uint8_t* text,
                           uint32_t length) {
  // An attention that marked the line the trapped error ends acts once the
  // trap goes on: building the message, which holds attentions off, must
  // not forget it, or a loop whose every pass ends in a trapped error could
  // never be stopped.
  const uint16_t attentions = ws.u16(host::kAttentionCount);
  // An error met on the trap line itself keeps no name for lack of room:
  // the name would take room that line needs when it runs again, and the
  // trap would go round for ever.
  const int32_t trapLine = int32_t(ws.u32(hdr::kErrorTrap) & kTrapLineMask);
  const bool onTrapLine =
      !(ws.u8(hdr::kErrorTrapFlags) & (trapflag::kAlternate | trapflag::kControlled)) &&
      !InsideExecute(ws) && ws.i32(hdr::kLineNumber) == trapLine;
  HeldErrorName name;
  BuildMessageOrName(ws, displayCode, text, length, true, !onTrapLine, &name);
  if (attentions != 0 && ws.u16(host::kAttentionMode) != 0) {
    ws.setU16(host::kAttentionCount, attentions);
    ws.orU16(hdr::kExecFlags, exec::kAttentionPending);
  }
  const uint8_t flags = ws.u8(hdr::kErrorTrapFlags);
  // Execute-alternate and execute-controlled traps are armed only by
  // execute, which finishes them itself.
  if (flags & (trapflag::kAlternate | trapflag::kControlled)) FinishExecuteTrap(ws, name.view());
  if (InsideExecute(ws)) LeaveExecuteLevels(ws);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (line != 0) {
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    PopRunningLine(ws);
  }
  KeepErrorName(ws, name.view());
  ws.clearU16(hdr::kExecFlags, exec::kImmediate | exec::kMessageShown);
  // The line is the one the trap test found in the function: a ⎕ERX set in
  // an execute the function runs is gone with the execute's level, and the
  // function's own trap word (none, or another line) would lose the error
  // or take it elsewhere.
  ws.setI32(hdr::kLineNumber, trapLine - 1);
  throw RecoveryJump{RecoveryPoint::Execution, xstate::kNextFunctionLine};
}

// Offers an error stop to the debugger: an error in a function (or in
// execute within one) whose message object was made is reported as a stop
// of kind 2 with the message object's offset.  True when the debugger shows
// the stop itself, so the session report is left out.
bool ReportErrorStop(Workspace& ws) {
  constexpr uint32_t kErrorStop = 2;
  // An execute a typed line ran at a waiting function is no line of it.
  const bool inFunction = !Immediate(ws) || (InsideExecute(ws) && ws.i32(hdr::kLineNumber) != 0 &&
                                             !TypedRoadRunning(ws));
  const uint32_t message = ws.u32(hdr::kErrorMessage);
  if (!inFunction || message == 0) return false;
  const uint16_t symbol = ws.u16(hdr::kRunningSymbol);
  const uint32_t function = symbol == kNoRunningFunction ? 0 : 8u * symbol;
  return NotifyDebuggerLine(ws, function, uint32_t(ws.i32(hdr::kLineNumber)), kErrorStop, message) != 0;
}

}  // namespace

std::optional<std::string> ErrorMessageObjectText(const Workspace& ws, uint32_t object) {
  constexpr uint32_t kTextStart = obj::kShape + 4;
  if (object == 0 || uint64_t(object) + kTextStart > ws.size()) return std::nullopt;
  if (ws.u8(object + obj::kType) != etype::kCharacter) return std::nullopt;
  const uint32_t length = ws.u32(object + obj::kShape);
  if (uint64_t(object) + kTextStart + length > ws.size()) return std::nullopt;
  if (length == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(ws.at(object + kTextStart, length)), length);
}

namespace {

bool RunningFunctionLocked(const Workspace& ws) {
  const uint32_t binding = ws.u32(hdr::kRunningBinding);
  if (binding == 0) return false;
  const uint32_t function = ws.u32(int64_t(binding) + symrec::kValue);
  return function != 0 && (ws.u8(function + line::kFlagsByte) & fnobj::kLocked) != 0;
}

}  // namespace

namespace {

void ProcessErrorSteps(Workspace& ws, uint16_t displayCode, uint16_t raisedCode, const uint8_t* text,
                       uint32_t textLength) {
  // What the routines that met the error set aside goes back first, while
  // the stack and the levels stand as they left them.
  UndoForError(ws);
  // An attention's INTERRUPT that no trap may take stops where no trap
  // holds it, as any error would in a function without one.
  const bool attention = ws.attentionTraps.raising && raisedCode == kInterruptCode;
  // At an ending every INTERRUPT is the ending's (its attention, or a wait
  // it cut short): a trap that took it would run on past the wait.
  const bool endingInterrupt = raisedCode == kInterruptCode && SessionEnding(ws);
  const bool escapesTraps = AttentionEscapesTraps(ws) || endingInterrupt;
  for (;;) {
    ws.clearU16(hdr::kExecFlags, exec::kFullPrecision | exec::kLineStarted);
    ws.clearU8(hdr::kSelectionFlags, selection::kClearedByErrors);
    ws.clearU8(hdr::kModeFlags, mode::kScratchAllocation);
    const bool trappable = (InsideExecute(ws) || !Immediate(ws)) && !escapesTraps;
    if (trappable && TrapApplies(ws)) {
      if (attention) NoteTrappedAttention(ws);
      TakeTrap(ws, displayCode, text, textLength);
    }
    if (!ErrorsGoToCaller(ws)) break;
    // The ending's stops the innermost function where it is, with its
    // level and locals, though it was called under ⎕EA or ⎕EC: only a
    // locked function is still left for its caller.
    if (endingInterrupt && !RunningFunctionLocked(ws)) break;
    // The error surfaces in the caller of a locked function or of one called
    // under a trap, as DOMAIN ERROR unless it is an interrupt.
    LeaveFunctionForCaller(ws);
    displayCode = raisedCode;
    if (raisedCode >= errc::kWsFull && raisedCode != kInterruptCode) {
      ws.setU16(hdr::kErrorClass, 5);
      ws.setU16(hdr::kErrorSubcode, 4);
      displayCode = errc::kDomain;
      // A signalled text was the callee's own message; the caller sees
      // DOMAIN ERROR.
      ws.clearU8(hdr::kStatusFlags, status::kOwnErrorText);
    }
  }

  // A level stopped between two of its lines (an attention taken before a
  // line is fetched, or as a branch starts its own line again) has no point
  // of execution: the token counter still tells where the line before ended.
  if (!Immediate(ws))
    ws.setU16(hdr::kErrorTokenCount, ws.u32(hdr::kCurrentLine) == 0
                                         ? hdr::kBeforeLineTokens
                                         : uint16_t(ws.u32(hdr::kTokenCounter)));
  ws.setU8(hdr::kOutputFlags, 0);
  ws.setU8(hdr::kDisplayFlags, 0);

  // The report is a system message: the session shows it as far as it has
  // memory for it (HostPutChar), and the error goes on to be finished.
  if (!(ws.u16(hdr::kExecFlags) & exec::kMessageShown)) {
    ws.orU16(hdr::kExecFlags, exec::kMessageShown);
    const bool toPrint = BuildMessageOrName(ws, displayCode, text, textLength, false);
    // An error that stops a function is the debugger's to show first; the
    // report is still printed unless the debugger shows the stop itself.
    bool shownByDebugger = false;
    UnlessMemoryRefused([&] { shownByDebugger = ReportErrorStop(ws); }, [] {});
    if (toPrint && !shownByDebugger) {
      EndOutputLine(ws);
      // The one poll that may act during the report: an attention now turns
      // the error into INTERRUPT, which is then reported in its place.  An
      // INTERRUPT being reported already answers it.
      if (displayCode != kInterruptCode) {
        ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
        PollHostInterrupt(ws);
        ws.orU16(hdr::kExecFlags, exec::kMessageShown);
      }
      UnlessMemoryRefused(
          [&] {
            try {
              ReportWriting writing(ws);
              PrintReport(ws, ws.u32(hdr::kErrorMessage));
            } catch (const ReportCut&) {
              // Cut short where it had come to.
            }
          },
          [&] { ShowErrorName(ws, displayCode, text, textLength); });
    }
    OutputChar(ws, ch::kNewline);
  } else {
    // Shown already (a lexical error in an executed text): only its line
    // is ended.
    EndOutputLine(ws);
  }
  if (ws.u32(hdr::kCurrentLine) != 0) {
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    PopRunningLine(ws);
  }
  FinishError(ws);
}

}  // namespace

void ProcessError(Workspace& ws, uint16_t displayCode, uint16_t raisedCode, const uint8_t* text,
                  uint32_t textLength) {
  // Memory the system refuses to the error processor's own steps (a report
  // that cannot be written is shown more plainly before it comes to this)
  // leaves the error half processed: no other error can be raised for it.
  UnlessMemoryRefused([&] { ProcessErrorSteps(ws, displayCode, raisedCode, text, textLength); },
                      [] { throw RefusedMemoryUnanswered{}; });
  // The steps end by a jump to the recovery point.
  RaiseSystemError(ws);
}

void KeepErrorName(Workspace& ws, std::string_view name) {
  if (name.empty() || ws.u32(hdr::kErrorMessage) != 0) return;
  CompactWorkspace(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const uint32_t count = uint32_t(name.size());
  if (!MessageFits(ws, top, count, kHeapMargin)) return;
  std::memcpy(ws.at(top + kCaptureHeaderRoom, count), name.data(), count);
  LayDownMessage(ws, top, count);
}

void QuadEm(Workspace& ws, int64_t holder) {
  const uint32_t message = ws.u32(holder);
  const uint32_t length = message ? ws.u32(message + obj::kShape) : 0;
  const uint8_t* text = length != 0 ? ws.at(message + obj::kShape + 4, length) : nullptr;
  PushMessageMatrix(ws, std::vector<uint8_t>(text, text + length));
}

void PushMessageMatrix(Workspace& ws, const std::vector<uint8_t>& message) {
  constexpr uint32_t kRows = 3;
  struct Line {
    uint32_t start;
    uint32_t length;
  };
  std::vector<Line> lines;
  uint32_t width = 0;
  const uint32_t length = uint32_t(message.size());
  if (length != 0) {
    uint32_t start = 0;
    for (uint32_t i = 0; i <= length; ++i) {
      if (i < length && message[i] != ch::kNewline) continue;
      lines.push_back({start, i - start});
      width = std::max(width, i - start);
      start = i + 1;
    }
  }
  const uint32_t shape = AllocateArray(ws, int64_t(kRows) * width, 8, etype::kCharacter);
  ws.setU32(shape, kRows);
  ws.setU32(shape + 4, width);
  if (width == 0) return;
  uint8_t* rows = ws.at(shape + 8, int64_t(kRows) * width);
  std::memset(rows, ch::kBlank, size_t(kRows) * width);
  // One or two lines are shown below a blank first row.
  const uint32_t firstRow = lines.size() <= 2 ? 1 : 0;
  for (uint32_t row = firstRow, k = 0; row < kRows && k < lines.size(); ++row, ++k)
    std::memcpy(rows + size_t(row) * width, message.data() + lines[k].start, lines[k].length);
}

namespace {

// Gives back the running function's line and what it left on the stack,
// with the execute levels above it, before the function is left.
void GiveBackFunctionLine(Workspace& ws) {
  LeaveExecuteLevels(ws);
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  PopRunningLine(ws);
}

}  // namespace

void LeaveFunctionForCaller(Workspace& ws) {
  GiveBackFunctionLine(ws);
  // Leaving gives the caller back the error state it had before the call
  // (saved when the call came from immediate execution or ⎕EC); the error
  // on its way keeps its own class and subcode.
  const uint16_t errorClass = ws.u16(hdr::kErrorClass);
  const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
  ExitDefinedFunction(ws);
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
  ReleaseErrorMessage(ws);
  ws.setU16(hdr::kErrorLine, uint16_t(ws.u32(hdr::kLineNumber)));
}

void LeaveExecuteLevels(Workspace& ws) {
  while (InsideExecute(ws)) {
    // A level running a system command has no line and holds nothing above
    // its mark, which is no statement's: there is nothing to pop.
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    if (line != 0) PopRunningLine(ws);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    PopSiFrame(ws);
  }
}

bool StopAtRunningExecute(Workspace& ws) {
  // A locked function, or one called under a trap, never stops: as for an
  // error, it is left and its caller stops at the line that called it.
  for (LeaveExecuteLevels(ws); ErrorsGoToCaller(ws); LeaveExecuteLevels(ws)) {
    GiveBackFunctionLine(ws);
    ExitDefinedFunction(ws);
  }
  if (ws.u16(hdr::kExecFlags) & exec::kNestedInput) return false;
  SuspendRunningLine(ws);
  EnterImmediateExecution(ws);
  return true;
}

}  // namespace zelk
