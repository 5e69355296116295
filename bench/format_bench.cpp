// ⍕ of a million floats, ⍕ of a 1000×1000 matrix and 'F12.3' ⎕FMT of a
// million numbers, each through its handler as the dispatch runs it
// (descriptors loaded, result allocated and filled, result released),
// beside a plain loop formatting the same numbers with std::to_chars into
// one buffer.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/sysfn/fmt_application.h"
#include "interpreter/sysfn/format_primitive.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

double Sample(int64_t i) { return double((i * 7919) % 1000003) / 64.0 - 5000.0; }

struct FormatTask {
  std::unique_ptr<Workspace> ws;
  uint32_t leftHolder = 0, rightHolder = 0, functionEntry = 0;

  FormatTask(const std::vector<uint32_t>& shape, const char* format) {
    int64_t n = 1;
    for (uint32_t s : shape) n *= s;
    ws = std::make_unique<Workspace>(size_t(64 * n + (16u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    functionEntry = PushStackEntry(*ws, StackEntry{});
    if (format != nullptr) {
      const size_t length = std::strlen(format);
      const uint32_t at = AllocateArray(*ws, int64_t(length), 4, etype::kCharacter);
      ws->setU32(at, uint32_t(length));
      for (size_t k = 0; k < length; ++k) {
        const char c = format[k];
        // Capitals are 97 and up in the internal character set.
        ws->setU8(at + 4 + int64_t(k), uint8_t(c >= 'A' && c <= 'Z' ? 97 + (c - 'A') : c));
      }
      leftHolder = ws->u32(hdr::kStackPointer) + entry::kValue;
    }
    const uint32_t at = AllocateArray(*ws, n, uint32_t(4 * shape.size()), etype::kFloat);
    for (size_t k = 0; k < shape.size(); ++k) ws->setU32(at + 4 * int64_t(k), shape[k]);
    uint8_t* data = ws->at(at + 4 * int64_t(shape.size()), 8 * n);
    for (int64_t i = 0; i < n; ++i) {
      const double v = Sample(i);
      std::memcpy(data + 8 * i, &v, 8);
    }
    rightHolder = ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  template <typename Handler>
  void Run(Handler handler) {
    Workspace& w = *ws;
    if (leftHolder != 0) SetUpArgumentDescriptor(w, 0, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(w, 0, hdr::kRightDescriptor, rightHolder);
    handler(w, 0, 0, functionEntry, 0);
    const StackEntry result = PopStackEntry(w);
    ReleaseObject(w, result.value);
  }
};

void FormatMillionFloats(benchmark::State& state) {
  FormatTask task({1000000}, nullptr);
  for (auto _ : state) task.Run(FormatValueMonadic);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(FormatMillionFloats)->Unit(benchmark::kMillisecond);

void FormatMatrix1000(benchmark::State& state) {
  FormatTask task({1000, 1000}, nullptr);
  for (auto _ : state) task.Run(FormatValueMonadic);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(FormatMatrix1000)->Unit(benchmark::kMillisecond);

void FmtF12Point3(benchmark::State& state) {
  FormatTask task({1000000}, "F12.3");
  for (auto _ : state) task.Run(FormatBySpecification);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(FmtF12Point3)->Unit(benchmark::kMillisecond);

// The plain loops: the same numbers, ten significant digits (⎕PP) or three
// decimals, one buffer.
void PlainToCharsGeneral(benchmark::State& state) {
  std::vector<char> buffer(32 * 1000000);
  for (auto _ : state) {
    char* p = buffer.data();
    for (int64_t i = 0; i < 1000000; ++i) {
      p = std::to_chars(p, p + 32, Sample(i), std::chars_format::general, 10).ptr;
      *p++ = ' ';
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(PlainToCharsGeneral)->Unit(benchmark::kMillisecond);

void PlainToCharsFixed3(benchmark::State& state) {
  std::vector<char> buffer(32 * 1000000);
  for (auto _ : state) {
    char* p = buffer.data();
    for (int64_t i = 0; i < 1000000; ++i) {
      p = std::to_chars(p, p + 32, Sample(i), std::chars_format::fixed, 3).ptr;
      *p++ = ' ';
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(PlainToCharsFixed3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
