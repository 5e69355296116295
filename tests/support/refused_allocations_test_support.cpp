// The unit tests' operator new, which refuses allocations where a test asks
// (support/refused_allocations.h).
#include "support/refused_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace zelk::test {
namespace {

thread_local Refusals threadRefusals;

// Refusals of large allocations on threads other than the one that asked
// for them.
std::atomic<std::size_t> refusedSize{0};
std::atomic<long> sizeRefusalsLeft{0};
std::atomic<long> sizeRefusalsMade{0};
std::thread::id asker;  // written before sizeRefusalsLeft is set

bool RefusedHere(std::size_t size) {
  Refusals& r = threadRefusals;
  if (r.counting) {
    const long n = ++r.counted;
    if (r.from > 0 && n >= r.from && n <= r.through) {
      ++r.refused;
      return true;
    }
  }
  if (sizeRefusalsLeft.load(std::memory_order_acquire) > 0 && size >= refusedSize.load() &&
      std::this_thread::get_id() != asker) {
    if (sizeRefusalsLeft.fetch_sub(1) > 0) {
      ++sizeRefusalsMade;
      return true;
    }
  }
  return false;
}

}  // namespace

Refusals& ThreadRefusals() { return threadRefusals; }

void RefuseLargeOnOtherThreads(std::size_t bytes, long count) {
  sizeRefusalsLeft = 0;
  sizeRefusalsMade = 0;
  asker = std::this_thread::get_id();
  refusedSize = bytes;
  sizeRefusalsLeft.store(count, std::memory_order_release);
}

long RefusedOnOtherThreads() { return sizeRefusalsMade.load(); }

}  // namespace zelk::test

void* operator new(std::size_t size) {
  if (zelk::test::RefusedHere(size)) throw std::bad_alloc();
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
