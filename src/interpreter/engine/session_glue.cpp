// Session glue between the interpreter and its task.
#include "interpreter/engine/session_glue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {
namespace {

constexpr uint8_t kLineEnd = 13;
constexpr uint8_t kFirstShownCode = 16;  // codes below move no column in the discard sink
constexpr uint16_t kNoPromptReplacement = 0xFFFF;
constexpr uint16_t kAttentionModeBits = 0x7F;
constexpr int kTerminalControlData = 3;
constexpr int32_t kControlNothing = -1;
constexpr int32_t kControlPosition = 0;
constexpr int32_t kControlGeometry = 20;
constexpr int32_t kAnswerNothingDone = 4;

constexpr uint64_t kMillisecondsPerDay = 86'400'000;
// An attention's INTERRUPT this soon after the last one a trap took escapes
// the traps.
constexpr uint32_t kTrapEscapeMilliseconds = 1000;

uint32_t Now(Workspace& ws) { return ReadClock(ws).milliseconds; }

// Milliseconds from a clock reading to now.  The clock restarts at midnight:
// a reading later in the day than now was taken the day before.
uint32_t MillisecondsSince(Workspace& ws, uint32_t start) {
  return uint32_t((uint64_t(Now(ws)) + kMillisecondsPerDay - start % kMillisecondsPerDay) %
                  kMillisecondsPerDay);
}

void AddKeyingTime(Workspace& ws) {
  const uint32_t waited = MillisecondsSince(ws, ws.u32(host::kInputWaitStart));
  ws.setU32(host::kKeyingTime, ws.u32(host::kKeyingTime) + waited);
}

}  // namespace

// --- attentions -----------------------------------------------------------------

int CountHostAttention(Workspace& ws) {
  const int pending = ws.services ? ws.services->PollInterpreter() : 0;
  // While an error report or a system message is written (flag 0x0010) a new
  // attention is held off, as while the attention mode is 0: an INTERRUPT
  // raised for it would start a report of its own, whose output polls again,
  // without end while the front end keeps reporting.  The error processor
  // polls once itself, with the flag clear, before it shows a message.
  if (pending && ws.u16(host::kAttentionMode) != 0 &&
      !(ws.u16(hdr::kExecFlags) & exec::kMessageShown)) {
    ws.orU16(hdr::kExecFlags, exec::kAttentionPending);
    ws.setU16(host::kAttentionCount, uint16_t(ws.u16(host::kAttentionCount) + 1));
  }
  return pending;
}

bool WaitOnOthersStops(Workspace& ws) {
  CountHostAttention(ws);
  if (ws.u16(host::kAttentionCount) != 0) return true;
  // A task that tells its attention only when asked for it (and keeps it).
  return ws.services && ws.services->TaskConsole::WaitInterrupted();
}

namespace {

// The counted attentions become INTERRUPT (or the quiet end of a pass with
// nothing executing); does not return.
[[noreturn]] void ActOnAttention(Workspace& ws, uint16_t count) {
  ws.setU16(host::kPromptState, prompt::kNone);
  ws.setU16(host::kAttentionCount, 0);
  ws.attentionTraps.secondPending = count > 1;
  HandleInterrupt(ws);
}

}  // namespace

int PollHostInterrupt(Workspace& ws) {
  const int pending = CountHostAttention(ws);
  // An attention while an error report is written cuts the report short.
  if (pending) CutReportForAttention(ws);
  // The usual case, at every token the executor shifts: nothing to act on.
  const uint16_t count = ws.u16(host::kAttentionCount);
  if (count == 0) return pending;
  // The first attention during a line only marks it; the line runs to its
  // end and the next poll after it acts.  One counted before the message
  // acts after it.
  if (count == 1 && (ws.u16(hdr::kExecFlags) & exec::kLineStarted)) return pending;
  if (ws.u16(hdr::kExecFlags) & exec::kMessageShown) return pending;
  ActOnAttention(ws, count);
}

void ActOnMarkedAttention(Workspace& ws) {
  const uint16_t count = ws.u16(host::kAttentionCount);
  if (count == 0 || (ws.u16(hdr::kExecFlags) & exec::kMessageShown)) return;
  ActOnAttention(ws, count);
}

