// The texts that tell a workspace's size: the banner's size and version
// line, and the line a CLEAR with a size writes.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// "WS Size = 512KB" below 1 MB, "WS Size = 20.0MB" (one decimal, truncated
// KB / 1024) below 100 MB, "WS Size = 300MB" (whole megabytes) from there.
std::string WorkspaceSizeText(uint64_t bytes);

// The banner's second line: the size text, then ", Version = " and the
// version's three numbers ("0.1.0"; missing numbers are 0).
std::string SizeAndVersionLine(uint64_t bytes, const char* version);

}  // namespace zelk
