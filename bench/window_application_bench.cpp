// The window application's speed: the baton handed to a task and back,
// beside the same hand-over between two threads with a bare condition
// variable; the application's first frame (the splash presented) from the
// application object's construction, beside a bare window of the same size
// painted and presented; and a task's output of 10^5 short lines reaching
// the session window's text store, beside the terminal front end writing
// the same output (to /dev/null).  Windows are offscreen.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/reports.h"
#include "bench_window_app.h"
#include "host/resources/resource_store.h"
#include "host/system/standalone_app.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "platform/framework/window.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "platform/tasks/task.h"
#include "support/temporary_folder.h"
#include "terminal/terminal_task.h"

namespace zelk {
namespace {

// --- the baton -------------------------------------------------------------------------

class YieldingTask : public tasks::Task {
 public:
  explicit YieldingTask(tasks::Scheduler& scheduler) : Task(scheduler) {}
  ~YieldingTask() override { Terminate(); }

 protected:
  void Run() override {
    for (;;) Yield();
  }
};

void BM_BatonRoundTrip(benchmark::State& state) {
  tasks::Scheduler scheduler;
  YieldingTask task(scheduler);
  task.Resume();
  scheduler.HandBaton(task);  // the thread started and yielded once
  for (auto _ : state) benchmark::DoNotOptimize(scheduler.HandBaton(task));
}
BENCHMARK(BM_BatonRoundTrip)->Unit(benchmark::kMicrosecond);

// The floor: the turn passed to a second thread and back with one mutex and
// two condition variables.
void BM_PlainThreadPingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable toWorker, toMain;
  bool workerTurn = false, stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      toWorker.wait(lock, [&] { return workerTurn || stop; });
      if (stop) return;
      workerTurn = false;
      toMain.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    workerTurn = true;
    toWorker.notify_one();
    toMain.wait(lock, [&] { return !workerTurn; });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  toWorker.notify_one();
  worker.join();
}
BENCHMARK(BM_PlainThreadPingPong)->Unit(benchmark::kMicrosecond);

// --- the window application ------------------------------------------------------------

void BM_FirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    BenchWindowApp bench(BenchWindowApp::Start::Later);
    if (!bench.app->Start()) std::abort();
    os::Window* splash = bench.frontEnd.mainForm->GetSystemWindow();
    bench.RunUntil([&] { return splash->PresentCount() > 0; });
    state.PauseTiming();
    // The task reaches its first read before the application goes.
    bench.RunUntil([&] { return bench.AwaitingInput(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor: a window of the splash's size made, painted and presented.
void BM_PlainWindowFirstFrame(benchmark::State& state) {
  StartBenchWindowApplication();
  for (auto _ : state) {
    os::Window window(os::WindowKind::Plain, {100, 100, 400, 500}, "ZELK", 0);
    window.Show();
    cairo_t* cr = cairo_create(window.BackingStore());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    window.InvalidateAll();
    window.Present();
    benchmark::DoNotOptimize(window.PresentCount());
  }
}
BENCHMARK(BM_PlainWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// 10^5 lines of one to six digits.
constexpr char kLinesExpression[] = "⍪⍳100000";

void BM_LinesToTheSessionWindow(benchmark::State& state) {
  BenchWindowApp bench(BenchWindowApp::Start::Later);
  if (!bench.app->Start()) std::abort();
  bench.RunUntil([&] { return bench.AwaitingInput() && bench.Session()->IsVisible(); });
  TAPLPlainSession& session = *bench.Session();
  APLTask& task = *bench.frontEnd.FirstShell()->task;
  const std::string line = gfx::FontCatalog::Shared().HostTextOf(kLinesExpression);
  for (auto _ : state) {
    const int waits = task.inputWaits;
    const size_t before = session.appendedCharacters;
    session.TypeText(line);
    session.SubmitInput();
    bench.RunUntil([&] { return task.inputWaits > waits && bench.AwaitingInput(); });
    state.counters["characters"] = double(session.appendedCharacters - before);
  }
  // The last line of the output is there, above the new prompt.
  const auto& lines = session.Lines();
  if (lines.size() < 2 || lines[lines.size() - 2].find("100000") == std::string::npos)
    state.SkipWithError("the output did not reach the session window");
}
BENCHMARK(BM_LinesToTheSessionWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The terminal front end: a session whose one line is the expression (or
// nothing, for the start-up and end alone), its output to /dev/null.
void RunTerminal(const std::string& input) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  if (write(fds[1], input.data(), input.size()) != ssize_t(input.size())) std::abort();
  close(fds[1]);
  std::FILE* sink = std::fopen("/dev/null", "w");
  {
    Workspace ws(size_t(20480) * 1024, InterpreterVocabulary());
    TerminalOptions options;
    options.inputFd = fds[0];
    options.output = sink;
    options.echo = false;
    TerminalTask terminal(ws, options);
    ws.services = &terminal;
    benchmark::DoNotOptimize(RunInterpreterTask(ws, TaskStartSettings{}));
    ws.services = nullptr;
  }
  std::fclose(sink);
  close(fds[0]);
}

void BM_LinesToTheTerminal(benchmark::State& state) {
  const std::string input = std::string(kLinesExpression) + "\n";
  for (auto _ : state) RunTerminal(input);
}
BENCHMARK(BM_LinesToTheTerminal)->Unit(benchmark::kMillisecond);

// What the terminal run spends on start-up and end alone.
void BM_TerminalStartAndEnd(benchmark::State& state) {
  for (auto _ : state) RunTerminal("\n");
}
BENCHMARK(BM_TerminalStartAndEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
