// ⎕SQL over the task's connections, and the host services its plug-ins get.
#include "interpreter/hostcalls/sql_functions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/char_translation.h"
#include "host/host_folders.h"
#include "host/sql_interface.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
// Free space a result leaves to the stack.
constexpr int64_t kResultMargin = 100;

// --- the services a plug-in may call: the task is its Workspace ---------------

Workspace& TaskOf(void* task) { return *static_cast<Workspace*>(task); }

uint8_t HostToInternal(void* task, uint8_t c) {
  return HostToInternalChar(c, TaskOf(task).translationPair);
}
uint8_t InternalToHost(void* task, uint8_t c) {
  return InternalToHostChar(c, TaskOf(task).translationPair);
}
// Only the front end is asked: an attention is the interpreter's to act on
// once the plug-in has returned, never by an exit through its frames.
int32_t Poll(void* task) {
  TaskServices* services = TaskOf(task).services;
  return services != nullptr && services->PollInterpreter() != 0 ? 1 : 0;
}
int32_t ReadKey(void* task) {
  TaskServices* services = TaskOf(task).services;
  return services != nullptr ? services->ReadTaskKey() : 3;
}
void WriteChar(void* task, uint8_t c) {
  if (TaskServices* services = TaskOf(task).services) services->WriteSessionChar(c);
}
void WriteString(void* task, const uint8_t* text) {
  TaskServices* services = TaskOf(task).services;
  if (services == nullptr || text == nullptr) return;
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  services->WriteSessionOutput(text, n);
}
int32_t SessionControl(void* task, int32_t code) {
  TaskServices* services = TaskOf(task).services;
  return services != nullptr ? services->TaskTerminalControl(code) : 88;
}
int32_t SessionCursor(void* task, int32_t column, int32_t line) {
  TaskServices* services = TaskOf(task).services;
  return services != nullptr ? services->TaskSetCursor(line, column) : 88;
}

// The code point of each internal character for text a plug-in writes out
// (U+FFFD for the codes that have no character of their own).
const std::array<uint16_t, 256>& InternalToUnicodeForText() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const uint16_t u = kInternalCharacterSet[size_t(c)];
      t[size_t(c)] = u == 0 && c != 0 ? uint16_t(0xFFFD) : u;
    }
    return t;
  }();
  return table;
}

// What ⎕SQL keeps for a task: its connections, the plug-ins loaded (each
// once; they stay loaded while the task lives) and the services table.
class TaskSqlState : public TaskState {
 public:
  explicit TaskSqlState(Workspace& ws)
      : pluginFolder_(HostFoldersFromEnvironment().application + "/bin"),
        connections_([this](const std::string& name, std::shared_ptr<SqlPlugin>& plugin) {
          return Load(name, plugin);
        }, &table_) {
    table_.count = 13;
    table_.task = &ws;
    table_.hostToInternalChar = HostToInternal;
    table_.internalToHostChar = InternalToHost;
    table_.pollInterpreter = Poll;
    table_.readTaskKey = ReadKey;
    table_.writeSessionChar = WriteChar;
    table_.writeSessionString = WriteString;
    table_.writeSessionStringAgain = WriteString;
    table_.sendSessionControl = SessionControl;
    table_.setSessionCursor = SessionCursor;
    table_.pair3InternalToHost = InternalToHostTable(3);
    table_.pair3HostToInternal = HostToInternalTable(3);
    table_.internalToUnicode = InternalToUnicodeForText().data();
    table_.unicodeToInternal = UnicodeToInternalTable().data();
  }

  SqlConnections& connections() { return connections_; }

 private:
  int Load(const std::string& name, std::shared_ptr<SqlPlugin>& plugin) {
    if (auto it = loaded_.find(name); it != loaded_.end()) {
      plugin = it->second;
      return 0;
    }
    const int code = LoadSqlPlugin(name, pluginFolder_, plugin);
    if (code == 0) loaded_[name] = plugin;
    return code;
  }

  std::string pluginFolder_;
  ZELK_HostCallbackTable table_{};
  std::map<std::string, std::shared_ptr<SqlPlugin>> loaded_;
  // Made last and gone first: closing the connections calls the plug-ins.
  SqlConnections connections_;
};

TaskSqlState& SqlStateOf(Workspace& ws) {
  std::unique_ptr<TaskState>& slot = ws.taskState(TaskStateSlot::kSqlConnections);
  if (!slot) slot = std::make_unique<TaskSqlState>(ws);
  return static_cast<TaskSqlState&>(*slot);
}

void RunSql(Workspace& ws, int32_t tie) {
  CompactWorkspace(ws);
  const uint8_t type = ws.u8(kRight + desc::kType);
  const uint32_t right = DescribedObject(ws, kRight);
  if (type == etype::kNested) {
    if (ElementCount(ws, right) < 2) RaiseLengthError(ws);
    if (ArrayRank(ws, right) != 1) RaiseRankError(ws);
  } else if (type != etype::kCharacter) {
    RaiseDomainError(ws);
  }
  SqlConnections& connections = SqlStateOf(ws).connections();
  // The entry that will own the result is pushed first: nothing may move
  // the heap top between the plug-in writing there and the adoption.
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - top - kResultMargin;
  if (room < 0) RaiseWsFull(ws);
  // Re-read: the entry may have been made by compacting.
  const uint32_t argument = DescribedObject(ws, kRight);
  const uint32_t size = ws.u32(argument + obj::kSize);
  SqlCall call;
  call.tie = tie;
  if (type == etype::kNested) {
    const uint32_t keyword = argument + ws.u32(argument + obj::kShape + 4);
    call.keyword = ws.at(keyword, ws.u32(keyword + obj::kSize));
    call.keywordBytes = ws.u32(keyword + obj::kSize);
    call.argument = ws.at(argument, size);
    call.argumentBytes = size;
  } else {
    call.keyword = ws.at(argument, size);
    call.keywordBytes = size;
  }
  uint8_t* destination = ws.at(top, room);
  const int code = connections.Command(call, destination, room);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  // What a plug-in wrote comes into the workspace only once it is known to
  // be an array the workspace can hold.
  if (TakeStoredArray(destination, uint32_t(std::min<int64_t>(room, UINT32_MAX)), false) !=
      ArrayConversion::kDone)
    RaiseDomainError(ws);
  AdoptHostResult(ws, slot);
}

}  // namespace

void QuadSqlMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { RunSql(ws, 0); }

void QuadSqlDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (ws.u8(kLeft + desc::kType) == etype::kCharacter) RaiseDomainError(ws);
  if (!(ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle)) RaiseLengthError(ws);
  RunSql(ws, NextElementAsInteger(ws, kLeft));
}

}  // namespace zelk
