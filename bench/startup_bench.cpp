// Start-up to exit on empty input, at the default 16 MB block and at 1 GB:
// in process (the block made, the task laid out, the clear workspace built,
// the session ended at its first read) beside a plain mapping with the same
// bytes written, and as a whole zelk process beside the same program refused
// before it makes its block.  The process runs report the child's peak
// resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"

extern char** environ;

namespace zelk {
namespace {

constexpr int64_t kDefaultKb = 16 * 1024;
constexpr int64_t kGigabyteKb = 1024 * 1024;

// A session whose input is at an end before its first line.
class EmptyInput : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { throw EndSession{}; }
};

void BM_StartUpToExit(benchmark::State& state) {
  const size_t blockBytes = size_t(state.range(0)) * 1024;
  for (auto _ : state) {
    Workspace ws(blockBytes, InterpreterVocabulary());
    EmptyInput input;
    ws.services = &input;
    benchmark::DoNotOptimize(RunInterpreterTask(ws, TaskStartSettings{}));
    ws.services = nullptr;
  }
}
BENCHMARK(BM_StartUpToExit)->Arg(kDefaultKb)->Arg(kGigabyteKb)->Unit(benchmark::kMicrosecond);

// The floor: a zero mapping of the same size with the host block, the clear
// workspace's header and records and the stack's first word written.
void BM_PlainMappingWithClearBytes(benchmark::State& state) {
  const size_t blockBytes = size_t(state.range(0)) * 1024;
  constexpr size_t kWrittenBytes = size_t(host::kBlockBytes) + 17692;
  for (auto _ : state) {
    void* p = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* block = static_cast<uint8_t*>(p);
    std::memset(block, 0, kWrittenBytes);
    std::memset(block + (blockBytes & ~size_t(3)) - 4, 0, 4);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    munmap(p, blockBytes);
  }
}
BENCHMARK(BM_PlainMappingWithClearBytes)
    ->Arg(kDefaultKb)
    ->Arg(kGigabyteKb)
    ->Unit(benchmark::kMicrosecond);

// Runs zelk with the arguments, standard input empty and output discarded;
// returns the child's peak resident memory in KB, or -1.
long RunZelk(const std::string& sizeKb) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = ZELK_BINARY;
  std::string option = "-wssize";
  std::string size = sizeKb;
  char* argv[] = {program.data(), option.data(), size.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

void RunProcesses(benchmark::State& state, const std::string& sizeKb) {
  long peakKb = 0;
  for (auto _ : state) {
    const long rss = RunZelk(sizeKb);
    if (rss < 0) {
      state.SkipWithError("could not run zelk");
      break;
    }
    peakKb = std::max(peakKb, rss);
  }
  state.counters["peak_rss_MB"] = double(peakKb) / 1024;
}

void BM_ZelkProcessStartUpToExit(benchmark::State& state) {
  RunProcesses(state, std::to_string(state.range(0)));
}
BENCHMARK(BM_ZelkProcessStartUpToExit)
    ->Arg(kDefaultKb)
    ->Arg(kGigabyteKb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: the same program loaded and refused at once (a size of 0 KB),
// before it makes its block.
void BM_ZelkProcessRefusedAtOnce(benchmark::State& state) { RunProcesses(state, "0"); }
BENCHMARK(BM_ZelkProcessRefusedAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk
