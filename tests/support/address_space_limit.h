// A process's address space held to a little more than it has, so that the
// memory it asks the system for next may be refused: the soft limit only,
// which is lifted again without privileges.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace zelk::test {

// The address space a process holds now, in bytes (0 when unknown).
inline uint64_t AddressSpaceOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Holds the process's address space to `spare` bytes above what it has
// now (no limit when `spare` is 0).
inline bool HoldAddressSpace(pid_t pid, uint64_t spare) {
  const uint64_t held = AddressSpaceOf(pid);
  if (held == 0) return false;
  const rlimit limit{spare == 0 ? RLIM_INFINITY : held + spare, RLIM_INFINITY};
  return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

}  // namespace zelk::test
