// A call of a C function adding two integers: through the external-call
// service as ⎕NA makes it (the declaration found among those read before,
// the right argument converted, the call made through libffi and its result
// written as an array), beside the same call made directly through libffi
// with its call interface prepared once.  Then the same function called a
// hundred thousand times from a defined function's loop, beside a plain
// loop of direct calls.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <ffi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/foreign/external_calls.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/typed_lines.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

const std::string kLibrary = std::string(ZELK_TEST_LIBRARIES) + "/libzelk_na_target.so";

void BM_ExternalCallOfAdd(benchmark::State& state) {
  ExternalLibraries libraries;
  ExternalPlans plans;
  const ExternalCallContext context{libraries, plans, 3};
  const std::string declaration = Utf8LineToInternal("I4 " + kLibrary + "|add I4 I4");
  // The right argument: the integer vector 3 4.
  const uint32_t right[6] = {0, 24, 0x40007, 2, 3, 4};
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(right);
  std::vector<uint8_t> result(4096);
  for (auto _ : state) {
    if (CallExternalFunction(context, declaration, bytes, bytes, bytes + sizeof right,
                             result.data(), int64_t(result.size())) != 0)
      state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(result.data());
  }
  int32_t sum;
  std::memcpy(&sum, result.data() + 12, 4);
  if (sum != 7) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_ExternalCallOfAdd);

void BM_DirectFfiCallOfAdd(benchmark::State& state) {
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW);
  void* add = library ? dlsym(library, "add") : nullptr;
  if (add == nullptr) {
    state.SkipWithError("no library");
    return;
  }
  ffi_type* types[2] = {&ffi_type_sint32, &ffi_type_sint32};
  ffi_cif cif;
  ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_sint32, types);
  int32_t a = 3, b = 4;
  void* values[2] = {&a, &b};
  ffi_arg sum = 0;
  for (auto _ : state) {
    ffi_call(&cif, FFI_FN(add), &sum, values);
    benchmark::DoNotOptimize(sum);
  }
  dlclose(library);
}
BENCHMARK(BM_DirectFfiCallOfAdd);

using test::TypeLine;

void BM_ExternalCallsFromALoop(benchmark::State& state) {
  const int64_t calls = state.range(0);
  Workspace ws(size_t(16) << 20, InterpreterVocabulary());
  LayOutTask(ws, TaskStartSettings{});
  BuildClearWorkspace(ws);
  for (const std::string& line :
       {"⎕NA 'I4 " + kLibrary + "|add I4 I4'", std::string("∇Z←LOOP N"), std::string("Z←0"),
        std::string("L:Z←add Z 1"), std::string("→(Z<N)⍴L"), std::string("∇")})
    TypeLine(ws, line);
  const std::string run = "R←LOOP " + std::to_string(calls);
  for (auto _ : state) TypeLine(ws, run);
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_ExternalCallsFromALoop)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainLoopOfDirectCalls(benchmark::State& state) {
  const int64_t calls = state.range(0);
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW);
  auto add = library ? reinterpret_cast<int32_t (*)(int32_t, int32_t)>(dlsym(library, "add"))
                     : nullptr;
  if (add == nullptr) {
    state.SkipWithError("no library");
    return;
  }
  for (auto _ : state) {
    int32_t z = 0;
    while (z < calls) z = add(z, 1);
    benchmark::DoNotOptimize(z);
  }
  state.SetItemsProcessed(state.iterations() * calls);
  dlclose(library);
}
BENCHMARK(BM_PlainLoopOfDirectCalls)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelk
