// Host file services on POSIX: component files created with O_EXCL, read and
// written with pread and pwrite, and excluded with open-file-description
// locks, which bind to each open file rather than to the process, so ties in
// two tasks of one process exclude each other just as two processes do.
//
// Two lock bytes far beyond any component file's data stand for the Mac's
// open permissions and range locks: the open-mode byte (an exclusive open
// holds it for writing, a shared open for reading) and the update byte (the
// whole-file lock of an engine call or a hold).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/files/host_file_access.h"
#include "host/files/workspace_paths.h"

namespace zelk {

class TaskConsole;

// How long the services wait for a busy file.
struct HostFileTiming {
  int openAttempts = 20;       // opens of a file kept busy by another holder
  uint32_t openPauseMs = 500;  // 30 ticks between them
  uint32_t lockPauseMs = 100;  // between attempts of the whole-file lock
};

// Whether a component tie (of any task or process) has the file open on
// `fd`: its open-mode byte is locked through another open.  Such a file is
// neither written nor emptied by the native file functions, as the open
// permissions of component ties kept other writers out on the Mac.
bool HeldByComponentTie(int fd);

// A component tie's locks, one attempt each.  PosixHostFiles ties so, and
// the client of a server session ties so for the server's ties.
//
// The open of a tie: the file opened for reading and writing with its
// open-mode byte locked (for writing by an exclusive tie, for reading by a
// shared one), its name checked to reach the file still.  A shared tie of a
// file that cannot be written (a read-only file system, a file without
// write permission) opens it for reading only: it reads the file, and its
// writes are refused with that cause (ComponentWriteRefusal).  0 with the
// descriptor, or the error number: ENOENT for no such file, EAGAIN when
// another tie holds the file, any other the open's own failure (EROFS for
// an exclusive tie on a read-only file system).  Unless `followLastLink`,
// a path whose last part is a symbolic link is not opened (ELOOP).
int OpenComponentTie(const std::string& path, bool exclusive, int& fd, bool followLastLink = true);
// The update byte (the whole-file lock of an update or a hold) taken and
// given back: 0, or the error number (EAGAIN: held elsewhere).  A tie open
// for reading only takes it for reading: it keeps out every writer's update
// and hold, and admits the other readers'.
int LockComponentUpdate(int fd);
int UnlockComponentUpdate(int fd);
// Whether an error number of those says another tie holds the file.
bool ComponentLockBusy(int error);
// Why a tie's descriptor cannot be written: 0 when it is open for writing,
// else EROFS on a read-only file system and EACCES otherwise.
int ComponentWriteRefusal(int fd);

class PosixHostFiles : public HostFileAccess {
 public:
  // Waits go through the task (may be null: the thread sleeps).  Names are
  // made paths in the library folders that `folders` gives when asked (the
  // rows may change as the task runs); without it a name with no folder
  // lies in the working folder.
  explicit PosixHostFiles(TaskConsole* task = nullptr, HostFileTiming timing = {},
                          LibraryFoldersSource folders = nullptr);

  int CreateFile(const std::string& path, int32_t& osError) override;
  int OpenFileRead(const std::string& path, HostFileRef& ref, int32_t& osError) override;
  int OpenFileReadWrite(const std::string& path, bool exclusive, HostFileRef& ref,
                        int32_t& osError) override;
  int ReadAt(HostFileRef ref, uint64_t position, void* buffer, size_t count,
             int32_t& osError) override;
  int WriteAt(HostFileRef ref, uint64_t position, const void* buffer, size_t count,
              int32_t& osError) override;
  int Truncate(HostFileRef ref, uint64_t length, int32_t& osError) override;
  int CloseFile(HostFileRef& ref, int32_t& osError) override;
  int LockFile(HostFileRef ref, int retries, int32_t& osError) override;
  int UnlockFile(HostFileRef ref, int32_t& osError) override;
  bool SameFile(HostFileRef a, HostFileRef b) override;
  int64_t FileSize(HostFileRef ref, int32_t& osError) override;
  int DeleteFile(const std::string& path, int32_t& osError) override;
  int RenameFile(const std::string& oldPath, const std::string& newPath, int32_t& osError) override;
  std::string ErrorText(int32_t osError) override;
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override;
  bool FolderPath(int64_t library, const uint8_t* text, size_t length, std::string& path) override;
  std::vector<std::string> ListComponentFolder(const std::string& folder) override;

 private:
  // A pause between attempts while another holder keeps the file: false
  // when the task's attention or ending stopped it (waits_on_others.h).
  bool Pause(uint32_t milliseconds);
  LibraryFolders Folders() const;

  TaskConsole* task_;
  HostFileTiming timing_;
  LibraryFoldersSource folders_;
};

}  // namespace zelk
