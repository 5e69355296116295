// The record of the files that sessions on interpreter servers made on this
// machine.  The window application's gate notes each file a server session
// makes in the folders it reaches; a session of this machine that loads a
// workspace named in the record leaves its latent expression unrun and says
// why, so that nothing a server session left here runs later as the user
// without his knowing.  The workspace file itself is not touched: the mark
// lives in a record of the client's own, in the preferences folder, where
// no server session reaches.
//
// A file is known by its device, its inode and (where the file system keeps
// one) its birth time, not by its name: one the session renames stays
// marked, and a file the user saves in its place (a save writes a new file
// and renames it over the old) is his own again.  An inode is given again
// once its file is gone: where the file system keeps no birth time to tell
// the later file from the earlier, a line counts only while its path still
// leads to the file it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelk {

// A file as the record knows it: its device, its inode and (where the file
// system keeps one) its birth time.
struct MadeFileIdentity {
  uint64_t device = 0, inode = 0;
  bool born = false;  // the birth time is known
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};
// The identity of the file open as `fd`; nothing (errno set) when the
// system does not tell it.
std::optional<MadeFileIdentity> MadeFileIdentityOfDescriptor(int fd);
// The identity of the file at `path` itself (a link there is the link), or
// (following) of the one a link there leads to; nothing (errno set) when
// there is none.
std::optional<MadeFileIdentity> MadeFileIdentityAt(const std::string& path, bool following = false);
// Whether two identities are one file: one device, one inode, and one
// birth time where the file system keeps one.  Every comparison of files
// remembered from one moment to another goes through it: an inode is given
// again once its file is gone, and only the birth time tells the later file
// from the earlier.  Where the file system keeps none, the record also
// checks that a line's path still leads to the file it was written for.
bool SameMadeFile(const MadeFileIdentity& a, const MadeFileIdentity& b);

// What a line of the record says of its file.
enum class MadeFileKind {
  kMade,       // the session made it: the file is its own
  kTemporary,  // a save of the session writes it, and it takes another's
               // name when whole: one left by a client that was killed is
               // taken away at the client's next start
};

// The record's name in the preferences folder.
inline constexpr char kServerMadeFilesName[] = "ZELK Server Files";

// The record is rewritten whole (a new record beside it takes its place),
// so that a full disc or a killed process leaves the old one as it was.
// Writers of the record take turns; one waits for the others for a while
// (kRecordWaitSeconds) before it gives up.
inline constexpr int kRecordWaitSeconds = 30;
// Once the process is ending, a writer waits this long at most, and its
// note goes aside: a file of its own beside the record, read as part of
// it, which the next writer that holds the lock takes in.
inline constexpr int kEndingRecordWaitMilliseconds = 500;
// A wait longer than this is told on the standard error.
inline constexpr int kRecordWaitToldMilliseconds = 1000;
//
// Notes in the record at `record` that a session on `server` ("127.0.0.1
// port 1134") made the file at `path`, which is there now; a file already
// noted has its line replaced (its path may have changed).  False when the
// file is not there or the record cannot be written, with `error` (when
// given) the error number.
bool NoteServerMadeFile(const std::string& record, const std::string& path, const std::string& server,
                        int* error = nullptr);
// The same for the file `identity` (open, or about to take the name
// `path`), noted before it is there: what makes a file for a server
// session notes it first, so that no ending leaves it unnoted.
bool NoteServerMadeFile(const std::string& record, const std::string& path, const MadeFileIdentity& identity,
                        const std::string& server, MadeFileKind kind = MadeFileKind::kMade, int* error = nullptr);
// A note of the file `identity` at `path` is taken back: the file did not
// take that name after all.
bool ForgetServerMadeFile(const std::string& record, const std::string& path, const MadeFileIdentity& identity,
                          int* error = nullptr);

// At a client's start: the temporaries of saves its sessions never
// finished (its process was killed) go, with their lines; a temporary a
// running save still holds, or a file that is no longer the one noted,
// stays.  Answers how many were taken away.
int RemoveServerSessionTemporaries(const std::string& record);

// Whether the record at `record` can be written now (it is made when it is
// not there); false with `error` the error number when it cannot.  Asked
// before a server session makes a file, which is not made unless it can be
// noted.
bool ServerMadeFilesWritable(const std::string& record, int* error = nullptr);

// The file or folder at `from` has been moved to `to`: the lines of the
// files noted there, or inside it, name them where they are now, so that
// pruning the record (which drops the lines of files no longer where they
// were noted) keeps their mark.  False when the record cannot be written.
bool NoteServerMadeFilesMoved(const std::string& record, const std::string& from, const std::string& to,
                              int* error = nullptr);

// Before the file or folder at `from` is moved to `to`: the lines of the
// files noted there, or inside it, are kept and copied with the paths they
// will have, so that the move loses no mark whether it happens or not.
// False when the record cannot be written: the move is not made then.
bool NoteServerMadeFilesMoving(const std::string& record, const std::string& from, const std::string& to,
                               int* error = nullptr);

// The file at `path` has been removed: the lines that name it go (not one
// of a file still there under that name).  False when the record cannot be
// written.
bool ForgetServerMadeFile(const std::string& record, const std::string& path, int* error = nullptr);

// The server whose session made the file at `path`, as the record names it;
// empty when no server session made it (or there is no record, or no
// file).  Nothing when the record is there but cannot be read: whether a
// server session made the file is not known.
std::optional<std::string> ServerThatMadeFile(const std::string& record, const std::string& path);

}  // namespace zelk
