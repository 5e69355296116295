// The session window's speed, each beside a plain loop doing the same work:
// a typed key to its presented frame (beside a bare window painting one
// character cell and presenting); 10,000 output lines appended and shown
// in the pieces the task's output flush hands over (beside the same lines
// appended to a string and their line ends counted); and a page scrolled in a session of 10^6 lines and presented
// (beside a bare window's pixels moved up by a page and presented).
// Windows are offscreen.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/front_end.h"
#include "bench_windows.h"
#include "components/registry/component_registry.h"
#include "environment/session/session_window.h"
#include "host/resources/resource_store.h"
#include "host/system/standalone_app.h"
#include "platform/os/event.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

void StartSessionWindows() {
  static const bool started = [] {
    StartBenchWindowSystem();
    UseWindowApplicationResources();
    RegisterComponentClasses();
    RegisterEnvironmentClasses();
    return true;
  }();
  (void)started;
}

// A session window of its own, shown, without a task: keys go to its text.
struct BenchSession {
  BenchSession() {
    StartSessionWindows();
    frontEnd.settings = Settings(home.Folders());
    LoadDefaultSettings(frontEnd.settings);
    frontEnd.settings.block.session_length = 100000000;
    frontEnd.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    window = std::make_unique<TAPLSessionWin>(frontEnd);
    window->Show();
    window->Select();
    Present();
  }
  void Present() {
    window->UpdatePort();
    window->GetSystemWindow()->Present();
  }
  test::TemporaryFolder home;
  FrontEnd frontEnd;
  std::unique_ptr<TAPLSessionWin> window;
};

void BM_SessionKeystrokeToFrame(benchmark::State& state) {
  BenchSession bench;
  TAPLTextPane& pane = *bench.window->TextPane();
  bench.window->AppendText(std::string("      "));
  os::Event key;
  key.kind = os::EventKind::TextInput;
  const uint64_t presentedBefore = bench.window->GetSystemWindow()->PresentCount();
  int n = 0;
  for (auto _ : state) {
    const char c = char('a' + n++ % 26);
    key.text.assign(1, c);
    key.char_code = uint8_t(c);
    pane.HandleKeyPress(key);
    bench.Present();
    // A line of the prompt's width and 70 keys: the caret stays in view.
    if (n % 70 == 0) {
      state.PauseTiming();
      bench.window->AppendText("\r      ");
      bench.Present();
      state.ResumeTiming();
    }
  }
  // Frames that copied something, per key (the keys after a new line
  // included).
  state.counters["frames_per_key"] =
      double(bench.window->GetSystemWindow()->PresentCount() - presentedBefore) / double(std::max(n, 1));
}
BENCHMARK(BM_SessionKeystrokeToFrame)->Unit(benchmark::kMillisecond);

void BM_PlainKeystrokeToFrame(benchmark::State& state) {
  StartSessionWindows();
  os::Window window(os::WindowKind::Document, {60, 60, 580, 840}, "plain", 0);
  window.Show();
  int n = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(window.BackingStore());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 10 + 8 * (n++ % 70), 20);
    cairo_show_text(cr, "a");
    cairo_destroy(cr);
    window.InvalidateAll();
    window.Present();
  }
  benchmark::DoNotOptimize(window.PresentCount());
}
BENCHMARK(BM_PlainKeystrokeToFrame)->Unit(benchmark::kMillisecond);

std::string OutputLine(int i) { return std::to_string(i * 7919 % 100000) + " " + std::to_string(i) + "\r"; }

void BM_SessionAppendTenThousandLines(benchmark::State& state) {
  BenchSession bench;
  for (auto _ : state) {
    state.PauseTiming();
    bench.window->TextPane()->SetText("");
    state.ResumeTiming();
    // The task's output flush hands the text over in pieces of at most
    // 1527 characters.
    std::string pending;
    for (int i = 0; i < 10000; ++i) {
      pending += OutputLine(i);
      if (pending.size() >= 1400) {
        bench.window->AppendText(pending);
        pending.clear();
      }
    }
    bench.window->AppendText(pending);
    bench.Present();
  }
  state.counters["lines"] = double(bench.window->TextPane()->GetLineCount());
}
BENCHMARK(BM_SessionAppendTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_PlainAppendTenThousandLines(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += OutputLine(i);
    int64_t lines = 0;
    for (char c : text) lines += c == '\r';
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_PlainAppendTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_SessionScrollPageOfAMillionLines(benchmark::State& state) {
  BenchSession bench;
  std::string text;
  for (int i = 0; i < 1000000; ++i) text += OutputLine(i);
  TAPLTextPane& pane = *bench.window->TextPane();
  pane.SetText(text.c_str());
  pane.SelectRange(0, 0);
  bench.Present();
  const int32_t page = std::max(pane.GetLastVisibleLine() - pane.GetFirstVisibleLine(), 1);
  int n = 0;
  for (auto _ : state) {
    // Down a page at a time through the middle of the text, then back up.
    pane.ScrollByLines(n++ % 200 < 100 ? page : -page);
    bench.Present();
  }
  state.counters["lines"] = double(pane.GetLineCount());
}
BENCHMARK(BM_SessionScrollPageOfAMillionLines)->Unit(benchmark::kMillisecond);

void BM_PlainScrollPage(benchmark::State& state) {
  StartSessionWindows();
  os::Window window(os::WindowKind::Document, {60, 60, 580, 840}, "plain", 0);
  window.Show();
  cairo_surface_t* surface = window.BackingStore();
  for (auto _ : state) {
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int pageRows = height * 9 / 10;
    std::memmove(pixels, pixels + size_t(stride) * size_t(pageRows), size_t(stride) * size_t(height - pageRows));
    std::memset(pixels + size_t(stride) * size_t(height - pageRows), 0xFF, size_t(stride) * size_t(pageRows));
    cairo_surface_mark_dirty(surface);
    window.InvalidateAll();
    window.Present();
  }
  benchmark::DoNotOptimize(window.PresentCount());
}
BENCHMARK(BM_PlainScrollPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