int PollHostInterruptInLongLoop(Workspace& ws) {
  const int pending = CountHostAttention(ws);
  const uint16_t count = ws.u16(host::kAttentionCount);
  if (count == 0 || (ws.u16(hdr::kExecFlags) & exec::kMessageShown)) return pending;
  ActOnAttention(ws, count);
}

void SetInterruptMode(Workspace& ws, int16_t mode) {
  ws.setU16(host::kAttentionMode, uint16_t(mode));
  if (mode == 0) {
    ws.setU16(host::kAttentionCount, 0);
    ws.clearU16(hdr::kExecFlags, exec::kAttentionPending);
  }
  if (ws.services) ws.services->SetTaskInterruptClearing((uint16_t(mode) & kAttentionModeBits) != 0);
}

bool AttentionEscapesTraps(Workspace& ws) {
  Workspace::AttentionTraps& traps = ws.attentionTraps;
  const bool second = std::exchange(traps.secondPending, false);
  if (!std::exchange(traps.raising, false)) return false;
  return second || (traps.taken && MillisecondsSince(ws, traps.takenAt) < kTrapEscapeMilliseconds);
}

bool SessionEnding(const Workspace& ws) { return ws.services && ws.services->SessionEnding(); }

void NoteTrappedAttention(Workspace& ws) {
  ws.attentionTraps.taken = true;
  ws.attentionTraps.takenAt = Now(ws);
}

// --- output -----------------------------------------------------------------------

namespace {

// Writes part of a system message (an error's report, a command's message)
// to the session as far as the session has memory for it: a session that
// holds a long line whole (a terminal) may be refused memory for one, and
// then the rest of that line is left out and the error or the command goes
// on.  `write` writes the part, whose last character is a line end when
// `endsLine`.
template <typename Write>
void WriteMessagePart(Workspace& ws, bool endsLine, Write&& write) {
  if (ws.messageLineRefused && !endsLine) return;
  ws.messageLineRefused = false;
  UnlessMemoryRefused(write, [&] { ws.messageLineRefused = !endsLine; });
}

}  // namespace

uint8_t HostPutChar(Workspace& ws, uint8_t c) {
  PollHostInterrupt(ws);
  if (c == 0) return c;
  if (c == kLineEnd && ws.u16(host::kPromptState) != prompt::kNone) return c;
  if (!ws.services) {
    KeepSessionColumn(ws, c);
  } else if (SystemMessageShowing(ws)) {
    WriteMessagePart(ws, c == kLineEnd, [&] { ws.services->WriteSessionChar(c); });
  } else {
    ws.messageLineRefused = false;
    ws.services->WriteSessionChar(c);
  }
  return c;
}

void HostPutText(Workspace& ws, const uint8_t* text, uint32_t length) {
  PollHostInterrupt(ws);
  if (!ws.services) return;
  if (SystemMessageShowing(ws)) {
    WriteMessagePart(ws, length > 0 && text[length - 1] == kLineEnd,
                     [&] { ws.services->WriteSessionOutput(text, length); });
  } else {
    ws.messageLineRefused = false;
    ws.services->WriteSessionOutput(text, length);
  }
}

bool HostEchoTypedLine(Workspace& ws, const uint8_t* text, uint32_t length) {
  if (!ws.services) return false;
  bool echoed = false;
  WriteMessagePart(ws, false, [&] { echoed = ws.services->EchoTypedLine(text, length); });
  // Refused part way: what the session could not take of the line is left
  // out, not written again.
  return echoed || ws.messageLineRefused;
}

void HostWriteText(Workspace& ws, const uint8_t* first, const uint8_t* last) {
  if (last < first || !ws.services) return;
  ws.services->WriteSessionTextAtCursor(first, uint32_t(last - first + 1));
  ws.services->FlushTaskOutput();
}

void DiscardOutputChar(Workspace& ws, uint8_t c) { TrackOutputColumn(ws, c); }

void TrackOutputColumn(Workspace& ws, uint8_t c) {
  if (c == kLineEnd) {
    ws.setU16(hdr::kOutputColumn, 0);
  } else if (c >= kFirstShownCode) {
    ws.setU16(hdr::kOutputColumn, uint16_t(ws.u16(hdr::kOutputColumn) + 1));
  }
}

