// The system-error dump: when the interpreter finds its own workspace
// structures inconsistent, what is left of the workspace is written to a
// dump file in library 0's folder before the workspace is cleared.
#pragma once

#include <optional>
#include <string>

#include "host/files/dump_files.h"

namespace zelk {

class Workspace;

// The folder of library 0: the mount table's first row, or the default
// workspace folder when it is blank.  Ends with "/".
std::string LibraryZeroFolder(const Workspace& ws);

// Writes the dump to `folder`: 1,024 bytes of the host block from its
// channel names, 8,192 zero bytes, then the workspace from its base up to
// the heap top.  Returns the file's path, or nothing when no dump could be
// written (no partial file is left).
std::optional<std::string> WriteSystemErrorDump(const Workspace& ws, const std::string& folder,
                                                const DumpWriter& write = {});

}  // namespace zelk
