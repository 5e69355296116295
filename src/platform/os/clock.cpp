// The real and the fake clock.
#include "platform/os/clock.h"

#include <time.h>

namespace zelk::os {

namespace {
bool fake_in_use = false;
uint64_t fake_now = 1'000'000;
}  // namespace

uint64_t Milliseconds() {
  if (fake_in_use) return fake_now;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

uint32_t Ticks() { return static_cast<uint32_t>(Milliseconds() * 60 / 1000); }

void UseFakeClock(bool on) {
  fake_in_use = on;
  fake_now = 1'000'000;
}

bool FakeClockInUse() { return fake_in_use; }

void AdvanceFakeClock(uint64_t milliseconds) { fake_now += milliseconds; }

}  // namespace zelk::os
