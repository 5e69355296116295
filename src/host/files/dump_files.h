// Dump files: what is left of a workspace whose structures were found
// inconsistent, written for later study.  They hold the workspace's data,
// so only their owner may read them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <sys/types.h>

namespace zelk {

// Writes a whole buffer to a descriptor; the system's write by default.
using DumpWriter = std::function<ssize_t(int descriptor, const void* bytes, size_t count)>;

// Writes the parts one after another to the first free name of "ravarud",
// a number from 0 and ".dmp" in `folder` (ending with "/"), created
// exclusively with permissions 0600: an earlier dump is never overwritten.
// Every write is checked; a dump that could not be written whole is
// removed.  Returns the path written, or nothing.
std::optional<std::string> WriteDumpFile(const std::string& folder,
                                         std::span<const std::span<const uint8_t>> parts,
                                         const DumpWriter& write = {});

}  // namespace zelk
