// The record of files server sessions made: one line a file, "DEVICE INODE
// BIRTH-SECONDS BIRTH-NANOSECONDS<TAB>SERVER<TAB>PATH", the birth time "- -"
// where the file system keeps none, and the word "temporary" after the
// birth time for a save's temporary; the server and the path have their
// control characters and "%" written as "%XX", so that a name holding a
// line end makes no line of its own.  Writers hold the file's lock alone,
// readers share it.
//
// At an ending the lock is waited for only a moment: a process stopped
// while it holds it must not cost the ending its saves.  A note that
// cannot wait is written aside, in a file of its own beside the record
// (its name the record's, ".aside-" and a number), made whole and never
// over another; readers read those files as lines of the record, and the
// next writer that holds the lock takes them into it.
#include "host/files/server_made_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/waits_on_others.h"
#include "host/files/hangup_signals.h"
#include "host/files/whole_files.h"

namespace zelk {
namespace {

// Past this many lines a note drops the lines of files no longer where
// they were noted.
constexpr size_t kRecordLinesBeforePruning = 1024;

constexpr std::string_view kTemporaryWord = "temporary";

// What follows the record's name in the name of a note written aside.
constexpr std::string_view kAsideWord = ".aside-";

bool Ending() { return hangup::PendingSignal() != 0; }

std::optional<MadeFileIdentity> IdentityOf(int folder, const char* path, int flags) {
  struct statx info {};
  if (statx(folder, path, flags, STATX_INO | STATX_BTIME, &info) != 0) return std::nullopt;
  MadeFileIdentity identity;
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  if ((info.stx_mask & STATX_BTIME) != 0) {
    identity.born = true;
    identity.seconds = info.stx_btime.tv_sec;
    identity.nanoseconds = info.stx_btime.tv_nsec;
  }
  return identity;
}

}  // namespace

std::optional<MadeFileIdentity> MadeFileIdentityAt(const std::string& path, bool following) {
  return IdentityOf(AT_FDCWD, path.c_str(), following ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool SameMadeFile(const MadeFileIdentity& a, const MadeFileIdentity& b) {
  if (a.device != b.device || a.inode != b.inode || a.born != b.born) return false;
  return !a.born || (a.seconds == b.seconds && a.nanoseconds == b.nanoseconds);
}

namespace {

std::string EscapedRecordField(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || u == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", unsigned(u));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

int RecordHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UnescapedRecordField(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? RecordHexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? RecordHexDigit(text[i + 2]) : -1;
    if (low >= 0) {
      out += char(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct RecordLine {
  MadeFileIdentity identity;
  std::string server, path;  // as written (escaped)
  MadeFileKind kind = MadeFileKind::kMade;
};

// Whether a line of the record names the file `file`.  A line with a
// birth time names the file of that identity wherever it is now; one
// without (the file system kept none) cannot tell its file from a later
// one given the same inode, and names a file only while its path still
// leads to it.
bool LineNamesFile(const RecordLine& line, const MadeFileIdentity& file) {
  if (line.identity.device != file.device || line.identity.inode != file.inode) return false;
  if (line.identity.born) return SameMadeFile(line.identity, file);
  const std::optional<MadeFileIdentity> there = MadeFileIdentityAt(UnescapedRecordField(line.path), false);
  return there && SameMadeFile(*there, file);
}

std::optional<RecordLine> ParseRecordLine(const std::string& text) {
  const size_t tab = text.find('\t');
  const size_t second = tab == std::string::npos ? tab : text.find('\t', tab + 1);
  if (second == std::string::npos) return std::nullopt;
  RecordLine line;
  std::istringstream words(text.substr(0, tab));
  std::string seconds, nanoseconds;
  if (!(words >> line.identity.device >> line.identity.inode >> seconds >> nanoseconds)) return std::nullopt;
  // A word that follows says what the file is; one unknown is a made file.
  std::string word;
  if (words >> word && word == kTemporaryWord) line.kind = MadeFileKind::kTemporary;
  if (seconds != "-") {
    try {
      line.identity.seconds = std::stoll(seconds);
      line.identity.nanoseconds = uint32_t(std::stoul(nanoseconds));
    } catch (...) {
      return std::nullopt;
    }
    line.identity.born = true;
  }
  line.server = text.substr(tab + 1, second - tab - 1);
  line.path = text.substr(second + 1);
  return line;
}

std::string RecordLineText(const MadeFileIdentity& identity, const std::string& server, const std::string& path,
                           MadeFileKind kind = MadeFileKind::kMade) {
  std::string text = std::to_string(identity.device) + " " + std::to_string(identity.inode) + " ";
  text += identity.born ? std::to_string(identity.seconds) + " " + std::to_string(identity.nanoseconds) : "- -";
  if (kind == MadeFileKind::kTemporary) text += " " + std::string(kTemporaryWord);
  return text + "\t" + server + "\t" + path + "\n";
}

std::string RecordLineText(const RecordLine& line) {
  return RecordLineText(line.identity, line.server, line.path, line.kind);
}

// The whole record, or nothing (errno set) when it cannot be read.
std::optional<std::string> ReadWholeRecord(int fd) {
  std::string text;
  char buffer[8192];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, size_t(n));
    at += n;
  }
}

std::vector<RecordLine> RecordLines(const std::string& text) {
  std::vector<RecordLine> lines;
  std::istringstream in(text);
  for (std::string one; std::getline(in, one);)
    if (std::optional<RecordLine> line = ParseRecordLine(one)) lines.push_back(std::move(*line));
  return lines;
}

// Holds the record's lock for the scope (`held` false, errno set, when it
// could not be taken).  Another process holds it only for the moment its
// reading or writing takes; one stopped while it holds it is waited for a
// while (kRecordWaitSeconds) in slices that hear the task's attention
// (waits_on_others.h), then given up with EBUSY.  Once the process is
// ending it is waited for kEndingRecordWaitMilliseconds at most, from
// whenever the ending came: the saves of the ending note their files
// aside instead.  A wait that lasts is told on the standard error, once.
struct RecordLocked {
  RecordLocked(int fd, int how, const std::string& record) : fd_(fd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(kRecordWaitSeconds);
    const auto tellAt = Clock::now() + std::chrono::milliseconds(kRecordWaitToldMilliseconds);
    bool told = false;
    std::optional<Clock::time_point> endingDeadline;
    for (;;) {
      if (flock(fd_, how | LOCK_NB) == 0) {
        held = true;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;
      if (!endingDeadline && Ending())
        endingDeadline = Clock::now() + std::chrono::milliseconds(kEndingRecordWaitMilliseconds);
      if (Clock::now() >= deadline || (endingDeadline && Clock::now() >= *endingDeadline)) {
        if (told) std::fprintf(stderr, "ZELK: gave up waiting for the record of files made by sessions on servers\n");
        errno = EBUSY;
        return;
      }
      if (!told && !endingDeadline && Clock::now() >= tellAt) {
        told = true;
        std::fprintf(stderr,
                     "ZELK: waiting (at most %d seconds) for another process that holds the record of files made by "
                     "sessions on servers, %s; an interrupt stops the wait\n",
                     kRecordWaitSeconds, record.c_str());
        std::fflush(stderr);
      }
      if (!PauseForOthers(nullptr, kWaitSliceMilliseconds / 2)) {
        errno = EINTR;
        return;
      }
    }
  }
  ~RecordLocked() {
    if (held) flock(fd_, LOCK_UN);
  }
  int fd_;
  bool held = false;
};

// The notes written aside of the record, by their paths.
std::vector<std::string> AsideNotes(const std::string& record) {
  std::vector<std::string> paths;
  const size_t slash = record.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : record.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? record : record.substr(slash + 1)) + std::string(kAsideWord);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix))
      paths.push_back((slash == std::string::npos ? std::string() : folder) + name);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string AsideText(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  close(fd);
  return text;
}

// The record's lines `text`, and after them those of the notes written
// aside of it (AsideNotes).
std::string RecordTextWithAside(std::string text, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) text += AsideText(note);
  return text;
}

// Writes the lines `text` aside of the record, whole, under a name no
// other file has: 0 or the error number.
int WriteAside(const std::string& record, const std::string& text) {
  static std::atomic<unsigned> count{0};
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string path = record + std::string(kAsideWord) + std::to_string(getpid()) + "-" +
                             std::to_string(count.fetch_add(1));
    const int written = WriteNewWholeFile(path, std::string_view(text), 0600);
    if (written != EEXIST) return written;
  }
  return EEXIST;
}

bool RecordFailed(int* error, int number) {
  if (error) *error = number != 0 ? number : EIO;
  return false;
}

// Whether the open file is still the one the record's name names: a writer
// that waited for the lock of a record another writer has since replaced
// holds the lock of a file nobody reads any more.
bool StillTheRecord(int fd, const std::string& record) {
  struct stat open {}, named {};
  return fstat(fd, &open) == 0 && lstat(record.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Locks the record alone (made empty when it is not there) and replaces its
// lines by what `rewrite` makes of them: a new record, written whole beside
// it, takes its place, so that a full disc or a killed process leaves the
// old record as it was.
template <typename Rewrite>
bool RewriteRecord(const std::string& record, int* error, Rewrite rewrite, const std::string& aside = {}) {
  if (record.empty()) return RecordFailed(error, ENOENT);
  // A writer that finds the record replaced by another while it waited
  // waits again, as long as others keep replacing it, for a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRecordWaitSeconds);
  int number = EBUSY;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(record.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return RecordFailed(error, errno);
    number = 0;
    bool written = false, replaced = false, busy = false;
    {
      RecordLocked lock(fd, LOCK_EX, record);
      busy = !lock.held && errno == EBUSY;
      replaced = lock.held && !StillTheRecord(fd, record);
      std::optional<std::string> text = lock.held && !replaced ? ReadWholeRecord(fd) : std::nullopt;
      if (!lock.held || (!replaced && !text)) number = errno;
      if (text) {
        // The notes written aside become lines of the record.
        const std::vector<std::string> notes = AsideNotes(record);
        const std::string kept = rewrite(RecordLines(RecordTextWithAside(std::move(*text), notes)));
        number = WriteWholeFileReplacing(record, std::string_view(kept), 0600);
        written = number == 0;
        if (written)
          for (const std::string& note : notes) unlink(note.c_str());
      }
    }
    close(fd);
    // An ending does not wait for a process that keeps the lock: what it
    // notes goes aside.
    if (busy && Ending() && !aside.empty()) {
      number = WriteAside(record, aside);
      return number == 0 || RecordFailed(error, number);
    }
    if (!replaced) return written || RecordFailed(error, number);
  }
  return RecordFailed(error, number);
}

}  // namespace

std::optional<MadeFileIdentity> MadeFileIdentityOfDescriptor(int fd) { return IdentityOf(fd, "", AT_EMPTY_PATH); }

bool NoteServerMadeFile(const std::string& record, const std::string& path, const std::string& server,
                        int* error) {
  // The gate's paths hold no link: what is there is what was made.
  const std::optional<MadeFileIdentity> identity = MadeFileIdentityAt(path, false);
  if (!identity) return RecordFailed(error, errno);
  return NoteServerMadeFile(record, path, *identity, server, MadeFileKind::kMade, error);
}

bool NoteServerMadeFile(const std::string& record, const std::string& path, const MadeFileIdentity& identity,
                        const std::string& server, MadeFileKind kind, int* error) {
  // The file's line, written into the record, or aside of it at an ending.
  const std::string noted = RecordLineText(identity, EscapedRecordField(server), EscapedRecordField(path), kind);
  return RewriteRecord(record, error, [&](const std::vector<RecordLine>& lines) {
    const bool prune = lines.size() >= kRecordLinesBeforePruning;
    std::string kept;
    for (const RecordLine& line : lines) {
      // The file's own line goes, and one without a birth time at its
      // inode (the inode is this file's now).
      if (SameMadeFile(line.identity, identity) ||
          (!line.identity.born && line.identity.device == identity.device && line.identity.inode == identity.inode))
        continue;
      if (prune) {
        const std::optional<MadeFileIdentity> there = MadeFileIdentityAt(UnescapedRecordField(line.path), false);
        if (!there || !LineNamesFile(line, *there)) continue;
      }
      kept += RecordLineText(line);
    }
    return kept + noted;
  }, noted);
}

bool ForgetServerMadeFile(const std::string& record, const std::string& path, const MadeFileIdentity& identity,
                          int* error) {
  return RewriteRecord(record, error, [&](const std::vector<RecordLine>& lines) {
    std::string kept;
    for (const RecordLine& line : lines)
      if (!(SameMadeFile(line.identity, identity) && UnescapedRecordField(line.path) == path))
        kept += RecordLineText(line);
    return kept;
  });
}

int RemoveServerSessionTemporaries(const std::string& record) {
  struct stat there {};
  if (record.empty() || lstat(record.c_str(), &there) != 0) return 0;
  int removed = 0;
  RewriteRecord(record, nullptr, [&](const std::vector<RecordLine>& lines) {
    std::string kept;
    for (const RecordLine& line : lines) {
      if (line.kind != MadeFileKind::kTemporary) {
        kept += RecordLineText(line);
        continue;
      }
      const std::string path = UnescapedRecordField(line.path);
      const size_t slash = path.rfind('/');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      // Only the file noted, a temporary a writer made, and held by no
      // running save (a client of this user's may be saving into it now).
      const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      const std::optional<MadeFileIdentity> open = fd >= 0 ? MadeFileIdentityOfDescriptor(fd) : std::nullopt;
      if (!open || !LineNamesFile(line, *open)) {
        // Gone, or another file: the line has nothing left to say.
        if (fd >= 0) close(fd);
        continue;
      }
      const bool stale = IsOwnTemporary(name, open->inode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
      const std::optional<MadeFileIdentity> named = MadeFileIdentityAt(path, false);
      if (stale && named && LineNamesFile(line, *named) && unlink(path.c_str()) == 0) {
        ++removed;
      } else {
        kept += RecordLineText(line);
      }
      close(fd);
    }
    return kept;
  });
  return removed;
}

bool ServerMadeFilesWritable(const std::string& record, int* error) {
  if (record.empty()) return RecordFailed(error, ENOENT);
  // A new record is written beside the old one: the folder must take it.
  {
    WholeFileWriter probe(record, WholeFileWriter::Place::kReplace, 0600);
    if (const int made = probe.Begin(); made != 0) return RecordFailed(error, made);
  }
  const int fd = open(record.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return RecordFailed(error, errno);
  bool writable;
  int number = 0;
  {
    RecordLocked lock(fd, LOCK_EX, record);
    writable = lock.held && ReadWholeRecord(fd).has_value();
    if (!writable) number = errno;
    // At an ending a note that cannot wait goes aside, beside the record,
    // where the probe above made a file.
    if (!lock.held && number == EBUSY && Ending()) writable = true;
  }
  close(fd);
  return writable || RecordFailed(error, number);
}

namespace {

// The path a line's file has once `from` is moved to `to`; nothing when
// the move leaves it where it is.
std::optional<std::string> MovedPath(const std::string& path, const std::string& from, const std::string& to) {
  const bool inside = path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/';
  if (path != from && !inside) return std::nullopt;
  return to + path.substr(from.size());
}

// The lines once more, each line the first time only.
std::string DistinctLines(const std::vector<std::string>& lines) {
  std::string text;
  std::vector<std::string_view> seen;
  for (const std::string& line : lines) {
    if (std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    seen.push_back(line);
    text += line;
  }
  return text;
}

}  // namespace

bool NoteServerMadeFilesMoving(const std::string& record, const std::string& from, const std::string& to,
                               int* error) {
  if (from.empty() || to.empty() || from == to) return true;
  return RewriteRecord(record, error, [&](const std::vector<RecordLine>& lines) {
    std::vector<std::string> kept;
    for (const RecordLine& line : lines) {
      kept.push_back(RecordLineText(line));
      if (const std::optional<std::string> moved = MovedPath(UnescapedRecordField(line.path), from, to))
        kept.push_back(RecordLineText(line.identity, line.server, EscapedRecordField(*moved), line.kind));
    }
    return DistinctLines(kept);
  });
}

bool NoteServerMadeFilesMoved(const std::string& record, const std::string& from, const std::string& to,
                              int* error) {
  if (from.empty() || to.empty() || from == to) return true;
  return RewriteRecord(record, error, [&](const std::vector<RecordLine>& lines) {
    std::vector<std::string> kept;
    for (const RecordLine& line : lines) {
      const std::optional<std::string> moved = MovedPath(UnescapedRecordField(line.path), from, to);
      kept.push_back(
          RecordLineText(line.identity, line.server, moved ? EscapedRecordField(*moved) : line.path, line.kind));
    }
    return DistinctLines(kept);
  });
}

bool ForgetServerMadeFile(const std::string& record, const std::string& path, int* error) {
  if (path.empty()) return true;
  const std::optional<MadeFileIdentity> there = MadeFileIdentityAt(path, false);
  return RewriteRecord(record, error, [&](const std::vector<RecordLine>& lines) {
    std::string kept;
    for (const RecordLine& line : lines) {
      // A file still there under that name keeps its line.
      if (UnescapedRecordField(line.path) == path && !(there && LineNamesFile(line, *there))) continue;
      kept += RecordLineText(line);
    }
    return kept;
  });
}

std::optional<std::string> ServerThatMadeFile(const std::string& record, const std::string& path) {
  if (record.empty()) return std::string();
  // A load reads through a link: the file it leads to is the one asked about.
  const std::optional<MadeFileIdentity> identity = MadeFileIdentityAt(path, true);
  if (!identity) return std::string();
  const int fd = open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // No record: no server session has made a file here (a file one makes
  // is not made unless it is noted).  Any other failure: not known.
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
  std::optional<std::string> server;
  {
    RecordLocked lock(fd, LOCK_SH, record);
    const std::optional<std::string> text = lock.held ? ReadWholeRecord(fd) : std::nullopt;
    if (text) {
      server.emplace();
      for (const RecordLine& line : RecordLines(RecordTextWithAside(*text, AsideNotes(record))))
        if (LineNamesFile(line, *identity)) server = UnescapedRecordField(line.server);
    }
  }
  close(fd);
  return server;
}

}  // namespace zelk
