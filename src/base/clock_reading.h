// One reading of the local clock, as the task's clock gives it.
#pragma once

#include <cstdint>

namespace zelk {

struct ClockReading {
  uint32_t milliseconds = 0;  // since local midnight
  int32_t year = 2000;        // the full year
  uint8_t month = 1;          // 1 to 12
  uint8_t day = 1;            // 1 to 31
};

// Processor time, user and system together, in milliseconds: of the
// calling thread (a task's own), or of the whole process.  0 when the
// system cannot tell.
enum class ProcessorTimeOf { kThread, kProcess };
uint32_t ProcessorMilliseconds(ProcessorTimeOf which);

}  // namespace zelk
