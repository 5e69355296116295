// Whole files read and written at once, for the transfer files: a file is
// read only up to a size limit, and a file written replaces the old one
// only once the new one is complete on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

// Reads the file at `path` whole.  Returns 0, or the C library's error
// number (ENOENT for a missing file, EFBIG for one larger than `limit`).
int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes);

// Reads a file that must hold exactly `size` bytes, as the files of a fixed
// layout do (a keymap file holds kKeymapFileBytes): 0, or the error number,
// EFBIG for a longer file and EINVAL for a shorter one, nothing kept then.
int ReadFileOfSize(const std::string& path, uint64_t size, std::vector<uint8_t>* bytes);
inline constexpr uint64_t kKeymapFileBytes = 474;

// Writes `bytes` to a new file beside `path` (private to this call),
// flushes it to disk and renames it over `path`; an old file stays as it
// was when anything fails.  `beforeRename`, when given, is called with the
// new file's path, written whole, before the rename: a nonzero error number
// it answers stops the write there.  Returns 0 or the C library's error
// number.
int WriteWholeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                            const std::function<int(const std::string& temporary)>& beforeRename = {});

}  // namespace zelk
