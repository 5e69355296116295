// ⎕SQL's connections and keywords over a plug-in made here, which records
// what it is asked and answers what a test sets: the interface's own
// statuses and messages, the items each keyword takes, the statements'
// names, the data and message a plug-in writes, and the loading of real
// plug-in libraries.
#include "host/foreign/sql_interface.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "interpreter/engine/element_types.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// --- arrays ---------------------------------------------------------------------

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(4 * words.size());
  size_t i = 0;
  for (uint32_t w : words) std::memcpy(bytes.data() + 4 * i++, &w, 4);
  return bytes;
}

std::vector<uint8_t> Text(const std::string& utf8) {
  const std::string internal = HostTextToInternal(utf8);
  std::vector<uint8_t> a = Words({0, uint32_t(16 + (internal.size() + 3) / 4 * 4), 0x4000B,
                                  uint32_t(internal.size())});
  a.insert(a.end(), internal.begin(), internal.end());
  a.resize(16 + (internal.size() + 3) / 4 * 4);
  return a;
}

std::vector<uint8_t> Integer(int32_t v) { return Words({0, 16, 7, uint32_t(v)}); }

std::vector<uint8_t> Vector(const std::vector<std::vector<uint8_t>>& items) {
  std::vector<uint8_t> a = Words({0, 0, 0x4000F, uint32_t(items.size())});
  uint32_t at = uint32_t(16 + 4 * items.size());
  for (const auto& item : items) {
    const std::vector<uint8_t> word = Words({at});
    a.insert(a.end(), word.begin(), word.end());
    at += uint32_t(item.size());
  }
  for (const auto& item : items) a.insert(a.end(), item.begin(), item.end());
  const uint32_t length = uint32_t(a.size());
  std::memcpy(a.data() + 4, &length, 4);
  return a;
}

uint32_t Word(const uint8_t* at) { return LoadWord(at); }

// The three items of a result.
struct Answer {
  int code = 0;
  std::vector<int32_t> status;
  std::string message;  // internal characters
  std::vector<uint8_t> data;
};

// --- the plug-in ----------------------------------------------------------------

struct Recorder {
  std::vector<std::string> calls;
  std::string lastText;
  int32_t failFlag = 0;    // the error flag Connect and Prepare leave
  int32_t closeCode = 0;   // what Close answers
  std::string message;     // a message every call leaves
  bool writeData = false;  // every call writes the integer 7 as data
};
Recorder recorder;

void Common(const char* name, uint8_t* data, int64_t room, char* message, int32_t* status) {
  recorder.calls.push_back(name);
  if (!recorder.message.empty()) std::snprintf(message, 512, "%s", recorder.message.c_str());
  if (recorder.writeData && room >= 16) {
    const std::vector<uint8_t> seven = Integer(7);
    std::memcpy(data, seven.data(), seven.size());
  }
}

#define FAKE_ENTRY(Name) \
  int32_t Name(ZELK_SQL_COMMON) { Common(#Name, data, room, message, status); return 0; }
FAKE_ENTRY(Disconnect)
FAKE_ENTRY(Commit)
FAKE_ENTRY(Rollback)

int32_t Connect(ZELK_SQL_COMMON, const char* a, const char* b, const char* c) {
  Common("Connect", data, room, message, status);
  recorder.lastText = std::string(a ? a : "-") + "|" + (b ? b : "-") + "|" + (c ? c : "-");
  status[0] = recorder.failFlag;
  return 0;
}
int32_t StatementCall(const char* name, ZELK_SQL_COMMON, void* statement) {
  Common(name, data, room, message, status);
  recorder.lastText = statement == nullptr ? "none" : std::to_string(Word(static_cast<uint8_t*>(statement)));
  return 0;
}
int32_t Handle(ZELK_SQL_COMMON, void* s) { return StatementCall("Handle", connection, host, data, room, message, status, s); }
int32_t Describe(ZELK_SQL_COMMON, void* s) { return StatementCall("Describe", connection, host, data, room, message, status, s); }
int32_t Close(ZELK_SQL_COMMON, void* s) {
  StatementCall("Close", connection, host, data, room, message, status, s);
  return recorder.closeCode;
}
int32_t Do(ZELK_SQL_COMMON, const char* sql) {
  Common("Do", data, room, message, status);
  recorder.lastText = sql;
  return 0;
}
// Each statement area gets a number, so that a later call shows which.
uint32_t statementsMade = 0;
int32_t Prepare(ZELK_SQL_COMMON, void* statement, const char* sql) {
  Common("Prepare", data, room, message, status);
  const uint32_t number = ++statementsMade;
  std::memcpy(statement, &number, 4);
  recorder.lastText = sql;
  status[0] = recorder.failFlag;
  return 0;
}
int32_t Execute(ZELK_SQL_COMMON, void* statement, const uint8_t* argument) {
  Common("Execute", data, room, message, status);
  recorder.lastText = std::to_string(Word(static_cast<uint8_t*>(statement))) + " items " +
                      std::to_string(Word(argument + 12));
  return 0;
}
int32_t Fetch(ZELK_SQL_COMMON, void* statement, int32_t count) {
  Common("Fetch", data, room, message, status);
  recorder.lastText = std::to_string(Word(static_cast<uint8_t*>(statement))) + " count " + std::to_string(count);
  return 0;
}
int32_t Isolation(ZELK_SQL_COMMON, const char* level) {
  Common("Isolation", data, room, message, status);
  recorder.lastText = level ? level : "none";
  return 0;
}
int32_t Autocommit(ZELK_SQL_COMMON, int32_t flag) {
  Common("Autocommit", data, room, message, status);
  recorder.lastText = std::to_string(flag);
  return 0;
}
int32_t ArgumentCall(const char* name, ZELK_SQL_COMMON, const uint8_t* argument) {
  Common(name, data, room, message, status);
  recorder.lastText = argument == nullptr ? "none" : "items " + std::to_string(Word(argument + 12));
  return 0;
}
int32_t Tables(ZELK_SQL_COMMON, const uint8_t* a) { return ArgumentCall("Tables", connection, host, data, room, message, status, a); }
int32_t Columns(ZELK_SQL_COMMON, const uint8_t* a) { return ArgumentCall("Columns", connection, host, data, room, message, status, a); }
int32_t Unknown(ZELK_SQL_COMMON, const uint8_t* a) { return ArgumentCall("Unknown", connection, host, data, room, message, status, a); }
int32_t DataSources(const ZelkHostCallbackTable*, uint8_t* data, int64_t room, char* message, int32_t* status) {
  Common("DataSources", data, room, message, status);
  return 0;
}

SqlPluginEntries FakeEntries(bool withVersion = false) {
  SqlPluginEntries e;
  e.connect = Connect;
  e.disconnect = Disconnect;
  e.commit = Commit;
  e.rollback = Rollback;
  e.handle = Handle;
  e.doStatement = Do;
  e.prepare = Prepare;
  e.execute = Execute;
  e.describe = Describe;
  e.fetch = Fetch;
  e.close = Close;
  e.isolation = Isolation;
  e.autocommit = Autocommit;
  e.tables = Tables;
  e.columns = Columns;
  e.dataSources = DataSources;
  e.unknown = Unknown;
  if (withVersion) e.version = DataSources;
  return e;
}

class SqlInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = Recorder{};
    statementsMade = 0;
  }

  // Runs ⎕SQL: the keyword alone, or a nested vector of it and the items.
  Answer Sql(int32_t tie, const std::string& keyword, std::vector<std::vector<uint8_t>> items = {},
             bool alone = false, int64_t room = 4096) {
    const std::vector<uint8_t> word = Text(keyword);
    items.insert(items.begin(), word);
    const std::vector<uint8_t> argument = Vector(items);
    SqlCall call;
    call.tie = tie;
    call.keyword = word.data();
    call.keywordBytes = word.size();
    if (!alone) {
      call.argument = argument.data();
      call.argumentBytes = argument.size();
    }
    std::vector<uint8_t> out(size_t(room) + 64, 0xEE);
    Answer a;
    a.code = connections.Command(call, out.data(), room);
    if (a.code != 0 || keyword == "connections" || keyword == "CONNECTIONS") {
      a.data.assign(out.begin(), out.begin() + (a.code == 0 ? Word(out.data() + 4) : 0));
      return a;
    }
    EXPECT_EQ(out[size_t(room)], 0xEE) << "written beyond the room";
    const uint8_t* status = out.data() + Word(out.data() + 16);
    for (int k = 0; k < 4; ++k) a.status.push_back(int32_t(Word(status + 16 + 4 * k)));
    const uint8_t* message = out.data() + Word(out.data() + 20);
    a.message.assign(message + 16, message + 16 + Word(message + 12));
    const uint8_t* data = out.data() + Word(out.data() + 24);
    a.data.assign(data, data + Word(data + 4));
    EXPECT_EQ(Word(out.data() + 4), Word(out.data() + 24) + Word(data + 4));
    return a;
  }

  static std::string Internal(const std::string& utf8) { return HostTextToInternal(utf8); }

  int loads = 0;
  bool withVersion = false;
  SqlConnections connections{[this](const std::string& name, std::shared_ptr<SqlPlugin>& plugin) {
                               ++loads;
                               if (name == "missing") return sqlcode::kPluginNotFound;
                               plugin = std::make_shared<SqlPlugin>(nullptr, FakeEntries(withVersion));
                               return 0;
                             },
                             nullptr};
};

const std::vector<int32_t> kOk = {0, 0, 0, 0};

TEST_F(SqlInterfaceTest, ConnectionsAreListedNewestFirst) {
  Answer a = Sql(0, "connections", {}, true);
  EXPECT_EQ(a.data, Words({0, 16, 0x40007, 0}));
  EXPECT_EQ(Sql(1, "connect", {Text("fake"), Text("db"), Text("me"), Text("secret")}).status, kOk);
  EXPECT_EQ(recorder.lastText, "db|me|secret");
  EXPECT_EQ(Sql(2, "connect", {Text("fake")}).status, kOk);
  EXPECT_EQ(recorder.lastText, "-|-|-");
  a = Sql(0, "CONNECTIONS", {}, true);
  EXPECT_EQ(a.data, Words({0, 24, 0x40007, 2, 2, 1}));
  // Another connect on a tie in use loads nothing.
  const int before = loads;
  a = Sql(1, "connect", {Text("fake"), Text("other")});
  EXPECT_EQ(a.status, (std::vector<int32_t>{1, 1003, 0, 0}));
  EXPECT_EQ(a.message, Internal("Already have a database connection for this tie number"));
  EXPECT_EQ(loads, before);
}

TEST_F(SqlInterfaceTest, AFailedConnectJoinsNothing) {
  recorder.failFlag = 1;
  recorder.message = "no such database";
  Answer a = Sql(1, "connect", {Text("fake"), Text("db")});
  EXPECT_EQ(a.status[0], 1);
  EXPECT_EQ(a.message, Internal("no such database"));
  EXPECT_EQ(Sql(0, "connections", {}, true).data, Words({0, 16, 0x40007, 0}));
  EXPECT_EQ(Sql(1, "connect", {Text("missing")}).code, 88);
  EXPECT_EQ(Sql(1, "connect", {}).code, 20);
  EXPECT_EQ(Sql(1, "connect", {Text("fake"), Text(std::string(100, 'u')), Text(std::string(100, 'x'))}).code, 20);
  EXPECT_EQ(Sql(1, "connect", {Text("fake"), Integer(3)}).code, 12);
}

