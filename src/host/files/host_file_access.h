// What the component-file layer needs of the host's file system: creating,
// opening, reading, writing, locking and removing files by host path.  The
// POSIX services implement it (tests put a fault-injecting layer between);
// the component tie table is its only caller.
//
// Every service answers a small result code and never raises; a failure
// leaves the operating system's error number in the out-parameter.  Open
// modes stand in for exclusive and shared read/write permission: an
// exclusive open keeps every other open for update out, shared opens admit
// each other.  The whole-file lock is the update lock of a shared tie and the
// lock of a hold.  Both kinds of exclusion hold between tasks of one process
// as well as between processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

namespace hostfile {
constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kError = 3;
constexpr int kBusy = 4;  // still locked or in use after the retries
// A wait for another holder stopped: the task has an attention or is
// ending (waits_on_others.h); its caller ends with INTERRUPT.
constexpr int kInterrupted = 5;
}  // namespace hostfile

// The host's reference of an open file; kNoFile when closed.
using HostFileRef = int32_t;
constexpr HostFileRef kNoFile = -1;

class HostFileAccess {
 public:
  virtual ~HostFileAccess() = default;

  // Creates an empty component file; fails (kError) when the path exists.
  virtual int CreateFile(const std::string& path, int32_t& osError) = 0;
  // Opens for reading only; takes no lock.  kDone, kNotFound, kError, kBusy.
  virtual int OpenFileRead(const std::string& path, HostFileRef& ref, int32_t& osError) = 0;
  // Opens for reading and writing, exclusively or shared, retrying while
  // another holder keeps it busy.  kDone, kNotFound, kError, kBusy, or
  // kInterrupted when the task's attention or ending stopped the wait.
  virtual int OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                                int32_t& osError) = 0;
  // Reads or writes count bytes at a byte position.  A short read is kError;
  // a write past the end extends the file with zero bytes.
  virtual int ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
                     int32_t& osError) = 0;
  virtual int WriteAt(HostFileRef ref, uint64_t position, const void* buffer, size_t count,
                      int32_t& osError) = 0;
  // Cuts the file back to `length` bytes (a failed write's growth taken
  // back).  kDone or kError.
  virtual int Truncate(HostFileRef ref, uint64_t length, int32_t& osError) = 0;
  // Closes the file and sets the reference to kNoFile.  kDone or kError.
  virtual int CloseFile(HostFileRef& ref, int32_t& osError) = 0;
  // The whole-file lock: one attempt with retries 0, else up to retries more
  // after pauses while another holder has it.  kDone, kBusy, kError,
  // kInterrupted.
  virtual int LockFile(HostFileRef ref, int retries, int32_t& osError) = 0;
  // The same lock taken for a hold, which lasts past the operation that
  // takes it (one attempt): LockFile's, where nothing tells them apart.
  virtual int HoldFile(HostFileRef ref, int32_t& osError) { return LockFile(ref, 0, osError); }
  // Gives the whole-file lock back: kDone, or kError when the system
  // refuses (the OS error tells why).
  virtual int UnlockFile(HostFileRef ref, int32_t& osError) = 0;
  // Whether two open references reach the same file (by whatever paths they
  // were opened): a lock taken through one of them then keeps the other out.
  virtual bool SameFile(HostFileRef a, HostFileRef b) = 0;
  // The file's length in bytes; -1 when it cannot be found.
  virtual int64_t FileSize(HostFileRef ref, int32_t& osError) = 0;
  virtual int DeleteFile(const std::string& path, int32_t& osError) = 0;
  // Renames within the file's folder only; another folder is kError.
  virtual int RenameFile(const std::string& oldPath, const std::string& newPath,
                         int32_t& osError) = 0;
  // The host's text for an error number (host characters).
  virtual std::string ErrorText(int32_t osError) = 0;
  // The host path of a file name given in the internal character set (a
  // leading library number selects that library's folder); false when the
  // name cannot be made a path.
  virtual bool NameToPath(const uint8_t* name, size_t length, std::string& path) = 0;
  // The host path of a folder: that of a library number (0 or more), or a
  // folder given as text (internal characters) when the number is
  // negative; an empty text with a negative number is the working folder.
  // False when the text cannot be made a path.
  virtual bool FolderPath(int64_t library, const uint8_t* text, size_t length,
                          std::string& path) = 0;
  // The component files of a folder (its files of type ZKFL, and those
  // named with the extension ".aqf" in any case), each name without a
  // four-character extension, in order of their names.  A folder that
  // cannot be listed lists nothing.
  virtual std::vector<std::string> ListComponentFolder(const std::string& folder) = 0;
};

}  // namespace zelk
