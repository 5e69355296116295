// An attention while ⎕SQL runs a long statement: the SQLite plug-in polls
// the interpreter through the host's callback table, the statement stops at
// once with INTERRUPT (which a trap may take), and the connection goes on
// serving statements.
#include <gtest/gtest.h>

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
  // mark.
  s.attentionWhenOutputHas = Utf8LineToInternal("counting");
  s.attentions = 1;
  s.pressesWait = true;
  return test::RunScriptedSession(typed, &s);
}

TEST(SqlAttention, StopsARunningStatementAndTheConnectionGoesOn) {
  test::TemporaryFolder folder;
  const std::string shown = RunWithAttention({
      "P←'" + PluginPath() + "'",
      "1⊃⎕SQL 'connect' P '" + folder / "count.db" + "'",
      std::string("'counting' ⋄ R←⎕SQL 'do' ") + kLongQuery,
      "⎕NC 'R'",
      "⊃3⊃⎕SQL 'do' 'select 6*7'",
      "1⊃⎕SQL 'disconnect'",
  });
  EXPECT_NE(shown.find("counting\nINTERRUPT\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⎕NC 'R'\n0\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⊃3⊃⎕SQL 'do' 'select 6*7'\n42\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      1⊃⎕SQL 'disconnect'\n0 0 0 0\n"), std::string::npos) << shown;
}

TEST(SqlAttention, ATrapTakesTheInterrupt) {
  test::TemporaryFolder folder;
  const std::string shown = RunWithAttention({
      "P←'" + PluginPath() + "'",
      "1⊃⎕SQL 'connect' P '" + folder / "count.db" + "'",
      std::string("Q←") + kLongQuery,
      "⎕FX 'R←COUNT' '⎕ERX 4' '⍞←''counting'' ⋄ R←⎕SQL ''do'' Q' '→0' 'R←''trapped'',⍕⎕ET'",
      "COUNT",
      "⊃3⊃⎕SQL 'do' 'select 6*7'",
  });
  EXPECT_NE(shown.find("countingtrapped1 1\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("      ⊃3⊃⎕SQL 'do' 'select 6*7'\n42\n"), std::string::npos) << shown;
}

}  // namespace
}  // namespace zelk