void KeepSessionColumn(Workspace& ws, uint8_t c) {
  ws.setU16(hdr::kOutputColumn, c == kLineEnd ? 0 : uint16_t(ws.u16(hdr::kOutputColumn) + 1));
}

void StartSessionColumn(Workspace& ws) { ws.setU16(hdr::kOutputColumn, 0); }

bool SystemMessageShowing(const Workspace& ws) {
  return (ws.u16(hdr::kExecFlags) & exec::kMessageShown) != 0;
}

// --- prompt state and input ------------------------------------------------------------

void SetPromptColumn(Workspace& ws, uint32_t column) {
  ws.setU16(host::kPromptState, prompt::kPlaceCursor);
  ws.setU32(host::kPromptColumn, column);
}

void SetEditCursor(Workspace& ws, uint32_t column) { SetPromptColumn(ws, column); }

void MarkSessionPrompt(Workspace& ws) { ws.setU16(host::kPromptState, prompt::kShown); }

int ReadSessionLine(Workspace& ws, std::string& line) {
  // A task that asks for a line of its session gives back its file holds;
  // a line read for ⍞, or for evaluated input inside a running line, keeps
  // them.
  if (!(ws.u16(hdr::kExecFlags) & (quadio::kCharacterInput | exec::kNestedInput))) {
    for (size_t slot = 0; slot < kTaskStateSlots; ++slot)
      if (const std::unique_ptr<TaskState>& state = ws.taskState(TaskStateSlot(slot)))
        state->BeforeSessionInput();
  }
  ws.clearU16(hdr::kExecFlags, exec::kAttentionPending);
  // Marks of an attention that raised nothing (none was running) go too.
  ws.attentionTraps.raising = false;
  ws.attentionTraps.secondPending = false;
  ws.setU32(host::kInputWaitStart, Now(ws));
  if (ws.u16(host::kPromptState) == prompt::kPlaceCursor) {
    const uint32_t column = ws.u32(host::kPromptColumn);
    if (column != 0 && ws.services) ws.services->SetSessionColumn(int(column));
  }
  ws.setU16(host::kPromptState, prompt::kNone);
  line.clear();
  const bool read = ws.services && ws.services->ReadTaskLine(line);
  AddKeyingTime(ws);
  return read ? kLineRead : kReadInterrupted;
}

bool ReadsImmediateExecution(const Workspace& ws) {
  return !(ws.u16(hdr::kExecFlags) & (quadio::kCharacterInput | exec::kNestedInput | exec::kDefinitionMode));
}

bool ReadsDefinitionLine(const Workspace& ws) {
  return (ws.u16(hdr::kExecFlags) & (quadio::kCharacterInput | exec::kNestedInput | exec::kDefinitionMode)) ==
         exec::kDefinitionMode;
}

LineReadKind LineBeingRead(const Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (flags & quadio::kCharacterInput) return LineReadKind::kCharacterInput;
  if (flags & exec::kNestedInput) return LineReadKind::kEvaluatedInput;
  if (flags & exec::kDefinitionMode) return LineReadKind::kDefinition;
  return LineReadKind::kImmediateExecution;
}

int ReadLineWithPrompt(Workspace& ws, std::string& line, uint32_t room) {
  std::string prompt = ws.services ? ws.services->GetTaskCurrentLine() : std::string();
  if (prompt.size() > room) prompt.resize(room);
  // The session line read is the prompt followed by what was typed after it.
  if (ReadSessionLine(ws, line) == kReadInterrupted) return kReadInterrupted;
  const uint16_t replacement = ws.u16(host::kPromptReplacement);
  if (replacement != kNoPromptReplacement) {
    for (size_t i = 0; i < prompt.size() && line[i] == prompt[i]; ++i)
      line[i] = char(uint8_t(replacement));
  }
  if (line.size() > room) line.resize(room);
  return kLineRead;
}

int ReadCharacterInput(Workspace& ws, uint32_t& length, uint8_t* buffer) {
  std::string line;
  if (ReadLineWithPrompt(ws, line, length) == kReadInterrupted) return 0;
  length = uint32_t(line.size());
  std::memcpy(buffer, line.data(), line.size());
  return 1;
}

