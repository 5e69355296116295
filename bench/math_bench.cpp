// The mathematical functions over 10^6 doubles through their typed loops, as
// the dispatch runs them: V*0.5, V*1.7, V*3, *V, ⍟V, 2⍟V, 10⍟V, 1○V, 2○V,
// 3○V, ○V, 3|V and !V.  Beside each, a plain C++ loop over the C library's
// function on the same data with the same result checks marks the floor of
// what is possible.  The typed loops give the element loop's extended answers
// rounded: ⍟ * ○ ! by double-double evaluations and | by its exact residue,
// which decide nearly every element (the extended kernels the rest).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/property_words.h"

namespace zelk {
namespace {

using test::PropertyOf;

using namespace scalarsym;

constexpr int64_t kCount = 1000000;

// Element i of the vector: spread over (0, 100], never an integer.
double Sample(int64_t i) { return double((i * 7919) % 100000 + 1) / 1000.0 + 0.000123; }

struct MathTask {
  std::unique_ptr<Workspace> ws;
  uint32_t vectorHolder = 0, scalarHolder = 0;

  explicit MathTask(double scalar) {
    ws = std::make_unique<Workspace>(size_t(4 * 8 * kCount + (8u << 20)), InterpreterVocabulary());
    LayOutTask(*ws, TaskStartSettings{});
    BuildClearWorkspace(*ws);
    const uint32_t shape = AllocateArray(*ws, kCount, 4, etype::kFloat);
    ws->setU32(shape, uint32_t(kCount));
    for (int64_t i = 0; i < kCount; ++i) ws->setF64(shape + 4 + 8 * i, Sample(i));
    vectorHolder = ws->u32(hdr::kStackPointer) + entry::kValue;
    const uint32_t single = AllocateArray(*ws, 1, 0, etype::kFloat);
    ws->setF64(single, scalar);
    scalarHolder = ws->u32(hdr::kStackPointer) + entry::kValue;
  }

  void Apply(uint8_t symbol, int form) {
    Workspace& w = *ws;
    w.setU32(hdr::kPropertyWord, PropertyOf(symbol));
    w.setU32(hdr::kSymbolCode, 4u * symbol);
    // form 0: monadic; 1: vector left, scalar right; 2: scalar left, vector right.
    if (form == 0) {
      w.setU8(hdr::kLeftDescriptor + desc::kType, 0);
      SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor, vectorHolder);
    } else {
      SetUpArgumentDescriptor(w, argmask::kLeft, hdr::kLeftDescriptor,
                              form == 1 ? vectorHolder : scalarHolder);
      SetUpArgumentDescriptor(w, argmask::kRight, hdr::kRightDescriptor,
                              form == 1 ? scalarHolder : vectorHolder);
    }
    const uint32_t shape = AllocateArray(w, kCount, 4, etype::kFloat);
    w.setU32(shape, uint32_t(kCount));
    w.setU32(hdr::kResultDescriptor + desc::kCount, uint32_t(kCount));
    const int status = form == 0 ? ApplyScalarMonadic(w) : ApplyScalarDyadic(w);
    benchmark::DoNotOptimize(status);
    ReleaseObject(w, PopStackEntry(w).value);
  }
};

void Typed(benchmark::State& state, uint8_t symbol, int form, double scalar) {
  MathTask task(scalar);
  for (auto _ : state) task.Apply(symbol, form);
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The plain loop: the library function and the checks every result gets.
template <typename F>
void Plain(benchmark::State& state, F f) {
  std::vector<double> in(kCount), out(kCount);
  for (int64_t i = 0; i < kCount; ++i) in[size_t(i)] = Sample(i);
  for (auto _ : state) {
    for (int64_t i = 0; i < kCount; ++i) {
      const double r = f(in[size_t(i)]);
      if (!std::isfinite(r)) state.SkipWithError("not finite");
      out[size_t(i)] = r + 0.0;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

#define ZELK_MATH(name, typed, plain)                                              \
  void name##_Typed(benchmark::State& s) { typed; }                              \
  void name##_Plain(benchmark::State& s) { Plain(s, plain); }                    \
  BENCHMARK(name##_Typed)->Unit(benchmark::kMillisecond);                        \
  BENCHMARK(name##_Plain)->Unit(benchmark::kMillisecond)

ZELK_MATH(SquareRoot, Typed(s, kPower, 1, 0.5), [](double x) { return std::pow(x, 0.5); });
ZELK_MATH(Power, Typed(s, kPower, 1, 1.7), [](double x) { return std::pow(x, 1.7); });
ZELK_MATH(Cube, Typed(s, kPower, 1, 3.0), [](double x) { return std::pow(x, 3.0); });
ZELK_MATH(Exp, Typed(s, kPower, 0, 0), [](double x) { return std::exp(x); });
ZELK_MATH(Ln, Typed(s, kLog, 0, 0), [](double x) { return std::log(x); });
ZELK_MATH(LogBase, Typed(s, kLog, 2, 2.0), [](double x) { return std::log(x) / std::log(2.0); });
ZELK_MATH(LogTen, Typed(s, kLog, 2, 10.0), [](double x) { return std::log10(x); });
ZELK_MATH(Sine, Typed(s, kCircle, 2, 1.0), [](double x) { return std::sin(x); });
ZELK_MATH(Cosine, Typed(s, kCircle, 2, 2.0), [](double x) { return std::cos(x); });
ZELK_MATH(Tangent, Typed(s, kCircle, 2, 3.0), [](double x) { return std::tan(x); });
ZELK_MATH(PiTimes, Typed(s, kCircle, 0, 0), [](double x) { return 3.141592653589793 * x; });
ZELK_MATH(Residue, Typed(s, kResidue, 2, 3.0), [](double x) { return std::fmod(x, 3.0); });
ZELK_MATH(Factorial, Typed(s, kBinomial, 0, 0), [](double x) { return std::tgamma(x + 1); });

}  // namespace
}  // namespace zelk
