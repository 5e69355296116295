// Appending and reading components of 100 bytes and of 1 MB through the
// tied-file entry points, each beside a plain pwrite or pread loop of the
// same bytes: for 1 MB the data itself, for 100 bytes the same block writes
// (or reads) an append (or a read) makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files/host_files.h"
#include "interpreter/files/tied_file_entries.h"
#include "support/component_objects.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

using test::Bytes;

constexpr uint32_t kSmall = 100;
constexpr uint32_t kLarge = 1 << 20;
// Files start afresh after this many appends, so that neither the file nor
// its directory run grows without bound.
constexpr int kAppendsPerFile = 512;
constexpr int kLargeAppendsPerFile = 64;

// An object of exactly `length` bytes: a character vector.
Bytes ObjectOf(uint32_t length) { return test::CharacterVector(std::string(length - 16, 'x')); }

// A task's component-file layer with one tied file.
struct Task {
  explicit Task(const std::string& folder)
      : ties(host, nullptr), engine(ties), path(folder + "/f"), name(test::InternalName(path)) {}
  void Recreate() {
    ties.UntieAllComponentFiles();
    std::filesystem::remove(path);
    FileEngineCreate(engine, 1000, name.data(), uint32_t(name.size()), 1);
  }
  int Append(const Bytes& object) {
    int32_t last = 0;
    return FileEngineWriteTied(engine, TiedCall{1000, 1, 0}, 0, object.data(), uint32_t(object.size()), last);
  }
  PosixHostFiles host;
  ComponentTieTable ties;
  FileEngine engine;
  std::string path;
  Bytes name;
};

void BM_AppendComponent(benchmark::State& state) {
  const uint32_t length = uint32_t(state.range(0));
  const int perFile = length == kSmall ? kAppendsPerFile : kLargeAppendsPerFile;
  test::TemporaryFolder folder;
  Task task(folder.path());
  const Bytes object = ObjectOf(length);
  int appended = perFile;
  for (auto _ : state) {
    if (appended == perFile) {
      state.PauseTiming();
      task.Recreate();
      appended = 0;
      state.ResumeTiming();
    }
    if (task.Append(object) != 0) state.SkipWithError("append failed");
    ++appended;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_AppendComponent)->Arg(kSmall)->Arg(kLarge);

// The same writes as plain pwrite calls: for a small component its header
// and data block in one write, the free queue, the file table, the index
// entry's eight bytes and the directory's first block; for a large one the
// header and the data.
void BM_AppendComponentPlainWrites(benchmark::State& state) {
  const uint32_t length = uint32_t(state.range(0));
  const int perFile = length == kSmall ? kAppendsPerFile : kLargeAppendsPerFile;
  test::TemporaryFolder folder;
  const std::string path = folder / "plain";
  const Bytes object = ObjectOf(length);
  const uint64_t dataBytes = (uint64_t(length) + 255) / 256 * 256;
  std::vector<uint8_t> block(512, 1), data(dataBytes + 256, 2);
  int fd = -1;
  int appended = perFile;
  uint64_t next = 0;
  for (auto _ : state) {
    if (appended == perFile) {
      state.PauseTiming();
      if (fd >= 0) close(fd);
      unlink(path.c_str());
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
      appended = 0;
      next = 6 * 256;
      state.ResumeTiming();
    }
    bool ok = true;
    if (length == kSmall) {
      ok &= pwrite(fd, data.data(), 512, off_t(next)) == 512;
    } else {
      ok &= pwrite(fd, block.data(), 256, off_t(next)) == 256;
      ok &= pwrite(fd, data.data(), dataBytes, off_t(next + 256)) == ssize_t(dataBytes);
    }
    if (length == kSmall) {
      ok &= pwrite(fd, block.data(), 512, 256) == 512;
      ok &= pwrite(fd, block.data(), 256, 4 * 256) == 256;
      ok &= pwrite(fd, block.data(), 8, 5 * 256 + 256 + 64) == 8;
      ok &= pwrite(fd, block.data(), 256, 5 * 256) == 256;
    }
    if (!ok) state.SkipWithError("pwrite failed");
    next += 256 + dataBytes;
    ++appended;
  }
  if (fd >= 0) close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_AppendComponentPlainWrites)->Arg(kSmall)->Arg(kLarge);

// A file of kComponents components of `length` bytes to read from.
constexpr int kComponents = 16;
void FillForReading(Task& task, uint32_t length) {
  task.Recreate();
  const Bytes object = ObjectOf(length);
  for (int i = 0; i < kComponents; ++i) task.Append(object);
}

void BM_ReadComponent(benchmark::State& state) {
  const uint32_t length = uint32_t(state.range(0));
  test::TemporaryFolder folder;
  Task task(folder.path());
  FillForReading(task, length);
  Bytes area(length + 512);
  int32_t k = 0;
  for (auto _ : state) {
    ComponentRead read;
    if (FileEngineReadTied(task.engine, TiedCall{1000, 1, 0}, k % kComponents + 1, area.data(), area.size(),
                           read) != 0)
      state.SkipWithError("read failed");
    ++k;
    benchmark::DoNotOptimize(area.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_ReadComponent)->Arg(kSmall)->Arg(kLarge);

// The same reads as plain pread calls: for a small component the file's
// first five blocks in one read, the directory's first block, the header and
// the data block; for a large one the data.
void BM_ReadComponentPlainReads(benchmark::State& state) {
  const uint32_t length = uint32_t(state.range(0));
  test::TemporaryFolder folder;
  Task task(folder.path());
  FillForReading(task, length);
  task.ties.UntieAllComponentFiles();
  const std::string path = folder / "f";
  const int fd = open(path.c_str(), O_RDONLY);
  const uint64_t dataBytes = (uint64_t(length) + 255) / 256 * 256;
  const uint64_t run = 256 + dataBytes;
  std::vector<uint8_t> area(std::max<uint64_t>(dataBytes, 1280));
  int k = 0;
  for (auto _ : state) {
    const uint64_t header = 6 * 256 + uint64_t(k % kComponents) * run;
    bool ok = true;
    if (length == kSmall) {
      ok &= pread(fd, area.data(), 1280, 0) == 1280;
      ok &= pread(fd, area.data(), 256, 5 * 256) == 256;
      ok &= pread(fd, area.data(), 256, off_t(header)) == 256;
    }
    ok &= pread(fd, area.data(), dataBytes, off_t(header + 256)) == ssize_t(dataBytes);
    if (!ok) state.SkipWithError("pread failed");
    ++k;
    benchmark::DoNotOptimize(area.data());
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_ReadComponentPlainReads)->Arg(kSmall)->Arg(kLarge);

}  // namespace
}  // namespace zelk
