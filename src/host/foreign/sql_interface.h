// The host side of ⎕SQL: a task's database connections, each through an
// SQL plug-in (sql_plugin_interface.h), with the named statements prepared
// on it, and the keyword of each call turned into calls of the plug-in's
// entries.  Every call answers the same three items: the status (four
// integers: the error flag, the error code and two of the plug-in's), the
// message (empty when there is none) and the data the plug-in wrote; only
// "connections" answers the list of ties instead.
//
// Texts reach the plug-in as UTF-8.  A connect text (a password among them)
// goes to the plug-in and nowhere else: it is neither kept nor shown.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "host/foreign/sql_plugin_interface.h"

namespace zelk {

namespace sqlcode {
// The interface's own status codes, with their messages.
constexpr int32_t kNoConnection = 1001;      // "No database connection found for this tie number"
constexpr int32_t kNotLoaded = 1002;         // "Database interface library not loaded"
constexpr int32_t kAlreadyConnected = 1003;  // "Already have a database connection for this tie number"
constexpr int32_t kNameInUse = 1004;         // "Statement name already in use"
constexpr int32_t kNameNotFound = 1005;      // "Statement name not found"
constexpr int32_t kRefused = 1006;           // the task's gate refused: its reason is the message
// APL error codes of the interface.
constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kLength = 20;
constexpr int kFileIo = 68;
constexpr int kDataDamaged = 80;      // the plug-in lacks an entry
constexpr int kPluginNotFound = 88;   // LOGICAL UNIT NOT FOUND
}  // namespace sqlcode

// The entry points of a loaded plug-in; Version alone may be missing.
struct SqlPluginEntries {
  ZELK_SQLConnectFn connect = nullptr;
  ZELK_SQLPlainFn disconnect = nullptr;
  ZELK_SQLPlainFn commit = nullptr;
  ZELK_SQLPlainFn rollback = nullptr;
  ZELK_SQLStatementFn handle = nullptr;
  ZELK_SQLDoFn doStatement = nullptr;
  ZELK_SQLPrepareFn prepare = nullptr;
  ZELK_SQLExecuteFn execute = nullptr;
  ZELK_SQLStatementFn describe = nullptr;
  ZELK_SQLFetchFn fetch = nullptr;
  ZELK_SQLStatementFn close = nullptr;
  ZELK_SQLIsolationFn isolation = nullptr;
  ZELK_SQLAutocommitFn autocommit = nullptr;
  ZELK_SQLArgumentFn tables = nullptr;
  ZELK_SQLArgumentFn columns = nullptr;
  ZELK_SQLLibraryFn dataSources = nullptr;
  ZELK_SQLLibraryFn version = nullptr;
  ZELK_SQLArgumentFn unknown = nullptr;
};

// A loaded plug-in: its entries, and the library, released with it.
class SqlPlugin {
 public:
  SqlPlugin(void* library, const SqlPluginEntries& entries) : library_(library), entries_(entries) {}
  ~SqlPlugin();
  SqlPlugin(const SqlPlugin&) = delete;
  SqlPlugin& operator=(const SqlPlugin&) = delete;
  const SqlPluginEntries& entries() const { return entries_; }

 private:
  void* library_;  // a dlopen handle, or null for a plug-in made in the program
  SqlPluginEntries entries_;
};

// Loads the plug-in a ⎕SQL name stands for: a name without "/" or ":" of
// fewer than 24 characters is the bundle N.bundle in `pluginFolder` (a
// folder holding N.so, or one shared library); any other name is the path
// of a bundle or a shared library, a colon path converted first.  0, 88
// when it cannot be loaded, 80 when it lacks an entry.
int LoadSqlPlugin(const std::string& name, const std::string& pluginFolder,
                  std::shared_ptr<SqlPlugin>& plugin);

// One call of ⎕SQL: the connection number, the keyword (an array), the
// whole right argument when it is a nested vector (else null), each given
// with the bytes it may be read in, and the translation pair of the task.
struct SqlCall {
  int32_t tie = 0;
  const uint8_t* keyword = nullptr;
  uint64_t keywordBytes = 0;
  const uint8_t* argument = nullptr;
  uint64_t argumentBytes = 0;
};

// What a task's gate is asked before ⎕SQL goes on: the plug-in named (for
// a connect, "datasources" and "version"), the database text of a connect
// (which the gate may replace, with the path the plug-in is to open), and
// the SQL text of "do" and "prepare".
enum class SqlGateAsk { kPlugin, kDatabase, kStatement };

// A task's connections, newest first, with their statements.
class SqlConnections {
 public:
  using Loader = std::function<int(const std::string& name, std::shared_ptr<SqlPlugin>& plugin)>;
  // Empty when the task may go on (with `text` as it left it), else the
  // reason it may not, which the call answers as its message (status
  // kRefused) without reaching the plug-in.
  using Gate = std::function<std::string(SqlGateAsk ask, std::string& text)>;

  // `loader` loads a plug-in by the name ⎕SQL gives; `host` is handed to
  // every call of a plug-in.
  SqlConnections(Loader loader, const ZelkHostCallbackTable* host)
      : loader_(std::move(loader)), host_(host) {}
  // Closes every statement and connection.
  ~SqlConnections();
  SqlConnections(const SqlConnections&) = delete;
  SqlConnections& operator=(const SqlConnections&) = delete;

  void SetHost(const ZelkHostCallbackTable* host) { host_ = host; }
  void SetGate(Gate gate) { gate_ = std::move(gate); }

  // Writes the call's result at `destination` within `room` bytes: 0, or an
  // APL error code (the plug-in's own among them).
  int Command(const SqlCall& call, uint8_t* destination, int64_t room);

 private:
  struct Statement {
    std::string name;  // internal characters, compared exactly
    alignas(16) uint8_t area[ZELK_SQL_AREA_BYTES] = {};
  };
  struct Connection {
    int32_t tie = 0;
    std::shared_ptr<SqlPlugin> plugin;
    alignas(16) uint8_t area[ZELK_SQL_AREA_BYTES] = {};
    std::list<Statement> statements;  // newest first
  };
  struct Result;

  Connection* Find(int32_t tie);
  int Connect(const SqlCall& call, Result& result);
  int Disconnect(const SqlCall& call, Result& result);
  int Library(const SqlCall& call, Result& result, bool version);
  int Connections(uint8_t* destination, int64_t room) const;
  int OnConnection(Connection* connection, const std::string& keyword, const SqlCall& call,
                   Result& result);
  Statement* FindStatement(Connection& connection, const std::string& name, Result& result);
  void CloseAll(Connection& connection);

  // The gate's refusal of `text`, answered in `result` (true), or false.
  bool Refused(SqlGateAsk ask, std::string& text, Result& result);

  Loader loader_;
  Gate gate_;
  const ZelkHostCallbackTable* host_;
  std::list<Connection> connections_;  // newest first
};

// Items of an exchange array as the ⎕SQL arguments are read: the number of
// items of a nested vector, and item k (from 0) with the bytes it may be
// read in; null when it does not lie within the array.
uint64_t SqlArgumentItems(const uint8_t* argument, uint64_t available);
const uint8_t* SqlArgumentItem(const uint8_t* argument, uint64_t available, uint64_t k,
                               uint64_t& itemAvailable);

// Checks the data a plug-in wrote at the third item's place and makes the
// result whole: the message, when there is one, replaces the data; the
// lengths are summed.  `end` is where the result's room ends.  0, or 4 (WS
// FULL) when the data claims more than the room, 12 when its length is no
// array's.
int FinishSqlResult(uint8_t* destination, int64_t room, const char* message);

// The place of the status and of the data in a result begun at
// `destination`, and the room the plug-in has there.
constexpr int64_t kSqlResultHeaderBytes = 28;
constexpr int64_t kSqlStatusOffset = kSqlResultHeaderBytes + 16;
constexpr int64_t kSqlDataOffset = kSqlResultHeaderBytes + 32 + 16;

}  // namespace zelk
