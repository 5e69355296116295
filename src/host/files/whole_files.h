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
#include <vector>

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

// The one way ZELK writes a file whole (documents, pictures, pages,
// settings, records): every byte goes to a temporary of its own beside the
// destination (hidden, in the same folder, made by this write alone and
// never shared), which is flushed to disk and only then takes the
// destination's name.  Until then the file the destination names is
// untouched; a write that fails, or is abandoned, takes its temporary
// away, and an ending that cannot wait for it does too (hangup_signals.h).
// A library that writes files is handed the temporary's open stream or
// descriptor, never a name it might read a pattern or a format in.
//
// A destination that is a symbolic link is replaced where the link leads
// (the link stays); a replaced file's permissions are kept, a new one gets
// `newFileMode`.  Every step answers 0 or the C library's error number,
// which names the cause; the first failure is kept.
class WholeFileWriter {
 public:
  // How the finished file takes the destination's name.
  enum class Place {
    kReplace,  // over the file there, if any
    kNewOnly,  // only where nothing is (a link included): EEXIST otherwise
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
  int Error() const { return error_; }

 private:
  int Keep(int error);
  int CloseStream();
  // Gives the complete temporary a name of its own beside the destination.
  bool KeepAside();

  std::string destination_, target_, temporary_, kept_;
  bool keepWhenUnplaced_ = false;
  Place place_;
  mode_t newFileMode_;
  WorkspaceFileCalls& io_;
  int fd_ = -1;
  int ownership_ = -1;  // keeps the temporary's lock until it has its name
  std::FILE* stream_ = nullptr;
  int error_ = 0;
  std::unique_ptr<hangup::SaveUnderWay> underWay_;
};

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
// the destination's folder; listings pass them over, and
// RemoveStaleTemporaries (workspace_files.h) takes away those of writes a
// killed process left.
inline constexpr std::string_view kWholeFileTemporaryPrefix = ".zelk-save-";

}  // namespace zelk
