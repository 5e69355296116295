// The clock of the window system: ticks of 1/60 s and milliseconds, both
// counted from CLOCK_MONOTONIC.  Tests replace it with a fake clock that only
// moves when told, so double clicks, timers and idle work run the same on
// every machine; the event loop then waits by moving the fake clock instead of
// sleeping.
#pragma once

#include <cstdint>

namespace zelk::os {

// Milliseconds since an arbitrary start; never goes backward.
uint64_t Milliseconds();

// Sixtieths of a second on the same clock (the classic tick count), 32 bits.
uint32_t Ticks();

// The fake clock: while it is on, Milliseconds answers the fake time, which
// starts at 1,000,000 ms and moves only by AdvanceFakeClock (or by a wait of
// the event loop).
void UseFakeClock(bool on);
bool FakeClockInUse();
void AdvanceFakeClock(uint64_t milliseconds);

}  // namespace zelk::os
