// The instruction-set levels the hot loops are compiled for, the level this
// process runs them at, and the one way a kernel is compiled for each level.
//
// A release build targets the oldest x86-64 processors (SSE2).  The kernels
// of the typed loops, the comparisons, find, the reductions and the
// mathematical blocks are compiled again for x86-64-v3 (AVX2, FMA, BMI2) and
// x86-64-v4 (AVX-512), and the level is chosen once, at the first call, from
// what the processor runs.  Every level gives the same results bit for bit:
// the build never contracts a multiply and an add (the blocks that use the
// fused operation use it only where the product is exact), and no kernel
// reorders floating-point operations, so a level changes only how many
// elements an instruction takes.  Elsewhere than x86-64 there is only the
// baseline.
#pragma once

#include <cstdint>
#include <utility>

// A kernel's body must be inlined into each level's compilation of it.
#ifndef ZELK_ALWAYS_INLINE
#define ZELK_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELK_CPU_LEVELS 1
#define ZELK_TARGET_V3 __attribute__((target("arch=x86-64-v3")))
#define ZELK_TARGET_V4 __attribute__((target("arch=x86-64-v4")))
#else
#define ZELK_CPU_LEVELS 0
#define ZELK_TARGET_V3
#define ZELK_TARGET_V4
#endif

namespace zelk {

enum class CpuLevel : uint8_t {
  kBaseline = 0,  // x86-64 with SSE2 (or the only level of another processor)
  kV3 = 1,        // x86-64-v3: AVX2, FMA, BMI1/2, LZCNT, MOVBE
  kV4 = 2,        // x86-64-v4: AVX-512 F, BW, CD, DQ, VL
};
constexpr CpuLevel kEveryCpuLevel[] = {CpuLevel::kBaseline, CpuLevel::kV3, CpuLevel::kV4};

// Whether this build has code for `level` and this processor runs it.
bool CpuLevelRuns(CpuLevel level);

// The level the kernels run at: the highest this processor runs, or a lower
// one named by the environment variable ZELK_CPU_LEVEL ("baseline", "v3" or
// "v4"; a level the processor does not run, or any other text, is not
// taken).  Decided at the first call, and the same for the whole process.
CpuLevel ActiveCpuLevel();

// The level named by `text` as ZELK_CPU_LEVEL names it, capped at what the
// processor runs; `fallback` for a null, empty or unknown text.
CpuLevel CpuLevelNamed(const char* text, CpuLevel fallback);

const char* CpuLevelName(CpuLevel level);

namespace cpulevel {

// Kernel::Run<level>(args...) compiled for each level.  Kernel::Run is a
// ZELK_ALWAYS_INLINE static member template, so that its whole body (and the
// small inline helpers it calls) takes the instructions of the function it
// is inlined into; a helper the compiler keeps out of line runs at the
// baseline, which gives the same results.
template <typename Kernel, typename... Args>
decltype(auto) RunBaseline(Args&&... args) {
  return Kernel::template Run<CpuLevel::kBaseline>(std::forward<Args>(args)...);
}
#if ZELK_CPU_LEVELS
template <typename Kernel, typename... Args>
ZELK_TARGET_V3 decltype(auto) RunV3(Args&&... args) {
  return Kernel::template Run<CpuLevel::kV3>(std::forward<Args>(args)...);
}
template <typename Kernel, typename... Args>
ZELK_TARGET_V4 decltype(auto) RunV4(Args&&... args) {
  return Kernel::template Run<CpuLevel::kV4>(std::forward<Args>(args)...);
}
#endif

}  // namespace cpulevel

// Runs Kernel::Run at `level` (which the caller has from ActiveCpuLevel, or
// a test from the levels CpuLevelRuns accepts).
template <typename Kernel, typename... Args>
decltype(auto) RunAtLevel(CpuLevel level, Args&&... args) {
#if ZELK_CPU_LEVELS
  if (level == CpuLevel::kV4) return cpulevel::RunV4<Kernel>(std::forward<Args>(args)...);
  if (level == CpuLevel::kV3) return cpulevel::RunV3<Kernel>(std::forward<Args>(args)...);
#endif
  return cpulevel::RunBaseline<Kernel>(std::forward<Args>(args)...);
}

// The same at the active level.
template <typename Kernel, typename... Args>
decltype(auto) RunAtActiveLevel(Args&&... args) {
  return RunAtLevel<Kernel>(ActiveCpuLevel(), std::forward<Args>(args)...);
}

}  // namespace zelk
