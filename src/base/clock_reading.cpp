// Processor time from the system's account of the thread or the process.
#include "base/clock_reading.h"

#include <sys/resource.h>

namespace zelk {

uint32_t ProcessorMilliseconds(ProcessorTimeOf which) {
  rusage usage{};
  if (getrusage(which == ProcessorTimeOf::kThread ? RUSAGE_THREAD : RUSAGE_SELF, &usage) != 0)
    return 0;
  const uint64_t micro = uint64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                         uint64_t(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return uint32_t(micro / 1000);
}

}  // namespace zelk
