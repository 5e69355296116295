// 100,000 lines of output reaching the window application's session window:
// from a remote task (a session on a zelk-server of the benchmark's own, on
// loopback) beside the same lines from the application's own local task.
// Both run the same line in the same application, typed into the session
// window; a run ends when the task asks for its next line, with the last
// output line in the window's text.  Windows are offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/main_form.h"
#include "bench_window_app.h"
#include "link/link_test_support.h"

namespace zelk {
namespace {

constexpr char kLinesExpression[] = "(100000 1)⍴⍳100000";

// Turns the application's loop until `done` holds; false after a minute
// (a server that went away must not hang the benchmark).
template <typename Done>
bool RunFor(BenchWindowApp& bench, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (!bench.app->Running() || std::chrono::steady_clock::now() > deadline) return false;
    bench.app->RunOneRound();
  }
  return true;
}

// Types the expression into the session window of `shell` once an
// iteration, until its task waits for the next line.
void LinesInto(benchmark::State& state, BenchWindowApp& bench, APLShell& shell) {
  auto* session = dynamic_cast<TAPLPlainSession*>(shell.sessionWindow);
  APLTask& task = *shell.task;
  if (session == nullptr) return state.SkipWithError("no plain session window");
  const std::string line = gfx::FontCatalog::Shared().HostTextOf(kLinesExpression);
  for (auto _ : state) {
    const int waits = task.inputWaits;
    const size_t before = session->appendedCharacters;
    session->TypeText(line);
    session->SubmitInput();
    if (!RunFor(bench, [&] { return task.inputWaits > waits && task.IsWaitingForInput(); }))
      return state.SkipWithError("the task did not finish the line");
    state.counters["characters"] = double(session->appendedCharacters - before);
  }
  // The last line of the output is there, above the new prompt.
  const auto& lines = session->Lines();
  if (lines.size() < 2 || lines[lines.size() - 2].find("100000") == std::string::npos)
    state.SkipWithError("the output did not reach the session window");
}

void BM_WindowLocalTaskLines(benchmark::State& state) {
  BenchWindowApp bench(BenchWindowApp::Start::Later);
  if (!bench.app->Start()) std::abort();
  if (!RunFor(bench, [&] { return bench.AwaitingInput() && bench.Session()->IsVisible(); }))
    return state.SkipWithError("the local session did not start");
  LinesInto(state, bench, *bench.frontEnd.FirstShell());
}
BENCHMARK(BM_WindowLocalTaskLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowRemoteTaskLines(benchmark::State& state) {
  test::ServerProcess server;
  BenchWindowApp bench(BenchWindowApp::Start::Later);
  if (!bench.app->Start()) std::abort();
  if (!RunFor(bench, [&] { return bench.AwaitingInput() && bench.Session()->IsVisible(); }))
    return state.SkipWithError("the local session did not start");
  // The client's copy of the server's key, where the application reads it.
  if (!test::WriteLinkKeyFile(bench.frontEnd.settings.folders.preferences, server.Key()))
    return state.SkipWithError("no key file");
  APLShell* shell = OpenRemoteSession(bench.frontEnd, "127.0.0.1", server.port(), bench.Session());
  if (shell == nullptr) return state.SkipWithError("no remote session");
  if (!RunFor(bench, [&] { return shell->task->IsWaitingForInput(); }))
    return state.SkipWithError("the remote session did not start");
  LinesInto(state, bench, *shell);
}
BENCHMARK(BM_WindowRemoteTaskLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zelk