TEST_F(SqlInterfaceTest, KeywordsOnAConnection) {
  ASSERT_EQ(Sql(1, "connect", {Text("fake")}).status, kOk);
  struct Case {
    const char* keyword;
    std::vector<std::vector<uint8_t>> items;
    bool alone;
    int code;
    const char* call;  // the entry called, "" for none
    const char* text;  // what it saw
  };
  const Case cases[] = {
      {"do", {Text("select ⍴ é")}, false, 0, "Do", "select ⍴ é"},
      {"do", {}, true, 20, "", ""},
      {"do", {Text("a"), Text("b")}, false, 20, "", ""},
      {"do", {Integer(1)}, false, 12, "", ""},
      {"prepare", {Text("s1"), Text("select 1")}, false, 0, "Prepare", "select 1"},
      {"prepare", {Text("s1")}, false, 20, "", ""},
      {"execute", {Text("s1"), Integer(5), Text("x")}, false, 0, "Execute", "1 items 4"},
      {"execute", {}, true, 20, "", ""},
      {"fetch", {Text("s1")}, false, 0, "Fetch", "1 count 0"},
      {"fetch", {Text("s1"), Integer(50)}, false, 0, "Fetch", "1 count 50"},
      {"fetch", {Text("s1"), Text("x")}, false, 12, "", ""},
      {"fetch", {Text("s1"), Integer(1), Integer(2)}, false, 20, "", ""},
      {"describe", {}, true, 0, "Describe", "none"},
      {"describe", {Text("s1")}, false, 0, "Describe", "1"},
      {"handle", {}, true, 0, "Handle", "none"},
      {"handle", {Text("s1")}, false, 0, "Handle", "1"},
      {"commit", {}, true, 0, "Commit", ""},
      {"commit", {Integer(1)}, false, 20, "", ""},
      {"ROLLBACK", {}, true, 0, "Rollback", ""},
      {"isolation", {}, true, 0, "Isolation", "none"},
      {"isolation", {Text("serializable")}, false, 0, "Isolation", "serializable"},
      {"isolation", {Text(std::string(512, 'i'))}, false, 20, "", ""},
      {"autocommit", {}, true, 0, "Autocommit", "-1"},
      {"autocommit", {Integer(0)}, false, 0, "Autocommit", "0"},
      {"autocommit", {Integer(2)}, false, 12, "", ""},
      {"tables", {}, true, 0, "Tables", "none"},
      {"tables", {Text("t%")}, false, 0, "Tables", "items 2"},
      {"columns", {Text("t")}, false, 0, "Columns", "items 2"},
      {"frobnicate", {Integer(1)}, false, 0, "Unknown", "items 2"},
      {"disconnect", {Integer(1)}, false, 20, "", ""},
  };
  for (const Case& c : cases) {
    recorder.calls.clear();
    recorder.lastText.clear();
    const Answer a = Sql(1, c.keyword, c.items, c.alone);
    EXPECT_EQ(a.code, c.code) << c.keyword;
    const std::string called = recorder.calls.empty() ? "" : recorder.calls.back();
    EXPECT_EQ(called, c.call) << c.keyword;
    if (*c.call != 0) EXPECT_EQ(recorder.lastText, c.text) << c.keyword;
  }
}

TEST_F(SqlInterfaceTest, StatementsByTheirExactNames) {
  ASSERT_EQ(Sql(1, "connect", {Text("fake")}).status, kOk);
  EXPECT_EQ(Sql(1, "prepare", {Text("q"), Text("one")}).status, kOk);
  Answer a = Sql(1, "prepare", {Text("q"), Text("two")});
  EXPECT_EQ(a.status, (std::vector<int32_t>{1, 1004, 0, 0}));
  EXPECT_EQ(a.message, Internal("Statement name already in use"));
  EXPECT_EQ(Sql(1, "prepare", {Text("Q"), Text("three")}).status, kOk);  // case counts
  recorder.calls.clear();
  a = Sql(1, "execute", {Text("nothing")});
  EXPECT_EQ(a.status, (std::vector<int32_t>{1, 1005, 0, 0}));
  EXPECT_EQ(a.message, Internal("Statement name not found"));
  EXPECT_TRUE(recorder.calls.empty());
  // Close removes the statement even when the plug-in's Close fails.
  recorder.closeCode = 68;
  EXPECT_EQ(Sql(1, "close", {Text("q")}).code, 68);
  recorder.closeCode = 0;
  EXPECT_EQ(Sql(1, "fetch", {Text("q")}).status[1], 1005);
  // A prepare the plug-in refuses leaves no statement.
  recorder.failFlag = 1;
  Sql(1, "prepare", {Text("r"), Text("bad")});
  recorder.failFlag = 0;
  EXPECT_EQ(Sql(1, "close", {Text("r")}).status[1], 1005);
  // Disconnect closes what is left, newest first, then the connection.
  recorder.calls.clear();
  EXPECT_EQ(Sql(1, "disconnect", {}, true).status, kOk);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Close", "Disconnect"}));
  EXPECT_EQ(recorder.lastText, "2");  // Q, the one left
}

