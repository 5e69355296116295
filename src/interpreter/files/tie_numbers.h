// The tie number chosen for a program that leaves the choice to the system,
// shared by the component and the native tie tables.
#pragma once

#include <cstdint>

namespace zelk {

// One more than the largest tie number in use (1 when none is).  When the
// largest is the largest 32-bit number, the smallest positive number free:
// a table holds at most 50 ties, so one always is.  Free rows hold tie 0.
template <class Rows>
int32_t NextFreeTieNumberOf(const Rows& rows) {
  int32_t largest = 0;
  for (const auto& row : rows)
    if (row.tie > largest) largest = row.tie;
  if (largest < INT32_MAX) return largest + 1;
  for (int32_t n = 1;; ++n) {
    bool taken = false;
    for (const auto& row : rows) taken = taken || row.tie == n;
    if (!taken) return n;
  }
}

}  // namespace zelk