int ReadSessionKey(Workspace& ws) {
  ws.setU32(host::kInputWaitStart, Now(ws));
  const int key = ws.services ? ws.services->ReadTaskKey() : 3;
  AddKeyingTime(ws);
  return key;
}

void SessionTerminalControl(Workspace& ws, int32_t results[4], const int32_t* arguments,
                            int argumentCount) {
  const int32_t code = results[0];
  TaskServices* task = ws.services;
  if (code == kControlNothing) {
    results[0] = kAnswerNothingDone;
  } else if (code == kControlGeometry) {
    int32_t geometry[kTerminalControlData] = {0, 0, 0};
    if (task && task->TaskWindowGeometry(geometry)) {
      for (int i = 0; i < kTerminalControlData; ++i) results[1 + i] = geometry[i];
      results[0] = 0;
    } else {
      results[0] = errc::kLogicalUnitNotFound;
    }
  } else if (code > 0) {
    results[0] = task ? task->TaskTerminalControl(code) : errc::kLogicalUnitNotFound;
  } else if (code == kControlPosition) {
    if (argumentCount < 2)
      results[0] = errc::kLength;
    else
      results[0] = task ? task->TaskSetCursor(arguments[1], arguments[0]) : errc::kLogicalUnitNotFound;
  } else {
    results[0] = errc::kDomain;
  }
}

// --- task notices -------------------------------------------------------------------

void HostWorkspaceRenamed(Workspace& ws) {
  if (ws.services) ws.services->NotifyWorkspaceRenamed();
}

int NotifyDebuggerLine(Workspace& ws, uint32_t function, uint32_t line, uint32_t third,
                       uint32_t fourth) {
  return ws.services ? ws.services->TaskDebuggerLine(function, line, third, fourth) : 0;
}

int EditRequest(Workspace& ws, const uint8_t* name, uint32_t length, int mode) {
  constexpr uint32_t kLongestEditorName = 31;
  std::string text;
  if (length != 0) text.assign(reinterpret_cast<const char*>(name), std::min(length, kLongestEditorName));
  const int afterError = (ws.u16(hdr::kExecFlags) & exec::kImmediate) ? 0 : -1;
  return ws.services ? ws.services->TaskEditRequest(text, mode, afterError) : errc::kNonce;
}

void RequestEndSession(Workspace& ws) {
  if (ws.services) ws.services->EndTaskSession();
}

int HostUserLoad(Workspace& ws) { return ws.services ? ws.services->CountTasks() : 1; }

// --- clock, account and delay ----------------------------------------------------------

ClockReading ReadHostClock() {
  // Date and time from one reading: around midnight two readings could
  // pair one day's date with the next day's time.
  std::tm local{};
  ClockReading reading;
  reading.milliseconds = MillisecondsSinceMidnight(local);
  reading.year = local.tm_year + 1900;
  reading.month = uint8_t(local.tm_mon + 1);
  reading.day = uint8_t(local.tm_mday);
  return reading;
}

ClockReading ReadClock(Workspace& ws) {
  ClockReading reading;
  if (ws.services && ws.services->ReadFixedClock(reading)) return reading;
  return ReadHostClock();
}

uint32_t PackDate(const ClockReading& reading) {
  const uint32_t twoDigitYear = uint32_t((reading.year % 100 + 100) % 100);
  return uint32_t(reading.month) * 10000 + uint32_t(reading.day) * 100 + twoDigitYear;
}

ClockReading UnpackClock(uint32_t milliseconds, uint32_t packedDate) {
  ClockReading reading;
  reading.milliseconds = milliseconds;
  const uint32_t twoDigitYear = packedDate % 100;
  reading.year = FullYearOfTwoDigits(twoDigitYear);
  reading.month = uint8_t(packedDate / 10000);
  reading.day = uint8_t(packedDate / 100 % 100);
  return reading;
}

namespace {

uint32_t FileTimestampOf(const ClockReading& now, uint32_t& fileTime) {
  uint32_t seconds = now.milliseconds / 1000;
  const uint32_t s = seconds % 60;
  seconds /= 60;
  const uint32_t m = seconds % 60;
  const uint32_t h = (seconds / 60) % 24;
  fileTime = h * 10000 + m * 100 + s;
  return PackDate(now);
}

}  // namespace

