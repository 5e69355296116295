// Whole files read and written at once: a file is read only up to a size
// limit, and a file written replaces the old one only once the new one is
// complete on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/files/file_identity.h"
#include "host/files/hangup_signals.h"
#include "host/files/workspace_files.h"

namespace zelk {

// Reads the file at `path` whole.  Returns 0, or the C library's error
// number (ENOENT for a missing file, EFBIG for one larger than `limit`).
int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes);

// Reads a file that must hold exactly `size` bytes, as the files of a fixed
// layout do (a keymap file holds kKeymapFileBytes): 0, or the error number,
// EFBIG for a longer file and EINVAL for a shorter one, nothing kept then.
int ReadFileOfSize(const std::string& path, uint64_t size, std::vector<uint8_t>* bytes);
inline constexpr uint64_t kKeymapFileBytes = 474;

// Someone who must know of a file before it takes its name, and who notes
// it where it is kept (the client's record of the files a server session
// makes: app/client_gate.h): what a write placed is noted first, so that
// no ending between the two leaves a file unnoted.
class WholeFileWatch {
 public:
  virtual ~WholeFileWatch() = default;
  // Whether the writes to `target` (a file's real path) are watched.
  virtual bool Watches(const std::string& target) const = 0;
  // The finished file, open as `fd`, is about to take the name `target`:
  // 0 lets it, an error number refuses it (nothing changes then).
  virtual int BeforePlacing(const std::string& target, int fd) = 0;
  // It did not take the name after BeforePlacing let it: what was noted
  // is taken back.
  virtual void NotPlaced(const std::string& target) = 0;
  // A file that went with a change of several files (CommitTogether) has
  // been removed.
  virtual void Removed(const std::string& /*path*/) {}
};

// Puts `watch` over the whole-file writes this thread begins while the
// scope lasts, and puts the one before it back at its end.  A writer keeps
// the watch it found at its Begin until it is done.
class WholeFileWatchScope {
 public:
  explicit WholeFileWatchScope(std::shared_ptr<WholeFileWatch> watch);
  ~WholeFileWatchScope();
  WholeFileWatchScope(const WholeFileWatchScope&) = delete;
  WholeFileWatchScope& operator=(const WholeFileWatchScope&) = delete;

 private:
  std::shared_ptr<WholeFileWatch> previous_;
};

// The one way ZELK writes a file whole (documents, pictures, pages,
// settings, records): every byte goes to a temporary of its own beside the
// destination (hidden, in the same folder, made by this write alone and
// never shared), which is flushed to disk and only then takes the
// destination's name.  Until then the file the destination names is
// untouched; a write that fails, or is abandoned, takes its temporary
// away, and an ending that cannot wait for it does too (hangup_signals.h).
// A library that writes files is handed the temporary's open stream or
// descriptor, never a name it might read a pattern or a format in; what it
// wrote is checked for the format asked for (ExpectContent) before it
// takes the name, so that a library or a helper that wrote nothing, or
// something else, replaces nothing.
//
// A temporary is known as ZELK's own by its name, which carries a mark
// made from the file it names (TemporaryMark), and by the lock its writer
// holds on it while it writes: a file a user named so by chance is never
// taken for one.  The temporaries that killed writers left in a folder go
// when the next write to that folder begins (RemoveStaleTemporaries).
//
// A destination that is a symbolic link is replaced where the link leads
// (the link stays), a link to nothing included: the file is made where it
// points.  A name that holds no regular file (a folder, a pipe, a device,
// a socket) is never replaced.  A replaced file keeps its permissions
// exactly (read from its status, never by opening it), and its group
// where the writer may give it; it becomes the writer's own, as any file
// saved anew does, and a second name linked to the old file keeps the old
// contents.  A new file gets `newFileMode` as the process's file mode
// mask leaves it, as a file the system makes does.  Every step answers 0
// or an error number (the C library's, or one of ZELK's own with a text
// of its own: host/exchange/host_error_text.h), which names the cause; the
// first failure is kept.
class WholeFileWriter {
 public:
  // How the finished file takes the destination's name.
  enum class Place {
    kReplace,  // over the file there, if any
    kNewOnly,  // only where nothing is (a link included): EEXIST otherwise
    // Only where nothing is, or where the file there is still one the
    // writer may replace (MayReplace): EEXIST otherwise.  The saves of an
    // ending take their names so: never the place of a file another
    // process or the user put there, even one put there a moment before.
    kNewOrOwn,
  };

