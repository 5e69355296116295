// A file as it stands on the disc, told apart from every other file and
// from itself once it has changed: which file it is (the one identity of
// server_made_files.h: device, inode and birth time, so that a file that
// took a freed inode is another file), its size and the time it was last
// written.  A save writes a new file and renames it into place, so the
// file a name holds after someone else's save is another file, whatever
// its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/files/server_made_files.h"

namespace zelk {

struct FileIdentity {
  MadeFileIdentity file;
  int64_t size = 0;
  int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileIdentity& other) const {
    return SameMadeFile(file, other.file) && size == other.size && modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
};

// The identity of the regular file open as `fd`; nothing for anything
// else, or when the system does not tell it.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);
// The identity of what the name `path` itself holds (a link is not
// followed), when that is a regular file; nothing otherwise.
std::optional<FileIdentity> IdentityOfName(const std::string& path);

// Why a name that holds something other than a regular file (of the
// status `mode`) holds no file to read or write, by what it holds: EISDIR
// for a folder, one of ZELK's own numbers for a named pipe, a device or a
// socket (host_error_text.h); 0 for a regular file.
int NotAFileError(uint32_t mode);
// What the file open as `fd` is not, as NotAFileError tells it: 0 for a
// regular file, and when the system does not say what it is.
int NotAFileErrorOfOpen(int fd);
// The error of a make or rename refused with `error`: where the name
// `path` was taken (EEXIST) by something that is no file (nor a link),
// what it holds, as NotAFileError tells it; otherwise `error` itself.
int NameTakenError(const std::string& path, int error);
// Whether a file can be read at `path` (a link followed), asked before a
// reader opens it: 0 for a regular file the user may read, else the
// reason: the C library's error number (ENOENT, EACCES ...), or what the
// name holds instead (NotAFileError), so that no open ever waits on a
// named pipe.
int NoFileToReadAt(const std::string& path);

}  // namespace zelk