uint32_t ReadTaskFileTimestamp(Workspace& ws, uint32_t& fileTime) {
  return FileTimestampOf(ReadClock(ws), fileTime);
}

uint32_t ReadFileTimestamp(uint32_t& fileTime) {
  return FileTimestampOf(ReadHostClock(), fileTime);
}

void FillAccountInfo(Workspace& ws, uint32_t info[7]) {
  // The task's own thread: each task runs on a thread of its own, so
  // another task's work is not counted.
  const uint32_t processor = ProcessorMilliseconds(ProcessorTimeOf::kThread);
  const uint32_t connect = MillisecondsSince(ws, ws.u32(host::kSessionStartTime));
  info[0] = ws.u32(host::kUserNumber);
  info[1] = processor;
  info[2] = connect;
  info[3] = ws.u32(host::kKeyingTime);
  info[4] = kInterpreterVersion;
  info[5] = processor;
  info[6] = connect;
}

uint32_t HostDelay(Workspace& ws, uint32_t milliseconds) {
  if (ws.u16(hdr::kExecFlags) & exec::kAttentionPending) return 0;
  // Timed on a steady clock: the time of day restarts at midnight and may be
  // set back, which would end the delay early.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    PollHostInterrupt(ws);
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    if (elapsed >= int64_t(milliseconds) || (ws.u16(hdr::kExecFlags) & exec::kAttentionPending))
      return uint32_t(std::min<int64_t>(elapsed, UINT32_MAX));
    const uint32_t remaining = milliseconds - uint32_t(elapsed);
    if (ws.services)
      ws.services->PauseTask(remaining);
    else
      return milliseconds;
  }
}

void GetInterpreterVersion(uint32_t record[7]) {
  for (int i = 0; i < 7; ++i) record[i] = 0;
  record[4] = kInterpreterVersion;
}

// --- host-block accessors -----------------------------------------------------------------

int64_t HostTabStops(Workspace& /*ws*/) { return host::kTabStops; }
void SetHostPrintWidth(Workspace& ws, uint16_t width) { ws.setU16(host::kPrintWidth, width); }
void SetHostPromptReplacement(Workspace& ws, uint16_t character) {
  ws.setU16(host::kPromptReplacement, character);
}
void SetHostTimeFormat(Workspace& ws, uint16_t code) {
  StoreTimeFormatCode(ws, host::kTimeFormat, code);
}
void StoreTimeFormatCode(Workspace& ws, int64_t field, uint16_t code) {
  ws.setU8(field, uint8_t(code >> 8));
  ws.setU8(field + 1, uint8_t(code));
}
uint16_t TimeFormatCode(const Workspace& ws, int64_t field) {
  return uint16_t(ws.u8(field) << 8 | ws.u8(field + 1));
}
uint32_t HostTerminalType(Workspace& ws) { return ws.u32(host::kTerminalType); }
uint32_t HostSessionId(Workspace& ws) { return ws.u32(host::kTaskId); }
uint32_t HostUserNumber(Workspace& ws) { return ws.u32(host::kUserNumber); }
int64_t AplFileName(Workspace& /*ws*/) { return host::kAplFileName; }

uint8_t* ExchangeMountTable(Workspace& ws, uint32_t count, const uint8_t* source,
                            uint8_t* destination) {
  if (count > kMountTableBytes) return nullptr;
  uint8_t* table = ws.at(host::kLibraryTable, kMountTableBytes);
  if (count != 0) std::memcpy(table, source, count);
  std::memcpy(destination, table, kMountTableBytes);
  return destination + kMountTableBytes;
}

uint8_t* CopyMountTable(Workspace& ws, uint32_t count, const uint8_t* source,
                        uint8_t* destination) {
  if (count > kMountTableBytes) return nullptr;
  const uint32_t width = uint32_t(MountRowWidth());
  const uint32_t entryEnd = (count + width - 1) / width * width;
  if (count != 0) {
    uint8_t* table = ws.at(host::kLibraryTable, kMountTableBytes);
    std::memcpy(table, source, count);
    std::memset(table + count, ch::kBlank, entryEnd - count);
  }
  return ExchangeMountTable(ws, 0, nullptr, destination);
}

}  // namespace zelk