  explicit WholeFileWriter(std::string destination, Place place = Place::kReplace, mode_t newFileMode = 0644,
                           WorkspaceFileCalls& io = PosixWorkspaceFileCalls());
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Makes the temporary: 0 or the error number.
  int Begin();
  // The temporary's descriptor (-1 before Begin or after Commit), for a
  // writer that writes through it.
  int Descriptor() const { return fd_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // The file that is replaced: the destination, or where its link leads.
  const std::string& Target() const { return target_; }
  // A C stream on the temporary, for a library that writes to one (made
  // once; the writer closes it): null, with the error kept, when none can
  // be made.
  std::FILE* Stream();
  // Appends bytes, going on after short writes: 0 or the error number.
  int Write(const void* data, size_t count);
  int Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  // A failure a library met while writing through the stream or the
  // descriptor: the write fails with it at Commit.
  void Fail(int error);
  // What was written must begin with `signature` (at byte `at`) to take
  // the name: an empty file fails with kNothingWritten, another format
  // with kNotTheFormatAsked.
  void ExpectContent(std::string_view signature, size_t at = 0);
  // For kNewOrOwn: a file the finished file may take the place of, when
  // the destination still holds it then (the file the work was loaded
  // from or last saved to, which the new one carries on).  Writers that
  // may replace take turns (a lock on the folder), so that of two that
  // would replace the same file, one does and the other finds another
  // file there.
  void MayReplace(std::vector<FileIdentity> own) { own_ = std::move(own); }
  // The file that took the destination's name, once Commit placed it.
  const std::optional<FileIdentity>& Placed() const { return placed_; }
  // Puts `watch` over this write (else Begin takes the thread's, when it
  // watches the target).
  void Watch(std::shared_ptr<WholeFileWatch> watch) { watch_ = std::move(watch); }
  // Flushes the temporary to disk, closes it and gives it the destination's
  // name, then flushes the folder: 0, or the error number with the
  // temporary gone and the destination as it was (only a folder that
  // cannot be flushed is told with the new file in place).
  int Commit();
  // Takes the temporary away: the destination stays as it was.
  void Abandon();
  // A Commit that fails only because the complete file cannot take the
  // destination's name keeps it beside the destination, under a name of
  // its own (KeptPath), instead of taking it away: what took long to make
  // (a printed document) is not lost.
  void KeepWhenUnplaced() { keepWhenUnplaced_ = true; }
  const std::string& KeptPath() const { return kept_; }
  // The file stays open after its Commit, for the caller to go on with
  // in place (a file made new that is then written into): TakeDescriptor
  // hands the descriptor over.
  void KeepOpen() { keepOpen_ = true; }
  int TakeDescriptor() { return std::exchange(keptOpen_, -1); }
  int Error() const { return error_; }

 private:
  friend int CommitTogether(std::span<WholeFileWriter* const> writers, std::span<const std::string> removed);
  int Keep(int error);
  int CloseStream();
  // Everything before the name is taken: the content checked, the stream
  // closed, the temporary on disk (its descriptor still open).
  int Finish();
  // The descriptor on what the temporary's name holds now.
  void FollowTemporaryName();
  // The finished temporary takes the name (the watch told first).
  int TakeName();
  // The folder the file lies in, flushed: the rename is durable then.
  int SyncFolder();
  // Gives the complete temporary a name of its own beside the destination.
  bool KeepAside();
  // The finished temporary takes the destination's name where nothing is,
  // or over a file of own_: false with errno (EEXIST for another's file).
  bool PlaceNewOrOwn();

  std::string destination_, target_, temporary_, kept_;
  std::string signature_;
  size_t signatureAt_ = 0;
  bool expectsContent_ = false;
  bool keepWhenUnplaced_ = false;
  bool keepOpen_ = false;
  int keptOpen_ = -1;
  Place place_;
  mode_t newFileMode_;
  WorkspaceFileCalls& io_;
  int fd_ = -1;
  int ownership_ = -1;  // keeps the temporary's lock until it has its name
  std::FILE* stream_ = nullptr;
  int error_ = 0;
  std::unique_ptr<hangup::SaveUnderWay> underWay_;
  std::shared_ptr<WholeFileWatch> watch_;
  std::vector<FileIdentity> own_;
  std::optional<FileIdentity> placed_;
};

// Several files that change together, all or none (a text and the styles
// beside it): each writer written in full, then every one takes its name
// and each of `removed` goes; when any step fails, every file is as it
// was before (the ones already replaced are put back) and the temporaries
// go.  Returns 0 or the error number of the first failure.
int CommitTogether(std::span<WholeFileWriter* const> writers, std::span<const std::string> removed = {});

// Writes `bytes` as the whole file at `path` with a WholeFileWriter: an old
// file stays as it was when anything fails.  Returns 0 or the C library's
// error number.
int WriteWholeFileReplacing(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode = 0644);
inline int WriteWholeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFileReplacing(path, std::span<const uint8_t>(bytes));
}
inline int WriteWholeFileReplacing(const std::string& path, std::string_view text, mode_t newFileMode = 0644) {
  return WriteWholeFileReplacing(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, newFileMode);
}

// The same, only where nothing is at `path` yet (EEXIST when something is):
// a file that must never take the place of another.
int WriteNewWholeFile(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode = 0644);
inline int WriteNewWholeFile(const std::string& path, std::string_view text, mode_t newFileMode = 0644) {
  return WriteNewWholeFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, newFileMode);
}

// What the name of every temporary a WholeFileWriter makes begins with, in
// the destination's folder; the whole name is the prefix, six characters
// of its own, a dot and its mark (sixteen hexadecimal digits).
inline constexpr std::string_view kWholeFileTemporaryPrefix = ".zelk-save-";

// The mark a temporary's name carries: made from the file it names (its
// inode) and the six characters before it, so that only the file a writer
// made carries it (a copy, or a file of the user's given such a name, does
// not).
std::string TemporaryMark(uint64_t inode, std::string_view own);
// Whether `name` (a folder's entry) has the form of a temporary's name;
// listings pass such names over.
bool IsTemporaryName(std::string_view name);
// Whether the entry `name` is a temporary a WholeFileWriter made: its form,
// and its mark that of the file `inode`.
bool IsOwnTemporary(std::string_view name, uint64_t inode);

// Gives the file at `from` the name `to` unless something (a link
// included) is there already; false with errno EEXIST when it is.  The
// one step that looks and moves, so that a file come in between is never
// replaced.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

// Makes the file the template names (its last six X's replaced by
// characters of its own) only where nothing is, open for reading and
// writing, with `mode` as the process's file mode mask leaves it: the
// descriptor, or -1 with errno set.
int MakeFileOfTemplate(char* pathTemplate, mode_t mode);

// Removes from a folder ("." when empty) the temporaries of writes that
// ended without finishing (their process was killed): only regular files
// of this user's that are temporaries a WholeFileWriter made
// (IsOwnTemporary), and only those no running write holds.  Answers how
// many were removed.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace zelk
