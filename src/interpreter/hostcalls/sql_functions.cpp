// ⎕SQL over the task's connections, and the host services its plug-ins get.
#include "interpreter/hostcalls/sql_functions.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/files/host_folders.h"
#include "host/foreign/processor_callbacks.h"
#include "host/foreign/sql_interface.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/task_state.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/hostcalls/host_functions.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
// Free space a result leaves to the stack.
constexpr int64_t kResultMargin = 100;
// The longest plug-in name taken as a bundle's of the plug-in folder.
constexpr size_t kLongestPlainPluginName = 23;

// Whether an SQL text reaches a database file of its own: ATTACH, or
// VACUUM ... INTO, as words outside quotes and comments (compared in any
// case).
bool NamesAnotherFile(const std::string& sql) {
  std::vector<std::string> words;
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = sql.find(close, i + 1);
      i = end == std::string::npos ? sql.size() : end + 1;
    } else if (sql.compare(i, 2, "--") == 0) {
      const size_t end = sql.find('\n', i);
      i = end == std::string::npos ? sql.size() : end + 1;
    } else if (sql.compare(i, 2, "/*") == 0) {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 2;
    } else if (std::isalpha(uint8_t(c)) || c == '_') {
      size_t end = i;
      while (end < sql.size() && (std::isalnum(uint8_t(sql[end])) || sql[end] == '_')) ++end;
      std::string word = sql.substr(i, end - i);
      for (char& letter : word) letter = char(std::toupper(uint8_t(letter)));
      words.push_back(std::move(word));
      i = end;
    } else {
      if (c == ';') words.push_back(";");
      ++i;
    }
  }
  bool vacuum = false;
  for (const std::string& word : words) {
    if (word == "ATTACH" || (vacuum && word == "INTO")) return true;
    if (word == "VACUUM") vacuum = true;
    if (word == ";") vacuum = false;
  }
  return false;
}

// The gate of a task whose user sits at another machine (an interpreter
// server's session): the plug-in is one of the server's own, by name (a
// path would load code the session itself put there), and only from a
// plug-in folder where the session cannot have made files (a program
// installed inside a folder its client serves it); a database file is
// the client's to allow, as every file the session changes is; no SQL
// text reaches another file past that.  Other tasks have no gate.
std::string ServerSessionSqlGate(Workspace& ws, const std::string& pluginFolder, SqlGateAsk ask,
                                 std::string& text) {
  if (ws.services == nullptr || !ws.services->HostCallsElsewhere()) return {};
  switch (ask) {
    case SqlGateAsk::kPlugin:
      // A longer name is a path too (LoadSqlPlugin).
      if (text.find_first_of(":/") != std::string::npos || text.size() > kLongestPlainPluginName)
        return "Refused: a server session loads SQL plug-ins by name only";
      if (ws.services->PathInClientFolders(pluginFolder) ||
          ws.services->PathInClientFolders(pluginFolder + "/" + text + ".bundle"))
        return "Refused: the server's SQL plug-ins lie in a folder where a server session may make files";
      return {};
    case SqlGateAsk::kDatabase: {
      // A database in memory, or none, is no file.
      if (text.empty() || text == ":memory:") return {};
      std::string answer;
      if (ws.services->DatabaseFileElsewhere(text, answer) != 0) return answer;
      text = answer;
      return {};
    }
    case SqlGateAsk::kStatement:
      if (NamesAnotherFile(text)) return "Refused: a server session's SQL attaches no other database file";
      return {};
  }
  return {};
}

// What ⎕SQL keeps for a task: its connections, the plug-ins loaded (each
// once; they stay loaded while the task lives) and what the plug-ins reach
// of the task through the host's callback table while it calls them.
class TaskSqlState : public TaskState {
 public:
  explicit TaskSqlState(Workspace& ws)
      : pluginFolder_(HostFoldersFromEnvironment().application + "/bin"),
        callbacks_(ws),
        connections_([this](const std::string& name, std::shared_ptr<SqlPlugin>& plugin) {
          return Load(name, plugin);
        }, HostCallbacks()) {
    connections_.SetGate([&ws, this](SqlGateAsk ask, std::string& text) {
      return ServerSessionSqlGate(ws, pluginFolder_, ask, text);
    });
  }

  SqlConnections& connections() { return connections_; }
  TaskCallbacks& callbacks() { return callbacks_; }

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
  TaskCallbacks callbacks_;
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
  TaskSqlState& state = SqlStateOf(ws);
  SqlConnections& connections = state.connections();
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
  const bool pendingBefore = ws.u16(hdr::kExecFlags) & exec::kAttentionPending;
  int code;
  {
    const ForeignCallScope calling(state.callbacks());
    code = connections.Command(call, destination, room);
  }
  // A statement an attention stopped, or during which one came, ends with
  // INTERRUPT at once: the attention is taken.
  const bool arrived = !pendingBefore && (ws.u16(hdr::kExecFlags) & exec::kAttentionPending);
  if (code == errc::kInterrupt || arrived) {
    ws.orU16(hdr::kExecFlags, exec::kAttentionPending);
    InterruptIfAttentionArrived(ws, false);
  }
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
