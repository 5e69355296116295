// HOST over the host's shell runner, EDIT over the editor request, DISP
// over an exchange-array copy of the value.
#include "interpreter/commands/host_commands.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "host/system/shell_runner.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/sysfn/display_pictures.h"

namespace zelk {

namespace {

constexpr int kNoRoomAnswer = 4;
constexpr int32_t kLastEditMode = 2;
constexpr int64_t kDisplayMargin = 100;  // free space DISP leaves below the stack

// An editor's refusal: ERROR IN )EDIT: and the error's message, unless an
// error trap is set.
void ReportEditorAnswer(Workspace& ws, int answer) {
  if (RunningTrap(ws) != 0) return;
  std::string text = "error in ";
  text += char(ch::kRightParen);
  text += "edit";
  text += char(ch::kColon);
  text += ' ';
  text += ErrorMessageText(answer / 4);
  PrintCommandMessage(ws, text.c_str());
}

int RefuseWithMessage(Workspace& ws, uint16_t code) {
  PrintMessage(ws, code);
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  return command::kRefused;
}

// A message in host text, on a line of its own.
void PrintCommandText(Workspace& ws, std::string_view text) {
  const std::string internal = HostTextToInternal(text);
  EndOutputLine(ws);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()));
  OutputChar(ws, ch::kNewline);
}

}  // namespace

int HostCommandLine(Workspace& ws, const uint8_t* command, uint32_t length) {
  if (length == 0) {
    PrintCommandMessage(ws, "is macos");
    return 0;
  }
  // A command that cannot go whole to the shell runs nothing in its place.
  std::string shellText, why;
  if (!ShellCommandText(command, length, shellText, &why)) {
    PrintCommandText(ws, "DOMAIN ERROR: " + why);
    return kNoRoomAnswer;
  }
  int64_t answer;
  if (ws.services != nullptr && ws.services->HostCallsElsewhere()) {
    // The command runs on the user's machine; its output comes back whole.
    answer = ws.services->RunShellCommandElsewhere(command, length, nullptr, 0, kHostCommandTimeLimit);
    if (answer == TaskServices::kRefusedElsewhere) {
      PrintCommandText(ws, kRefusedByClientText);
      return kNoRoomAnswer;
    }
    // The user's machine was asking its user when the session was
    // interrupted or came to its end: INTERRUPT, never a refusal.
    if (answer == TaskServices::kInterruptedElsewhere) {
      if (ws.u16(hdr::kExecFlags) & exec::kLineExecuting) RaiseInterruptedElsewhere(ws);
      PrintCommandText(ws, "INTERRUPT");
      return kNoRoomAnswer;
    }
    if (answer == shellrun::kNoRoom) answer = shellrun::kTooLong;
  } else {
    answer = HostRunShellCommand(ws.services, command, length, nullptr, 0, kHostCommandTimeLimit);
  }
  if (answer == shellrun::kTooLong) {
    PrintCommandMessage(ws, "ws full");
    return kNoRoomAnswer;
  }
  // The command's last line may have had no line end.
  EndOutputLine(ws);
  return 0;
}

int RunHostCommand(Workspace& ws, const CommandArguments& a) {
  CompactWorkspace(ws);
  uint32_t i = 0;
  while (i < a.list.size() && IsBlankOrTab(a.list[i])) ++i;
  if (HostCommandLine(ws, a.list.data() + i, uint32_t(a.list.size() - i)) != 0) {
    ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
    return command::kRefused;
  }
  return command::kRan;
}

int EditWithoutName(Workspace& ws, const CommandArguments&) {
  const int answer = EditRequest(ws, nullptr, 0, 0);
  if (answer != 0) ReportEditorAnswer(ws, answer);
  return command::kRan;
}

int EditNamedObject(Workspace& ws, const CommandArguments& a) {
  if (a.editMode > kLastEditMode) return RefuseCommand(ws);
  // Workspace persistence's word survives the editor.
  const uint32_t kept = ws.u32(hdr::kPersistenceScratch);
  const int answer = EditRequest(ws, a.name.data(), uint32_t(a.name.size()), a.editMode);
  ws.setU32(hdr::kPersistenceScratch, kept);
  if (answer == 0) return command::kRan;
  ReportEditorAnswer(ws, answer);
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  return command::kRefused;
}

int DisplayVariable(Workspace& ws, const CommandArguments& a) {
  CompactWorkspace(ws);
  ws.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws.at(symhdr::kNameBuffer, int64_t(a.name.size())), a.name.data(), a.name.size());
  uint32_t freeRecord = 0;
  uint32_t position = 0;
  if (LookupSymbol(ws, &freeRecord, &position, int(a.name.size())) != 0)
    return RefuseWithMessage(ws, errc::kValue);
  const int64_t record = hdr::kFixedRecords + position;
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind == symkind::kUndefined) return RefuseWithMessage(ws, errc::kValue);
  if (kind != symkind::kVariable) return RefuseWithMessage(ws, errc::kDomain);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - int64_t(ws.u32(hdr::kHeapTop)) - kDisplayMargin;
  if (room < 0) return RefuseWithMessage(ws, errc::kWsFull);
  const DisplayPicture picture = DrawDisplayPicture(ws, record + symrec::kValue);
  for (uint32_t r = 0; r < picture.rows; ++r) {
    OutputChars(ws, picture.text.data() + uint64_t(r) * picture.columns, picture.columns);
    OutputChar(ws, ch::kNewline);
  }
  return command::kRan;
}

}  // namespace zelk
