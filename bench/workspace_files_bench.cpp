// SAVE and LOAD of a workspace of about 100 MB beside plain loops doing the
// same file work: writing the bytes with write and fsync, and reading the
// file into fresh memory.  The save adds the check that the workspace can
// be loaded, the rename and the folder's flush; the load adds the check of
// every object and the laying out of the stack.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_task.h"
#include "support/temporary_folder.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

constexpr size_t kBlockBytes = size_t(160) << 20;

struct Fixture {
  test::TemporaryFolder folder;
  test::LineTask task{kBlockBytes, false};
  std::string path;
  Fixture() {
    path = folder / "BIG";
    const test::TemporaryFolder* where = &folder;
    InstallWorkspaceFiles(task.ws(), [where] {
      LibraryFolders f;
      f.defaultFolder = f.homeFolder = f.library10 = where->path();
      return f;
    });
    // 100 MB of integers beside some structure.
    task.Run({"INTEGERS←25000000⍴⍳1000", "WORDS←1000⍴'one' 'two' 'three'", "FLOATS←1000⍴0.5"});
    if (WriteWorkspaceImage(task.ws(), path) != 0) std::abort();
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

uint32_t SavedBytes(Workspace& ws) {
  return ws.u32(hdr::kHeapTop) + (ws.u32(hdr::kWorkspaceSize) - ws.u32(hdr::kStackPointer));
}

void BM_SaveWorkspace(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state)
    if (WriteWorkspaceImage(f.task.ws(), f.path) != 0) state.SkipWithError("save failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * SavedBytes(f.task.ws()));
}
BENCHMARK(BM_SaveWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain loop: the same bytes written to a file with write, then fsync.
void BM_PlainWriteAndFsync(benchmark::State& state) {
  Fixture& f = TheFixture();
  Workspace& ws = f.task.ws();
  const uint32_t heapTop = ws.u32(hdr::kHeapTop);
  const std::string path = f.folder / "PLAIN";
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < heapTop) {
      const ssize_t n = write(fd, ws.base() + done, heapTop - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    fsync(fd);
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * heapTop);
}
BENCHMARK(BM_PlainWriteAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadWorkspace(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    LoadedImage image = ReadWorkspaceImage(f.task.ws(), f.path, 0);
    if (!image.memory) state.SkipWithError("load failed");
    AdoptLoadedImage(f.task.ws(), image);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * SavedBytes(f.task.ws()));
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain loop: the file read into fresh memory of the workspace's size.
void BM_PlainRead(benchmark::State& state) {
  Fixture& f = TheFixture();
  const size_t bytes = f.task.ws().blockBytes();
  for (auto _ : state) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int fd = open(f.path.c_str(), O_RDONLY);
    size_t done = 0;
    for (;;) {
      const ssize_t n = read(fd, static_cast<uint8_t*>(memory) + done, bytes - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
    benchmark::DoNotOptimize(memory);
    munmap(memory, bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * SavedBytes(f.task.ws()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk
