// This program's allocations (operator new) refused on purpose, as the
// system refuses memory: the unit tests' own operator new
// (refused_allocations_test_support.cpp) throws std::bad_alloc where a test
// asks it to.
#pragma once

#include <cstddef>

namespace zelk::test {

// The allocations of one thread, counted from 1 while `counting`; those
// from `from` through `through` are refused.
struct Refusals {
  bool counting = false;
  long counted = 0;
  long from = 0;  // 0: none
  long through = 0;
  long refused = 0;
};
// The calling thread's.
Refusals& ThreadRefusals();

// Refuses the next `count` allocations of at least `bytes` bytes that any
// thread but the calling one makes (a task's thread, while the test's own
// thread turns the window loop or plays a client); none once `count` is 0.
void RefuseLargeOnOtherThreads(std::size_t bytes, long count);
// How many of those were refused so far.
long RefusedOnOtherThreads();

}  // namespace zelk::test
