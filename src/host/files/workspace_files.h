// Workspace files on the host: the whole-file save, which replaces a file
// only once its successor is complete and on disk, the header probe, the
// size, deletion, the names of a library folder, and the task's workspace
// stream.  The contents are the interpreter's; this layer moves bytes.
//
// Every operation answers a small file result code and never raises; a
// failure leaves the C library's error number in `osError` for its text.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files/file_identity.h"

namespace zelk {

namespace wsfile {
constexpr int kDone = 0;
constexpr int kNotFound = 1;
constexpr int kFailed = 3;
constexpr int kEndOfData = 5;      // the stream ended before the bytes asked for
constexpr int kNotWorkspace = 7;   // the header is no workspace file's
}  // namespace wsfile

// The bytes of a file header the probe checks, and what it reads before a
// load, drop or copy.
constexpr size_t kWorkspaceProbeBytes = 30;

// The file type and creator a saved workspace carries (as extended
// attributes); files of the older type are listed too.
inline constexpr char kWorkspaceFileType[] = "ZKWS";
inline constexpr char kOlderWorkspaceFileType[] = "QJWS";
inline constexpr char kWorkspaceCreator[] = "ZELK";

// Told of a save's file once it is written whole, just before it takes its
// name, and again when it did not take it after all (whole_files.h): a
// refusal fails the save (the temporary is removed, the old file is
// untouched).  The target it is told is the file the rename replaces (where
// a link at the path leads).
class WholeFileWatch;
using SaveBeforeRename = std::shared_ptr<WholeFileWatch>;

// How a save's file takes its name, and what it placed.  A save the user
// asks for takes the place of the file there; a save at an ending takes a
// name only where nothing is, or where the file there is still one the
// workspace came from or was saved to (`own`), never another's: it fails
// then with EEXIST (and `nameTaken`), nothing told, so that its caller
// may try the next name.  `placed` is the file the save put in place.
struct SavePlace {
  bool newOrOwn = false;
  std::vector<FileIdentity> own;
  std::optional<FileIdentity> placed;
  bool nameTaken = false;
};

// The system calls the workspace files make, one per operation, so that a
// test can make any one of them fail.  The defaults are the POSIX calls;
// each answers as its call does, with errno set on failure.
class WorkspaceFileCalls {
 public:
  virtual ~WorkspaceFileCalls() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  // Makes the file the template names, its last six X's replaced by
  // characters of its own, only where nothing is: opened for reading and
  // writing, with the permissions `mode` as the process's file mode mask
  // leaves them (as the system makes any file).
  virtual int MakeTemporary(char* pathTemplate, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t count);
  virtual ssize_t Write(int fd, const void* data, size_t count);
  virtual int Stat(int fd, struct stat& info);
  virtual int SetMode(int fd, mode_t mode);
  virtual int SetAttribute(int fd, const char* name, const void* value, size_t size);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);

  // The whole-file operations below, which the defaults build from the
  // calls above.  A task whose files lie elsewhere (on the client of an
  // interpreter server) does each of them there instead.
  virtual int SaveWhole(const std::string& path, std::span<const std::span<const uint8_t>> pieces,
                        int32_t& osError, const SaveBeforeRename& beforeRename = {},
                        SavePlace* place = nullptr);
  // The file the name `path` holds now, when it is a regular file of this
  // machine's (a link is not followed); nothing otherwise.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& path);
  // Whether anything (a link included) is at `path` on this machine.
  virtual bool NameHolds(const std::string& path);
  // `stop`, when given, is asked between slices of a long read: true ends
  // it, failed with EINTR (a load the session's ending stops).
  virtual int ProbeWhole(const std::string& path, size_t count, uint8_t* buffer, int32_t& osError,
                         const std::function<bool()>& stop = {});
  virtual int64_t WholeSize(const std::string& path, int32_t& osError);
  virtual int DeleteWhole(const std::string& path, int32_t& osError);
  virtual std::vector<std::string> WorkspaceNames(const std::string& folder, char firstLetter);
  virtual int FolderMatrix(const std::string& folder, uint8_t* destination, int64_t room);
  // A file that is no workspace (a transfer file) written whole, replacing
  // the old one only once complete: kDone or kFailed.
  virtual int WriteWhole(const std::string& path, std::span<const uint8_t> bytes, int32_t& osError);
  // A file read whole, up to `limit` bytes (EFBIG for a longer one):
  // kDone, kNotFound or kFailed.
  virtual int ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, int32_t& osError);
  // The text of an error number these operations left (host text).
  virtual std::string ErrorText(int32_t osError);
};

// The plain POSIX calls (the object holds nothing).
WorkspaceFileCalls& PosixWorkspaceFileCalls();

// Writes `pieces`, one after another, as the whole file at `path`: into a
// new temporary file in the same folder, which gets the workspace type and
// creator, is flushed to disk and closed, then renamed over the path; the
// folder is flushed last.  Until the rename the old file is untouched, and
// a failure before it removes the temporary, as does an ending of the
// process that cannot wait for the save (hangup_signals.h); the save holds
// a lock on the temporary so that RemoveStaleTemporaries (whole_files.h)
// leaves it alone.  A path that is a symbolic link saves into the file the
// link names.  `beforeRename`, when given,
// watches the save.  kDone or kFailed.
int SaveWorkspaceFile(WorkspaceFileCalls& io, const std::string& path,
                      std::span<const std::span<const uint8_t>> pieces, int32_t& osError,
                      const SaveBeforeRename& beforeRename = {}, SavePlace* place = nullptr);

// Whether the first bytes of a file (at least 7) are a workspace file's
// header: a short-name length from 1 to 11, and either the current format's
// mark "22" at bytes 2 and 3, or (not "dd" there) a format number, read
// most significant byte first from bytes 0 and 1, of at most 799.
bool AcceptableWorkspaceHeader(std::span<const uint8_t> header);

// Reads the first `count` bytes of the file into `buffer` and checks them
// as a workspace header: kDone, kNotFound, kFailed, or kNotWorkspace for a
// refused header or a file shorter than `count` (kFailed when the short
// read had an error).
int ProbeWorkspaceFile(WorkspaceFileCalls& io, const std::string& path, size_t count,
                       uint8_t* buffer, int32_t& osError, const std::function<bool()>& stop = {});

// The file's length in bytes, or -1 when it cannot be opened.
int64_t WorkspaceFileSize(WorkspaceFileCalls& io, const std::string& path, int32_t& osError);

// Removes a workspace file: kDone, kNotFound or kFailed.
int DeleteWorkspaceFile(WorkspaceFileCalls& io, const std::string& path, int32_t& osError);

// Every entry of a folder ("." when empty), files and folders alike, but
// "." and ".." and the temporaries of writes under way (IsTemporaryName,
// whole_files.h), sorted by byte value.
// A folder that cannot be read lists nothing.
std::vector<std::string> FolderEntryNames(const std::string& folder);

// The names of the workspace files in a folder ("." when empty), sorted by
// byte value: files of the workspace type, and files without a type whose
// header a probe accepts.  `firstLetter` (0 for any) keeps only names that
// begin with it.  A folder that cannot be read lists nothing.
std::vector<std::string> ListWorkspaceNames(WorkspaceFileCalls& io, const std::string& folder,
                                            char firstLetter);

// The LIB listing of names: columns of 12 characters, a new line before a
// name once the column passes width - 12; a name of 12 characters or more
// is followed by one blank.  Ends with a line end ("\n" alone when there are
// no names).
std::string ListLibraryText(const std::vector<std::string>& names, int width);

// The entries of a folder (as FolderEntryNames lists them) written at
// `destination` as a character matrix exchange array: one row per name, in
// internal characters, padded with blanks; a folder that cannot be read
// gives a 0 x 0 matrix.  The names must fit half the room with a kilobyte
// of it to spare, and so must the matrix: 0, or 4 (WS FULL) when they do
// not, nothing then being written.
int ListWorkspaceFolder(const std::string& folder, uint8_t* destination, int64_t room);

// One open workspace file per task, read in pieces (the objects of a
// copy).  Files are written whole only (SaveWorkspaceFile, whole_files.h).
class WorkspaceStream {
 public:
  explicit WorkspaceStream(WorkspaceFileCalls& io) : io_(io) {}
  ~WorkspaceStream();
  WorkspaceStream(const WorkspaceStream&) = delete;
  WorkspaceStream& operator=(const WorkspaceStream&) = delete;

  // kDone, kNotFound or kFailed.
  int OpenForRead(const std::string& path, int32_t& osError);
  // kDone, kEndOfData when the file ends first, kFailed (no stream, error).
  int Read(size_t count, uint8_t* buffer, int32_t& osError);
  // Closes the stream if one is open: kDone, or kFailed when closing
  // fails; the stream is gone either way.
  int Close(int32_t& osError);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  WorkspaceFileCalls& io_;
  int fd_ = -1;
};

// The position of a C stream as two 32-bit words (the task link carries
// positions so).  SeekStream moves it from the origin (SEEK_SET, SEEK_CUR,
// SEEK_END): 0, or -1 when the high word is not 0, the low word is
// negative or the move fails.  TellStream stores 0 and the position: 0, or
// -1 when the position cannot be read or does not fit the low word.
int SeekStream(std::FILE* stream, int32_t high, int32_t low, int origin);
int TellStream(std::FILE* stream, int32_t& high, int32_t& low);

}  // namespace zelk
