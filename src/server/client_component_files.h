// The component files of a server session, on the client's disc: the tie
// table's creates, opens, reads, writes, renames, deletes and listings
// become the client's native-file requests, which it serves inside its own
// library and Documents folders.  Names become paths by the client's
// folders; descriptors are the client's and are never used on this
// machine.
//
// The client takes the ties' locks as its own ties take them
// (link/link_file_locks.h): a tie's open locks the file's open-mode byte
// (exclusive or shared), an update or a hold its update byte, so that a
// file tied here is kept from the ties of every other session on the
// client's disc, local or remote, and theirs from this one's.  A file held
// elsewhere is waited for here, as a local tie waits: the client is asked
// again after each pause, up to the attempts the timing gives.  SameFile
// compares the client paths the files were opened by.
//
// A failure the client reports takes the client's own text, asked for at
// once; when the text is that of a system error number, the number stands
// for it (so that a missing file is told from a refused one).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/files/host_file_access.h"
#include "host/files/host_files.h"
#include "host/files/workspace_paths.h"

namespace zelk {

class ClientHostServices;
class TaskConsole;

class ClientComponentFiles final : public HostFileAccess {
 public:
  // `folders`: the client's library folders; `translationPair` the
  // session's one-byte host characters.  Waits for a file held elsewhere
  // go through `task` (null: the thread sleeps).
  ClientComponentFiles(ClientHostServices& services, LibraryFoldersSource folders,
                       int translationPair, TaskConsole* task = nullptr, HostFileTiming timing = {});

  // After the session: no request goes to the client any more (its files
  // close with its end); closes succeed, everything else fails at once.
  void Detach() { services_ = nullptr; }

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
  // A hold: the client is told it is one (its gate lets a server session
  // hold only the files it may change).
  int HoldFile(HostFileRef ref, int32_t& osError) override;
  int UnlockFile(HostFileRef ref, int32_t& osError) override;
  bool SameFile(HostFileRef a, HostFileRef b) override;
  int64_t FileSize(HostFileRef ref, int32_t& osError) override;
  int DeleteFile(const std::string& path, int32_t& osError) override;
  int RenameFile(const std::string& oldPath, const std::string& newPath,
                 int32_t& osError) override;
  std::string ErrorText(int32_t osError) override;
  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override;
  bool FolderPath(int64_t library, const uint8_t* text, size_t length,
                  std::string& path) override;
  std::vector<std::string> ListComponentFolder(const std::string& folder) override;

 private:
  struct OpenFile {
    std::string path;  // as the client was asked, made plain
  };

  // The error number of the failure just reported by the services.
  int32_t Failure();
  // One request for the client's lock of the file (or its hold): done,
  // busy (EBUSY: another holds it) or failed with the client's cause.
  int TryLock(HostFileRef ref, bool hold, int32_t& osError);
  bool Detached(int32_t& error) const;
  // Opens through the client by access (0 read, 2 read and write).
  int Open(const std::string& path, int access, bool exclusive, HostFileRef& ref,
           int32_t& osError);
  // Positions the client's file at `position` from its start.
  bool PositionAt(HostFileRef ref, uint64_t position, int32_t& osError);
  bool IsComponentFile(const std::string& folder, const std::string& name);
  // A pause between attempts while another holder keeps the file: false
  // when the task's attention or ending stopped it (waits_on_others.h).
  bool Pause(uint32_t milliseconds);

  ClientHostServices* services_;
  LibraryFoldersSource folders_;
  int pair_;
  TaskConsole* task_;
  HostFileTiming timing_;
  std::map<HostFileRef, OpenFile> open_;
  std::string clientText_;  // host text of the client's last failure
};

}  // namespace zelk
