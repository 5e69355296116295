// What the processor runs, read once, and the level the kernels take.
#include "interpreter/scalar/cpu_levels.h"

#include <cstdlib>
#include <cstring>

namespace zelk {

namespace {

// The highest level this build has code for that the processor runs.  The
// processor's answers count a feature only where the system saves its
// registers (the AVX and AVX-512 state).
CpuLevel HighestRunningLevel() {
#if ZELK_CPU_LEVELS
  __builtin_cpu_init();
  const bool v3 = __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                  __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
                  __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  if (!v3) return CpuLevel::kBaseline;
  const bool v4 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512vl");
  return v4 ? CpuLevel::kV4 : CpuLevel::kV3;
#else
  return CpuLevel::kBaseline;
#endif
}

CpuLevel Highest() {
  static const CpuLevel highest = HighestRunningLevel();
  return highest;
}

}  // namespace

bool CpuLevelRuns(CpuLevel level) { return uint8_t(level) <= uint8_t(Highest()); }

CpuLevel CpuLevelNamed(const char* text, CpuLevel fallback) {
  if (text == nullptr) return fallback;
  for (CpuLevel level : kEveryCpuLevel) {
    if (std::strcmp(text, CpuLevelName(level)) != 0) continue;
    return CpuLevelRuns(level) ? level : Highest();
  }
  return fallback;
}

CpuLevel ActiveCpuLevel() {
  static const CpuLevel active = CpuLevelNamed(std::getenv("ZELK_CPU_LEVEL"), Highest());
  return active;
}

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::kV3: return "v3";
    case CpuLevel::kV4: return "v4";
    default: return "baseline";
  }
}

}  // namespace zelk
