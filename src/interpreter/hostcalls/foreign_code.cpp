// A task's processors, shared names and external functions over its
// workspace.
#include "interpreter/hostcalls/foreign_code.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "interpreter/commands/host_commands.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/hostcalls/host_channel.h"
#include "interpreter/sysfn/exchange_arrays.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {

namespace {

// Free space a host result leaves to the stack.
constexpr int64_t kResultMargin = 100;
// The least room an external call is made with.
constexpr int64_t kLeastCallRoom = 256;
constexpr int32_t kNoKey = 3;
constexpr int32_t kNoSessionWindow = 88;
// Family 20's send, whose value the next receive may hand the processor.
constexpr int32_t kSendSubFunction = 3;
constexpr int32_t kReceiveSubFunction = 3;

uint8_t* ObjectBytes(Workspace& ws, uint32_t object) {
  return ws.at(object, ws.u32(object + obj::kSize));
}

// The value object of the variable whose record the last family-20 send
// named, as the processor sees it; null when the record is no variable
// holding a value any more.
intptr_t LastSentVariable(Workspace& ws) {
  const int64_t record = ws.u32(host::kLastSharedRecord);
  const int64_t records = symrec::kRecordBytes * ws.u16(hdr::kUserRecordCount);
  if (record < hdr::kUserRecords || record >= hdr::kUserRecords + records ||
      (record - hdr::kUserRecords) % symrec::kRecordBytes != 0 ||
      (ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable)
    return 0;
  const uint32_t value = ws.u32(record + symrec::kValue);
  return value == 0 ? 0 : reinterpret_cast<intptr_t>(ObjectBytes(ws, value));
}

// Whether the task's user sits at another machine (an interpreter
// server's session), whose shell commands and external calls run there:
// this process then loads no code for it (TaskProcessors::LoadsNoCode).
bool UserElsewhere(Workspace& ws) {
  return ws.services != nullptr && ws.services->HostCallsElsewhere();
}

}  // namespace

// --- the task's processors -------------------------------------------------------------

TaskForeignCode::TaskForeignCode(Workspace& ws, SharedNameList& names,
                                 std::string processorsFolder, int pair)
    : TaskCallbacks(ws), processors(names, std::move(processorsFolder)), pair_(pair) {
  processors.LoadsNoCode(UserElsewhere(ws));
}

TaskProcessors& TaskForeignCode::ProcessorsFor(Workspace& ws) {
  // Asked at every request: a task's front end is told as it starts.
  processors.LoadsNoCode(UserElsewhere(ws));
  return processors;
}

int32_t TaskForeignCode::OfferShare(Workspace& ws, uint32_t processor, const uint8_t* name,
                                    uint32_t length, uint32_t& handle) {
  return ProcessorsFor(ws).Offer(*this, processor, name, length, handle);
}

uint16_t TaskForeignCode::ReadShare(Workspace& ws, uint32_t processor, uint32_t handle,
                                    int64_t destination, uint32_t room) {
  return uint16_t(
      ProcessorsFor(ws).Reference(*this, processor, handle, ws.at(destination, room), room));
}

uint16_t TaskForeignCode::WriteShare(Workspace& ws, uint32_t processor, uint32_t handle,
                                     uint32_t value) {
  return uint16_t(ProcessorsFor(ws).Assign(*this, processor, handle, ObjectBytes(ws, value),
                                           ws.u32(value + obj::kSize)));
}

int TaskForeignCode::RetractShare(Workspace& ws, uint32_t processor, uint32_t handle) {
  return processors.Retract(*this, processor, handle);
}

void TaskForeignCode::BeforeWorkspaceReplaced() {
  processors.CloseAll(this);
  ws_.setU32(host::kLastSharedRecord, 0);
}

// --- what foreign code reaches of the task ----------------------------------------------

void* TaskCallbacks::WorkspaceBase() { return ws_.base(); }

int TaskCallbacks::TranslationPair() { return ws_.translationPair; }

int32_t TaskCallbacks::PollInterpreter() {
  try {
    CountHostAttention(ws_);
  } catch (...) {
  }
  return (ws_.u16(hdr::kExecFlags) & exec::kAttentionPending) ? 1 : 0;
}

int32_t TaskCallbacks::ReadTaskKey() {
  try {
    return ReadSessionKey(ws_);
  } catch (...) {
    return kNoKey;
  }
}

void TaskCallbacks::WriteSessionChar(uint8_t c) {
  try {
    if (ws_.services) ws_.services->WriteSessionChar(c);
  } catch (...) {
  }
}

int32_t TaskCallbacks::SendSessionControl(int32_t code) {
  try {
    return ws_.services ? ws_.services->TaskTerminalControl(code) : kNoSessionWindow;
  } catch (...) {
    return kNoSessionWindow;
  }
}

int32_t TaskCallbacks::SetSessionCursor(int32_t column, int32_t line) {
  try {
    return ws_.services ? ws_.services->TaskSetCursor(line, column) : kNoSessionWindow;
  } catch (...) {
    return kNoSessionWindow;
  }
}

void InstallForeignCode(Workspace& ws, SharedNameList& names, std::string processorsFolder,
                        int pair) {
  ws.taskState(TaskStateSlot::kProcessors) =
      std::make_unique<TaskForeignCode>(ws, names, std::move(processorsFolder), pair);
  ws.taskState(TaskStateSlot::kExternalFunctions) = std::make_unique<TaskExternalFunctions>(pair);
}

void CloseForeignCode(Workspace& ws) {
  if (TaskForeignCode* code = ForeignCodeOf(ws)) code->processors.CloseAll(code);
  ws.taskState(TaskStateSlot::kProcessors).reset();
}

TaskForeignCode* ForeignCodeOf(Workspace& ws) {
  return static_cast<TaskForeignCode*>(ws.taskState(TaskStateSlot::kProcessors).get());
}

TaskExternalFunctions& ExternalFunctionsOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kExternalFunctions);
  if (!slot) slot = std::make_unique<TaskExternalFunctions>(kDefaultTranslationPair);
  return static_cast<TaskExternalFunctions&>(*slot);
}

