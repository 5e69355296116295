// The first page of a Browser object: from the object's 'New' to the load
// event of the page it was told to load, in the window application on an
// X11 display (the benchmark skips without one).  Beside it, WebKitGTK
// showing the same page straight in a program of its own, started cold.
//
// Each round starts from no helper.  "ahead" starts it as zelk-window does
// at start-up and lets it settle (a user types the program meanwhile);
// "cold" leaves it to the 'New'.  They run only when asked for on X11, and
// alone (the other window benchmarks take the offscreen display):
//   SDL_VIDEODRIVER=x11 taskset -c 4-7 build/zelk_bench --benchmark_filter=BrowserFirstPage
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_window_app.h"
#include "platform/os/window_system.h"
#include "platform/webview/webview_host.h"
#include "support/temporary_folder.h"
#include "wi/net/qwi_browser.h"

extern char** environ;

namespace zelk {
namespace {

#ifdef ZELK_WEBVIEW_BINARY

const char kPage[] =
    "<html><head><title>First</title></head><body><h1>First page</h1>"
    "<p>A paragraph of text, a <a href='#x'>link</a> and a field <input></p></body></html>";

// Whether the X11 display was asked for (as the program was started: the
// window applications' start puts the offscreen driver in the environment).
bool X11Asked() {
  static const bool asked = [] {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return std::getenv("DISPLAY") != nullptr && driver != nullptr && std::string(driver) == "x11";
  }();
  return asked;
}

// The window system on the X11 display, unless another benchmark already
// started it offscreen.
bool StartOnX11() {
  static const bool started = [] {
    if (!X11Asked()) return false;
    if (os::WindowSystemStarted()) return os::VideoDriver() == "x11";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return os::StartWindowSystem() && os::VideoDriver() == "x11";
  }();
  return started;
}

std::string PageUrl(const test::TemporaryFolder& folder) {
  const std::string path = folder.path() + "/first.html";
  std::ofstream(path) << kPage;
  return "file://" + path;
}

// Whether a process whose parent is `parent` has a name beginning `name`.
bool HasChildNamed(int parent, const std::string& name) {
  bool found = false;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.compare(open + 1, name.size(), name) == 0) found = true;
  }
  closedir(proc);
  return found;
}

void FirstPage(benchmark::State& state, bool ahead) {
  if (!StartOnX11()) {
    state.SkipWithError("needs SDL_VIDEODRIVER=x11 with a display, run alone");
    return;
  }
  setenv("ZELK_WEBVIEW", ZELK_WEBVIEW_BINARY, 1);
  test::TemporaryFolder pages;
  const std::string url = PageUrl(pages);
  BenchWindowApp app;
  app.Line("⎕FX 'WAIT' 'L:X←⎕WE 0' '→DONE/0' 'X←⎕DL 0.002' '→L'");
  for (auto _ : state) {
    webview::Host::Instance().Stop();
    app.Line("'F' ⎕WI 'new' 'Form' ('caption' 'First page') ('size' 300 400)");
    if (ahead) {
      QwiStartWebAdapterAhead();
      // Until the spare view's page process runs, and the moments it takes
      // to start (the user types the program meanwhile).
      for (int i = 0; i < 1000 && !HasChildNamed(webview::Host::Instance().Pid(), "WebKitWebProces"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    const auto start = std::chrono::steady_clock::now();
    app.Line("DONE←0 ⋄ 'F.B' ⎕WI 'new' 'Browser' ('where' 0 0 300 400) ('onReady' 'DONE←1') ⋄ "
             "X←'F.B' ⎕WI 'load' '" + url + "' ⋄ WAIT");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    app.Line("'F' ⎕WI 'delete'");
  }
  webview::Host::Instance().Stop();
}

void BM_BrowserFirstPageHelperAhead(benchmark::State& state) { FirstPage(state, true); }
void BM_BrowserFirstPageHelperCold(benchmark::State& state) { FirstPage(state, false); }

// WebKitGTK alone, cold: its own program's start to the load event.
void BM_BrowserFirstPagePlainWebKit(benchmark::State& state) {
  if (!X11Asked()) {
    state.SkipWithError("needs SDL_VIDEODRIVER=x11 with a display");
    return;
  }
  test::TemporaryFolder pages;
  std::string url = PageUrl(pages);
  std::string program = ZELK_PLAIN_WEBVIEW_PAGE;
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    char* argv[] = {program.data(), url.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string said;
    char buffer[64];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(pipe_fds[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    const double seconds = std::atof(said.c_str());
    if (spawned != 0 || seconds <= 0) {
      state.SkipWithError("the plain program showed no page");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_BrowserFirstPageHelperAhead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserFirstPageHelperCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserFirstPagePlainWebKit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
}  // namespace zelk
