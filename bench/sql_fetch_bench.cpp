// ⎕SQL fetch of 100,000 rows of three columns (an integer, a float and a
// short text) from an SQLite database file through the plug-in, as a typed
// line runs it (the statement executed afresh before each fetch, outside
// the time), beside the same rows read with SQLite's C functions into three
// C++ vectors.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

constexpr int kRows = 100000;

// A database of kRows rows in a temporary folder, made once.
const std::string& Database() {
  static test::TemporaryFolder folder;
  static const std::string path = [] {
    const std::string p = folder.path() + "/bench.db";
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db,
                 "create table t (i integer, x real, s text);"
                 "with recursive c(n) as (select 1 union all select n + 1 from c where n < 100000) "
                 "insert into t select n, n * 0.5, 'item ' || n from c;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void SqlFetchThroughQuadSql(benchmark::State& state) {
  test::LineTask task(size_t(96) << 20, false);
  task.Run({"⎕SQL 'connect' 'sqlite' '" + Database() + "'",
            "⎕SQL 'prepare' 'q' 'select i, x, s from t'"});
  for (auto _ : state) {
    state.PauseTiming();
    task.Run({"X←0", "⎕SQL 'execute' 'q'"});
    state.ResumeTiming();
    task.Run({"X←⎕SQL 'fetch' 'q'"});
  }
  if (task.Run({"⍴3⊃X"}) != "      ⍴3⊃X\n100000 3\n      ") state.SkipWithError("wrong rows");
  task.Run({"⎕SQL 'disconnect'"});
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(SqlFetchThroughQuadSql)->Unit(benchmark::kMillisecond);

void SqlFetchThroughTheCApi(benchmark::State& state) {
  // Opened as the plug-in opens its connections.
  sqlite3* db = nullptr;
  sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "select i, x, s from t", -1, &stmt, nullptr);
  for (auto _ : state) {
    std::vector<int64_t> integers;
    std::vector<double> floats;
    std::vector<std::string> texts;
    sqlite3_reset(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      integers.push_back(sqlite3_column_int64(stmt, 0));
      floats.push_back(sqlite3_column_double(stmt, 1));
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                         size_t(sqlite3_column_bytes(stmt, 2)));
    }
    benchmark::DoNotOptimize(texts.data());
    if (integers.size() != size_t(kRows)) state.SkipWithError("wrong rows");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(SqlFetchThroughTheCApi)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