// --- family 20 -------------------------------------------------------------------------------

int ProcessorChannelRead(Workspace& ws, const HostCallRequest& request, uint8_t* destination,
                         int64_t room) {
  TaskForeignCode* code = ForeignCodeOf(ws);
  if (code == nullptr) return hostcall::kNotOffered;
  const intptr_t extra = request.subFunction == kReceiveSubFunction ? LastSentVariable(ws) : 0;
  return code->ProcessorsFor(ws).ChannelRead(*code, request.subFunction, request.a2, destination,
                                             room, extra);
}

int ProcessorChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value) {
  TaskForeignCode* code = ForeignCodeOf(ws);
  if (code == nullptr) return hostcall::kNotOffered;
  if (request.subFunction == kSendSubFunction) {
    // A variable's value sent is remembered by its record, for the receive.
    const bool variable = (ws.u8(value + obj::kTag) & obj::kOwnerKindMask) == obj::kOwnerSymbol;
    ws.setU32(host::kLastSharedRecord, variable ? ws.u32(value + obj::kBackPointer) : 0);
  }
  TaskProcessors& processors = code->ProcessorsFor(ws);
  const int answer = processors.ChannelWrite(*code, request.subFunction, request.a2,
                                             ObjectBytes(ws, value), ws.u32(value + obj::kSize));
  // A library refused goes with its reason.
  if (answer == errc::kNonce && processors.RefusesCode() &&
      processors.table().errorText == processor::kNoCodeForAnotherMachine)
    HostChannelOf(ws).host.failureReason = processor::kNoCodeForAnotherMachine;
  return answer;
}

// --- external calls --------------------------------------------------------------------------

namespace {

// The largest right argument an external call hands to the user's machine.
constexpr uint32_t kLargestArgumentSent = 48u << 20;

// An external call made on the user's machine: the argument goes as one
// self-contained array (its items gathered from wherever they lie).
int CallExternalElsewhere(Workspace& ws, const std::string& declaration, uint32_t right,
                          uint8_t* result, int64_t room) {
  std::vector<uint8_t> argument;
  if (right != 0 && FlattenArrayInto(ws, right, argument, kLargestArgumentSent) != 0)
    return errc::kSystemLimit;
  const int code = ws.services->CallExternalElsewhere(
      declaration, argument.empty() ? nullptr : argument.data(), argument.size(), result, room);
  if (code == int(TaskServices::kRefusedElsewhere)) RaiseRefusedByClient(ws);
  if (code == int(TaskServices::kInterruptedElsewhere)) RaiseInterruptedElsewhere(ws);
  return code;
}

}  // namespace

int CallExternalFunctionSeam(Workspace& ws) {
  const uint32_t leftEntry = StackPointer(ws);
  const uint32_t functionEntry = leftEntry + entry::kBytes;
  const uint32_t rightEntry = functionEntry + entry::kBytes;
  const uint16_t name = uint16_t(ws.u32(functionEntry + entry::kValue) & 0xFFFF);
  std::string declaration;
  if (!ExternalDeclarationText(ws, ws.u32(RecordOfName(name) + symrec::kValue), declaration))
    RaiseDomainError(ws);
  const StackEntry given = ReadStackEntry(ws, rightEntry);
  const bool takesRight = given.tag != 0 || given.aux != 0 || given.value != 0;
  if (takesRight) ResolveEntryValue(ws, rightEntry);  // VALUE ERROR for a name without value
  CompactWorkspace(ws);
  // The entry that will own the result is pushed first: nothing may move
  // the heap top between the call writing there and the adoption.
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - top - kResultMargin;
  if (room < kLeastCallRoom) RaiseWsFull(ws);
  // Compaction may have moved the argument: found again from its entry.
  const uint32_t right = takesRight ? ResolveEntryValue(ws, rightEntry) : 0;
  int code;
  if (ws.services != nullptr && ws.services->HostCallsElsewhere()) {
    code = CallExternalElsewhere(ws, declaration, right, ws.at(top, room), room);
  } else {
    TaskExternalFunctions& functions = ExternalFunctionsOf(ws);
    code = CallExternalFunction(
        ExternalCallContext{functions.libraries, functions.plans, functions.pair}, declaration,
        right != 0 ? ws.at(right, ws.u32(right + obj::kSize)) : nullptr, ws.base(),
        ws.base() + ws.size(), ws.at(top, room), room);
  }
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  // The result lies above the heap top, not yet the workspace's: one it
  // cannot hold is refused with the workspace as it was.
  if (TakeExchangeArray(ws.at(top, room), uint32_t(std::min<int64_t>(room, UINT32_MAX))) !=
      ArrayConversion::kDone)
    RaiseDomainError(ws);
  AdoptHostResult(ws, slot);
  return 0;
}

}  // namespace zelk
