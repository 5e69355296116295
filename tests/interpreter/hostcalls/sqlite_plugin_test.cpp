// The SQLite plug-in under a task: an attention while ⎕SQL runs a long
// statement (the plug-in polls the interpreter through the host's callback
// table; the statement stops at once with INTERRUPT, which a trap may take,
// and the connection goes on serving statements), and the handles it hands
// to APL, small numbers it maps back to SQLite's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/engine/scripted_session.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// The plug-in beside the program, by its path.
std::string PluginPath() {
  const std::string binary = ZELK_BINARY;
  return binary.substr(0, binary.rfind('/')) + "/bin/sqlite.bundle/sqlite.so";
}

// A query that runs for many seconds unless it is stopped.
constexpr char kLongQuery[] =
    "'with recursive c(n) as (select 1 union all select n+1 from c where n<100000000) "
    "select count(*) from c'";

std::string RunWithAttention(const std::vector<std::string>& typed) {
  test::ScriptedSession s;
  // The attention comes once the line that starts the query has shown its
  // mark (which no typed line holds as it stands).
  s.attentionWhenOutputHas = Utf8LineToInternal("counting");
  s.attentions = 1;
  s.pressesWait = true;
  return test::RunScriptedSession(typed, &s);
}

TEST(SqlitePlugin, AnAttentionStopsARunningStatementAndTheConnectionGoesOn) {
  test::TemporaryFolder folder;
  const std::string shown = RunWithAttention({
      "P←'" + PluginPath() + "'",
      "1⊃⎕SQL 'connect' P '" + folder / "count.db" + "'",
      std::string("'count','ing' ⋄ R←⎕SQL 'do' ") + kLongQuery,
      "⎕NC 'R'",
      "⊃3⊃⎕SQL 'do' 'select 6*7'",
      "1⊃⎕SQL 'disconnect'",
  });
  EXPECT_NE(shown.find("counting\nINTERRUPT\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⎕NC 'R'\n0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⊃3⊃⎕SQL 'do' 'select 6*7'\n42\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      1⊃⎕SQL 'disconnect'\n0 0 0 0\n"), std::string::npos) << shown;
}

TEST(SqlitePlugin, ATrapTakesTheInterruptOfAnAttention) {
  test::TemporaryFolder folder;
  const std::string shown = RunWithAttention({
      "P←'" + PluginPath() + "'",
      "1⊃⎕SQL 'connect' P '" + folder / "count.db" + "'",
      std::string("1⊃⎕SQL 'prepare' 'c' ") + kLongQuery,
      "⎕FX 'R←COUNT' 'X←⎕ERX 4' '⍞←''count'',''ing'' ⋄ E←⎕SQL ''execute'' ''c''' '→0' "
      "'R←''trapped'',⍕⎕ET'",
      "COUNT",
      "⎕NC 'E'",
      "⊃3⊃⎕SQL 'do' 'select 6*7'",
      "1⊃⎕SQL 'close' 'c'",
  });
  EXPECT_NE(shown.find("countingtrapped1 1\n"), std::string::npos) << shown;
  // The statement stopped before it answered.
  EXPECT_NE(shown.find("      ⎕NC 'E'\n0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⊃3⊃⎕SQL 'do' 'select 6*7'\n42\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      1⊃⎕SQL 'close' 'c'\n0 0 0 0\n"), std::string::npos) << shown;
}

TEST(SqlitePlugin, HandlesAreNumbersThePlugInMapsBack) {
  test::TemporaryFolder folder;
  test::KeptSession kept;
  kept.Run({
      "P←'" + PluginPath() + "'",
      "1⊃⎕SQL 'connect' P '" + folder / "handles.db" + "'",
      "1⊃⎕SQL 'prepare' 's' 'select 1'",
      "H←(3⊃⎕SQL 'handle'),3⊃⎕SQL 'handle' 's'",
      "⍞←⍕H",
  });
  const std::string shown = test::TranscriptOf(kept.session.output);
  const size_t at = shown.find("⍞←⍕H\n");
  ASSERT_NE(at, std::string::npos) << shown;
  int connection = 0, statement = 0;
  ASSERT_EQ(std::sscanf(shown.c_str() + at + std::string("⍞←⍕H\n").size(), "%d %d", &connection,
                        &statement),
            2)
      << shown;
  EXPECT_GT(connection, 0);
  EXPECT_LT(connection, 1000);
  EXPECT_NE(statement, connection);
  // The same library ⎕SQL loaded gives SQLite's handles back while they
  // live; a number it never gave maps to nothing.
  void* library = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  using Native = void* (*)(int32_t);
  const Native native = reinterpret_cast<Native>(dlsym(library, "ZELK_SQLiteHandle"));
  ASSERT_NE(native, nullptr);
  EXPECT_NE(native(connection), nullptr);
  EXPECT_NE(native(statement), nullptr);
  EXPECT_NE(native(connection), native(statement));
  EXPECT_EQ(native(0), nullptr);
  EXPECT_EQ(native(-1), nullptr);
  // Once the connection has gone, its numbers map to nothing.
  kept.ws.reset();
  EXPECT_EQ(native(connection), nullptr);
  EXPECT_EQ(native(statement), nullptr);
  dlclose(library);
}

}  // namespace
}  // namespace zelk
