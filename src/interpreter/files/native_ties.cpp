// The native tie table: ties, erase and rename, size and resize, type and
// creator, reading and writing, and the record of the last failure.
#include "interpreter/files/native_ties.h"

#include <algorithm>
#include <climits>
#include <new>

#include "host/files/workspace_paths.h"
#include "interpreter/engine/errors.h"
#include "interpreter/files/tie_numbers.h"

namespace zelk {

namespace {

// The table's own messages (host text).
constexpr const char* kDuplicateTie = "Duplicate tie number";
constexpr const char* kTooManyTies = "Too many tied files";
constexpr const char* kNoPathname = "Can't form pathname";
constexpr const char* kCreateFailed = "Problem creating file";
constexpr const char* kOpenFailed = "File not found or problem opening file";
constexpr const char* kInvalidTie = "Invalid tie number";
constexpr const char* kNameMismatch = "File name does not match tie number";
constexpr const char* kEraseFailed = "File not found, or problem erasing file";
constexpr const char* kNoMemory = "Out of system memory";
constexpr const char* kSizeFailed = "Problem finding size of file";
constexpr const char* kResizeReadOnly = "Resize not allowed - file open for reading only";
constexpr const char* kCloseFailed = "Problem closing file";
constexpr const char* kRenameFailed = "Problem renaming file";
constexpr const char* kWriteOnly = "File open for writing only";
constexpr const char* kReadOnly = "File open for reading only";
constexpr const char* kInsufficientData = "Insufficient data available";
constexpr const char* kReadFailed = "Problem reading from file";
constexpr const char* kWrongRemainder = "Wrong number of bytes remain for data type requested";
constexpr const char* kWriteFailed = "Problem writing to file";

// How a mode opens its file.
int AccessOf(int32_t mode) { return mode & 3; }
bool ReadOnly(int32_t mode) { return AccessOf(mode) == nativeaccess::kRead; }
bool WriteOnly(int32_t mode) { return AccessOf(mode) == nativeaccess::kWrite; }

}  // namespace

NativeTieTable::NativeTieTable(NativeHost& host) : host_(host) {}

NativeTieTable::~NativeTieTable() { UntieAll(); }

int NativeTieTable::FindRow(int32_t tie) const {
  if (tie == 0) return -1;
  for (int r = 0; r < kRows; ++r)
    if (rows_[r].tie == tie) return r;
  return -1;
}

int NativeTieTable::FreeRow() const {
  for (int r = 0; r < kRows; ++r)
    if (rows_[r].tie == 0) return r;
  return -1;
}

int NativeTieTable::Fail(int32_t error, const char* message) {
  if (error != 0) {
    errorNumber_ = error;
    message_.clear();
  } else {
    errorNumber_ = kOwnMessage;
    message_ = message;
  }
  return errc::kFileIo;
}

void NativeTieTable::FreeRowAndClose(Row& row) {
  const int descriptor = row.descriptor;
  row = Row{};
  int32_t ignored = 0;
  if (descriptor >= 0) host_.Close(descriptor, ignored);
}

// --- ties --------------------------------------------------------------------

int NativeTieTable::CheckNewTie(int32_t tie, int& row) {
  if (FindRow(tie) >= 0) return FailOwn(kDuplicateTie);
  row = FreeRow();
  if (row < 0) return FailOwn(kTooManyTies);
  return 0;
}

int NativeTieTable::TieFile(const uint8_t* name, size_t length, int32_t tie, int32_t mode,
                            int32_t flag) {
  if (flag != 0) return errc::kDomain;
  int row = -1;
  if (const int code = CheckNewTie(tie, row)) return code;
  std::string path;
  if (!host_.NameToPath(name, length, path)) return FailOwn(kNoPathname);
  int32_t error = 0;
  if (!host_.PathExists(HostCallPath(path), error)) return Fail(error, kOpenFailed);
  const int descriptor = host_.OpenExisting(HostCallPath(path), AccessOf(mode), error);
  if (descriptor < 0) return Fail(error, kOpenFailed);
  std::string shown = host_.NameShown(path, name, length);
  rows_[row] = Row{std::move(path), std::move(shown), tie, descriptor, mode};
  return 0;
}

int NativeTieTable::CreateTie(const uint8_t* name, size_t length, int32_t tie,
                              uint32_t permissions) {
  int row = -1;
  if (const int code = CheckNewTie(tie, row)) return code;
  std::string path;
  if (!host_.NameToPath(name, length, path)) return FailOwn(kNoPathname);
  int32_t error = 0;
  const int descriptor = host_.CreateTruncate(HostCallPath(path), permissions, error);
  if (descriptor < 0) return Fail(error, kCreateFailed);
  std::string shown = host_.NameShown(path, name, length);
  rows_[row] = Row{std::move(path), std::move(shown), tie, descriptor, nativeaccess::kReadWrite};
  return 0;
}

int32_t NativeTieTable::NextFreeTieNumber() const { return NextFreeTieNumberOf(rows_); }

int NativeTieTable::Untie(int32_t tie) {
  const int r = FindRow(tie);
  if (r < 0) {
    FailOwn(kInvalidTie);
    return 0;
  }
  const int descriptor = rows_[r].descriptor;
  rows_[r] = Row{};
  int32_t error = 0;
  if (descriptor >= 0 && host_.Close(descriptor, error) != 0) return Fail(error, kCloseFailed);
  return 0;
}

void NativeTieTable::UntieAll() {
  for (Row& row : rows_)
    if (row.tie != 0) FreeRowAndClose(row);
  errorNumber_ = 0;
  message_.clear();
}

int NativeTieTable::PathOf(const uint8_t* name, size_t length, int32_t tie, std::string& path) {
  if (tie != 0) {
    const int r = FindRow(tie);
    if (r < 0) return FailOwn(kInvalidTie);
    path = rows_[r].path;
    return 0;
  }
  if (!host_.NameToPath(name, length, path)) return FailOwn(kNoMemory);
  return 0;
}

int NativeTieTable::Erase(const uint8_t* name, size_t length, int32_t tie) {
  std::string path;
  if (!host_.NameToPath(name, length, path)) return FailOwn(kNoMemory);
  if (tie != 0) {
    const int r = FindRow(tie);
    if (r < 0) return FailOwn(kInvalidTie);
    if (rows_[r].path != path) return FailOwn(kNameMismatch);
  }
  for (Row& row : rows_)
    if (row.tie != 0 && row.path == path) FreeRowAndClose(row);
  int32_t error = 0;
  if (host_.Remove(HostCallPath(path), error) != 0) return Fail(error, kEraseFailed);
  return 0;
}

int NativeTieTable::Reopen(Row& row, const std::string& path, int64_t position) {
  int32_t error = 0;
  row.descriptor = host_.OpenExisting(HostCallPath(path), AccessOf(row.mode), error);
  if (row.descriptor < 0) return Fail(error, kRenameFailed);
  if (position >= 0 && host_.Seek(row.descriptor, position, nativeseek::kStart, error) < 0)
    return Fail(error, kRenameFailed);
  return 0;
}

int NativeTieTable::Rename(const uint8_t* oldName, size_t oldLength, const uint8_t* newName,
                           size_t newLength, int32_t tie) {
  std::string newPath;
  if (!host_.NameToPath(newName, newLength, newPath)) return FailOwn(kNoMemory);
  std::string oldPath;
  int32_t error = 0;
  Row* tied = nullptr;
  int64_t position = -1;
  if (tie != 0) {
    const int r = FindRow(tie);
    if (r < 0) return FailOwn(kInvalidTie);
    tied = &rows_[r];
    oldPath = tied->path;
    // The descriptor is closed over the rename and opened again after it.
    if (tied->descriptor >= 0) {
      position = host_.Seek(tied->descriptor, 0, nativeseek::kCurrent, error);
      const int closed = host_.Close(tied->descriptor, error);
      tied->descriptor = -1;
      if (position < 0 || closed != 0) {
        Reopen(*tied, oldPath, position);
        return Fail(error, kRenameFailed);
      }
    }
  } else if (!host_.NameToPath(oldName, oldLength, oldPath)) {
    return FailOwn(kNoMemory);
  }

  bool renamed = false;
  try {
    if (host_.Rename(HostCallPath(oldPath), HostCallPath(newPath), error) != 0) {
      const int32_t renameError = error;
      if (tied) Reopen(*tied, oldPath, position);
      return Fail(renameError, kRenameFailed);
    }
    renamed = true;
    // The file has its new name: every tie of it follows, also when the tie
    // being renamed cannot be opened again (its row keeps descriptor -1, so
    // later operations on it report the host's error).
    const std::string shown = host_.NameShown(newPath, newName, newLength);
    for (Row& row : rows_) {
      if (row.tie != 0 && row.path == oldPath) {
        row.path = newPath;
        row.shown = shown;
      }
    }
    if (tied) return Reopen(*tied, newPath, position);
  } catch (...) {
    // Memory the system refused while the file was closed: it is opened
    // again under the name it has, when that can be done.
    if (tied && tied->descriptor < 0) {
      try {
        Reopen(*tied, renamed ? newPath : oldPath, position);
      } catch (...) {
      }
    }
    throw;
  }
  return 0;
}

// --- size, lock, type --------------------------------------------------------------

int NativeTieTable::FileSize(int32_t tie, int64_t& size) {
  const int r = FindRow(tie);
  if (r < 0) return FailOwn(kInvalidTie);
  const int d = rows_[r].descriptor;
  int32_t error = 0;
  const int64_t position = host_.Seek(d, 0, nativeseek::kCurrent, error);
  if (position < 0) return Fail(error, kSizeFailed);
  const int64_t end = host_.Seek(d, 0, nativeseek::kEnd, error);
  if (end < 0) return Fail(error, kSizeFailed);
  if (host_.Seek(d, position, nativeseek::kStart, error) < 0) return Fail(error, kSizeFailed);
  size = end;
  return 0;
}

int NativeTieTable::Resize(int32_t tie, int64_t length) {
  const int r = FindRow(tie);
  if (r < 0) return FailOwn(kInvalidTie);
  if (ReadOnly(rows_[r].mode)) return FailOwn(kResizeReadOnly);
  int64_t size = 0;
  if (const int code = FileSize(tie, size)) return code;
  int32_t error = 0;
  if (ResizeOpenFile(host_, rows_[r].descriptor, size, length, error) != 0)
    return Fail(error, kWriteFailed);
  return 0;
}

int NativeTieTable::Lock(int32_t tie, const int32_t arguments[4]) {
  const int r = FindRow(tie);
  if (r < 0) return FailOwn(kInvalidTie);
  const int32_t none[4] = {0, 0, 0, 0};
  std::string message;
  int32_t error = 0;
  const int code = host_.Lock(rows_[r].descriptor, arguments != nullptr ? arguments : none,
                              message, error);
  if (code == 0) return 0;
  if (!message.empty()) {
    errorNumber_ = kOwnMessage;
    message_ = message;
  } else {
    Fail(error, kNoLockingMessage);
  }
  return code;
}

int NativeTieTable::GetType(const uint8_t* name, size_t length, int32_t tie, uint8_t type[4],
                            uint8_t creator[4]) {
  std::string path;
  if (const int code = PathOf(name, length, tie, path)) return code;
  int32_t error = 0;
  if (GetTypeCreatorOfPath(host_, HostCallPath(path), type, creator, error) != 0)
    return Fail(error, kOpenFailed);
  return 0;
}

int NativeTieTable::SetType(const uint8_t* name, size_t length, int32_t tie, const uint8_t* type,
                            size_t typeLength, const uint8_t* creator, size_t creatorLength) {
  if ((typeLength != 0 && typeLength != 4) || (creatorLength != 0 && creatorLength != 4))
    return errc::kLength;
  std::string path;
  if (const int code = PathOf(name, length, tie, path)) return code;
  int32_t error = 0;
  if (SetTypeCreatorOfPath(host_, HostCallPath(path), type, typeLength, creator, creatorLength, error) != 0)
    return Fail(error, kOpenFailed);
  return 0;
}

// --- reading and writing -----------------------------------------------------------

int NativeTieTable::PlanRead(int32_t tie, int64_t bytes, uint32_t unitBytes, int64_t position,
                             ReadPlan& plan) {
  const int r = FindRow(tie);
  if (r < 0) return FailOwn(kInvalidTie);
  if (WriteOnly(rows_[r].mode)) return FailOwn(kWriteOnly);
  const int d = rows_[r].descriptor;
  int32_t error = 0;
  int64_t size = 0;
  if (const int code = FileSize(tie, size)) return code;
  const int64_t from = position >= 0 ? position : host_.Seek(d, 0, nativeseek::kCurrent, error);
  if (from < 0) return Fail(error, kReadFailed);
  const int64_t left = std::max<int64_t>(0, size - from);
  if (bytes >= 0) {
    if (left < bytes) return FailOwn(kInsufficientData);
  } else {
    // The rest of the file: with a position given there must be some.
    if (position >= 0 && left == 0) return FailOwn(kInsufficientData);
    if (unitBytes > 1 && left % unitBytes != 0) return FailOwn(kWrongRemainder);
    bytes = left;
  }
  plan = ReadPlan{tie, position, uint64_t(bytes)};
  return 0;
}

int NativeTieTable::ReadPlanned(ReadPlan& plan, uint8_t* buffer, bool hostCharacters) {
  const int r = FindRow(plan.tie);
  if (r < 0) return FailOwn(kInvalidTie);
  const int d = rows_[r].descriptor;
  int32_t error = 0;
  const int64_t noted = host_.Seek(d, 0, nativeseek::kCurrent, error);
  if (noted < 0) return Fail(error, kReadFailed);
  plan.noted = noted;
  if (plan.position >= 0 && host_.Seek(d, plan.position, nativeseek::kStart, error) < 0)
    return Fail(error, kReadFailed);
  uint64_t done = 0;
  while (done < plan.bytes) {
    const int64_t n = host_.Read(d, buffer + done, plan.bytes - done, error);
    if (n <= 0) {
      const int code = n < 0 ? Fail(error, kReadFailed) : FailOwn(kInsufficientData);
      host_.Seek(d, noted, nativeseek::kStart, error);
      return code;
    }
    done += uint64_t(n);
  }
  if (hostCharacters)
    for (uint64_t i = 0; i < plan.bytes; ++i) buffer[i] = host_.HostToInternalChar(buffer[i]);
  return 0;
}

void NativeTieTable::UndoRead(const ReadPlan& plan) {
  const int r = FindRow(plan.tie);
  int32_t error = 0;
  if (r >= 0 && plan.noted >= 0) host_.Seek(rows_[r].descriptor, plan.noted, nativeseek::kStart, error);
}

int NativeTieTable::CheckWritable(int32_t tie) {
  const int r = FindRow(tie);
  if (r < 0) return FailOwn(kInvalidTie);
  if (ReadOnly(rows_[r].mode)) return FailOwn(kReadOnly);
  return 0;
}

int NativeTieTable::BeginWrite(int32_t tie, int64_t position, WriteMark& mark) {
  if (const int code = CheckWritable(tie)) return code;
  const int d = rows_[FindRow(tie)].descriptor;
  int32_t error = 0;
  const int64_t noted = host_.Seek(d, 0, nativeseek::kCurrent, error);
  if (noted < 0) return Fail(error, kWriteFailed);
  const int64_t end = host_.Seek(d, 0, nativeseek::kEnd, error);
  int64_t first = end;
  if (end >= 0 && position != -2)
    first = host_.Seek(d, position == -1 ? noted : position, nativeseek::kStart, error);
  if (end < 0 || first < 0) {
    const int code = Fail(error, kWriteFailed);
    host_.Seek(d, noted, nativeseek::kStart, error);
    return code;
  }
  mark = WriteMark{};
  mark.tie = tie;
  mark.position = noted;
  mark.end = end;
  mark.first = first;
  return 0;
}

void NativeTieTable::UndoWrite(const WriteMark& mark) {
  const int r = FindRow(mark.tie);
  if (r < 0 || mark.end < 0) return;
  const int d = rows_[r].descriptor;
  int32_t ignored = 0;
  // The bytes written past the old end go with the length; the old bytes
  // written over are put back.
  host_.Truncate(d, mark.end, ignored);
  if (!mark.covered.empty() && host_.Seek(d, mark.first, nativeseek::kStart, ignored) == mark.first) {
    for (uint64_t done = 0; done < mark.covered.size();) {
      const int64_t n = host_.Write(d, mark.covered.data() + done, mark.covered.size() - done, ignored);
      if (n <= 0) break;
      done += uint64_t(n);
    }
  }
  host_.Seek(d, mark.position, nativeseek::kStart, ignored);
}

bool NativeTieTable::ReadOldBytes(const Row& row, int64_t position, uint8_t* into, uint64_t count) {
  auto readAll = [&](int d) {
    int32_t error = 0;
    if (host_.Seek(d, position, nativeseek::kStart, error) != position) return false;
    for (uint64_t done = 0; done < count;) {
      const int64_t n = host_.Read(d, into + done, count - done, error);
      if (n <= 0) return false;
      done += uint64_t(n);
    }
    return true;
  };
  if (!WriteOnly(row.mode)) return readAll(row.descriptor);
  int32_t error = 0;
  const int reader = host_.OpenExisting(row.path, nativeaccess::kRead, error);
  if (reader < 0) return false;
  const bool read = readAll(reader);
  host_.Close(reader, error);
  return read;
}

int NativeTieTable::KeepCoveredBytes(Row& row, WriteMark& mark, uint64_t count) {
  if (mark.coveredUnknown) return 0;
  int32_t error = 0;
  const int64_t at = host_.Seek(row.descriptor, 0, nativeseek::kCurrent, error);
  if (at < 0) return Fail(error, kWriteFailed);
  // Pieces follow one another from the first, so what they cover below the
  // old end is one run from `first` on.
  if (at >= mark.end || at != mark.first + int64_t(mark.covered.size())) return 0;
  const uint64_t bytes = std::min(count, uint64_t(mark.end - at));
  const size_t kept = mark.covered.size();
  try {
    mark.covered.resize(kept + bytes);
  } catch (const std::bad_alloc&) {
    mark.covered.resize(kept);
    FailOwn(kNoMemory);
    return errc::kWsFull;
  }
  const bool read = ReadOldBytes(row, at, mark.covered.data() + kept, bytes);
  if (!read) {
    mark.covered.resize(kept);
    mark.coveredUnknown = true;
  }
  if (host_.Seek(row.descriptor, at, nativeseek::kStart, error) != at) return Fail(error, kWriteFailed);
  return 0;
}

int NativeTieTable::WriteAll(Row& row, const uint8_t* buffer, uint64_t count) {
  int32_t error = 0;
  for (uint64_t done = 0; done < count;) {
    const int64_t n = host_.Write(row.descriptor, buffer + done, count - done, error);
    if (n <= 0) return Fail(n < 0 ? error : 0, kWriteFailed);
    done += uint64_t(n);
  }
  return 0;
}

int NativeTieTable::WriteBytes(int32_t tie, int64_t position, const uint8_t* buffer,
                               uint64_t count, WriteMark* mark) {
  if (const int code = CheckWritable(tie)) return code;
  Row& row = rows_[FindRow(tie)];
  int32_t error = 0;
  if (position != -1) {
    const int64_t noted = host_.Seek(row.descriptor, 0, nativeseek::kCurrent, error);
    const bool placed =
        noted >= 0 && (position == -2 ? host_.Seek(row.descriptor, 0, nativeseek::kEnd, error)
                                      : host_.Seek(row.descriptor, position, nativeseek::kStart,
                                                   error)) >= 0;
    if (!placed) {
      const int code = Fail(error, kWriteFailed);
      if (noted >= 0) host_.Seek(row.descriptor, noted, nativeseek::kStart, error);
      return code;
    }
  }
  if (mark)
    if (const int code = KeepCoveredBytes(row, *mark, count)) return code;
  return WriteAll(row, buffer, count);
}

int NativeTieTable::WriteData(int32_t tie, int64_t position, uint8_t* buffer, uint64_t count,
                              bool hostCharacters, WriteMark* mark) {
  if (const int code = CheckWritable(tie)) return code;
  if (hostCharacters)
    for (uint64_t i = 0; i < count; ++i) buffer[i] = host_.InternalToHostChar(buffer[i]);
  return WriteBytes(tie, position, buffer, count, mark);
}

// --- listings and the last failure -----------------------------------------------------

std::vector<int32_t> NativeTieTable::TieNumbers() const {
  std::vector<int32_t> ties;
  for (const Row& row : rows_)
    if (row.tie != 0) ties.push_back(row.tie);
  return ties;
}

std::vector<std::string> NativeTieTable::TiePaths() {
  std::vector<std::string> paths;
  for (const Row& row : rows_)
    if (row.tie != 0) paths.push_back(row.shown);
  return paths;
}

std::string NativeTieTable::ErrorText() {
  if (errorNumber_ == kOwnMessage) return host_.MessageToInternal(message_);
  return host_.ErrorText(errorNumber_);
}

}  // namespace zelk