TEST_F(SqlInterfaceTest, NoConnectionIsToldAlike) {
  for (const char* keyword : {"disconnect", "do", "commit", "fetch"}) {
    const Answer a = Sql(7, keyword, {}, true);
    EXPECT_EQ(a.code, 0) << keyword;
    EXPECT_EQ(a.status, (std::vector<int32_t>{1, 1001, 0, 0})) << keyword;
    EXPECT_EQ(a.message, Internal("No database connection found for this tie number")) << keyword;
  }
}

TEST_F(SqlInterfaceTest, DataUnlessThereIsAMessage) {
  ASSERT_EQ(Sql(1, "connect", {Text("fake")}).status, kOk);
  recorder.writeData = true;
  Answer a = Sql(1, "commit", {}, true);
  EXPECT_EQ(a.data, Integer(7));
  recorder.message = "careful";
  a = Sql(1, "commit", {}, true);
  EXPECT_EQ(a.message, Internal("careful"));
  EXPECT_EQ(a.data, Words({0, 16, 0x4000B, 0}));
}

TEST_F(SqlInterfaceTest, VersionAndDataSourcesLoadThePluginForTheCall) {
  Answer a = Sql(0, "version", {Text("fake")});
  EXPECT_EQ(a.data, Integer(0));  // no Version entry
  withVersion = true;
  recorder.calls.clear();
  Sql(0, "version", {Text("fake2")});
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"DataSources"}));
  EXPECT_EQ(Sql(0, "datasources", {Text("fake"), Text("x")}).code, 20);
  EXPECT_EQ(Sql(0, "datasources", {}, true).code, 20);
  EXPECT_EQ(Sql(0, "datasources", {Text("missing")}).code, 88);
}

TEST_F(SqlInterfaceTest, RoomAndMalformedData) {
  EXPECT_EQ(Sql(0, "connections", {}, true, 255).code, 4);
  EXPECT_EQ(Sql(0, "commit", {}, true, 283).code, 4);
  EXPECT_EQ(Sql(0, "commit", {}, true, 284).code, 0);
  // The plug-in's data is checked against the room before it is counted.
  std::vector<uint8_t> result(400, 0);
  const std::vector<uint8_t> header = Words({0, 0, 0x4000F, 3, 28, 60, 76});
  std::memcpy(result.data(), header.data(), header.size());
  const std::vector<uint8_t> tooLong = Words({0, 400, 0x4000B, 380});
  std::memcpy(result.data() + kSqlDataOffset, tooLong.data(), tooLong.size());
  EXPECT_EQ(FinishSqlResult(result.data(), 400, ""), 4);
  const std::vector<uint8_t> odd = Words({0, 17, 0x4000B, 1});
  std::memcpy(result.data() + kSqlDataOffset, odd.data(), odd.size());
  EXPECT_EQ(FinishSqlResult(result.data(), 400, ""), 12);
  // A message too long for the room is WS FULL.
  const std::vector<uint8_t> empty = Words({0, 16, 0x4000B, 0});
  std::memcpy(result.data() + kSqlDataOffset, empty.data(), empty.size());
  EXPECT_EQ(FinishSqlResult(result.data(), 100, std::string(100, 'm').c_str()), 4);
}

TEST(LoadSqlPlugin, FindsBundlesAndRefusesIncompleteLibraries) {
  test::TemporaryFolder folder;
  std::shared_ptr<SqlPlugin> plugin;
  EXPECT_EQ(LoadSqlPlugin("nothing", folder.path(), plugin), 88);
  EXPECT_EQ(LoadSqlPlugin("", folder.path(), plugin), 88);
  // A file that is no library, alone or in a bundle.
  test::WriteWholeFile(folder.path() + "/junk.so", "not a library");
  EXPECT_EQ(LoadSqlPlugin(folder.path() + "/junk.so", folder.path(), plugin), 88);
  // A real library without the entries (the C library itself) is damaged.
  EXPECT_EQ(LoadSqlPlugin("/lib/x86_64-linux-gnu/libc.so.6", folder.path(), plugin), 80);
  // A colon path that cannot be made a POSIX one is refused as such.
  EXPECT_EQ(LoadSqlPlugin(std::string(PATH_MAX, 'x') + ":y", folder.path(), plugin), 68);
}

}  // namespace
}  // namespace zelk
