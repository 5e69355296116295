// The component tie table: ties, the by-name slot, update locks, holds with
// their back-off, and the text of the last failure.
#include "interpreter/files/component_ties.h"

#include <chrono>
#include <new>

#include "base/charset.h"
#include "base/waits_on_others.h"
#include "host/exchange/host_text.h"
#include "host/files/workspace_paths.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/files/component_format.h"
#include "interpreter/files/tie_numbers.h"

namespace zelk {

namespace {

using compfile::code::kInterrupt;
using compfile::code::kIoError;
using compfile::code::kLocked;
using compfile::code::kNotInSystem;

constexpr uint32_t kLongestName = 1000;

// The extension of a component file named without a folder, in internal
// characters: ".aqf".
constexpr uint8_t kExtension[4] = {ch::kFullStop, ch::kSmallA, ch::kSmallA + 16, ch::kSmallA + 5};

// The APL error of a failed host open.
int OpenFailureCode(int hostResult) {
  if (hostResult == hostfile::kNotFound) return kNotInSystem;
  if (hostResult == hostfile::kBusy) return compfile::code::kHeld;
  if (hostResult == hostfile::kInterrupted) return kInterrupt;
  return kIoError;
}

}  // namespace

ComponentTieTable::ComponentTieTable(HostFileAccess& host, TaskServices* task)
    : host_(host), task_(task) {
  // The hold back-off draws from a generator of the task's own.
  randomState_ = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 uint64_t(reinterpret_cast<uintptr_t>(this));
  if (randomState_ == 0) randomState_ = 0x9E3779B97F4A7C15ull;
}

ComponentTieTable::~ComponentTieTable() {
  ReleaseAllHolds();
  UntieAllComponentFiles();
  if (named_ != kNoFile) CloseNamedFile();
}

// --- names --------------------------------------------------------------------

bool ComponentTieTable::CompleteComponentFileName(const uint8_t* name, uint32_t length,
                                                  std::string& path) {
  if (length > kLongestName) return false;
  std::basic_string<uint8_t> full(name, length);
  bool hasFolder = false;
  for (uint32_t i = 0; i < length; ++i)
    if (name[i] == ch::kSlash || name[i] == ch::kColon) hasFolder = true;
  if (!hasFolder) full.append(kExtension, sizeof kExtension);
  return host_.NameToPath(full.data(), full.size(), path);
}

std::string ComponentTieTable::ComponentFileErrorText() {
  if (!ownMessage_) message_ = host_.ErrorText(lastOsError_);
  while (!message_.empty() && (message_.back() == '\n' || message_.back() == '\r'))
    message_.pop_back();
  return HostTextToInternal(message_);
}

// --- rows -----------------------------------------------------------------------

int ComponentTieTable::FindRow(int32_t tie) const {
  if (tie == 0) return -1;
  for (int i = 0; i < kRows; ++i)
    if (rows_[i].tie == tie) return i;
  return -1;
}

int ComponentTieTable::FreeRow() const {
  for (int i = 0; i < kRows; ++i)
    if (rows_[i].tie == 0) return i;
  return -1;
}

bool ComponentTieTable::IsExclusive(int32_t tie) const {
  const int row = FindRow(tie);
  return row >= 0 && rows_[row].exclusive;
}

bool ComponentTieTable::IsHeld(int32_t tie) const {
  const int row = FindRow(tie);
  return row >= 0 && rows_[row].held;
}

bool ComponentTieTable::HeldThroughAnotherTie(const Row& row) {
  if (!holdsActive_) return false;
  for (const Row& other : rows_)
    if (other.tie != 0 && other.held && &other != &row && host_.SameFile(other.ref, row.ref))
      return true;
  return false;
}

int ComponentTieTable::OwnFailure(const char* message) {
  message_ = message;
  ownMessage_ = true;
  return kIoError;
}

int ComponentTieTable::FillRow(int row, std::string&& path, const uint8_t* name, uint32_t length,
                               int32_t tie, int32_t passnumber, HostFileRef ref, bool exclusive) {
  Row& r = rows_[row];
  // Memory refused to the name is WS FULL of the tie, not a fault of the
  // file: the caller closes what it opened.
  try {
    r.name.assign(reinterpret_cast<const char*>(name), length);
  } catch (const std::bad_alloc&) {
    return compfile::code::kWsFull;
  }
  r.hostPath = std::move(path);
  r.tie = tie;
  r.passnumber = passnumber;
  r.ref = ref;
  r.exclusive = exclusive;
  r.held = false;
  r.knownSize = -1;
  return 0;
}

void ComponentTieTable::FreeRowFields(Row& row) {
  row.hostPath.clear();
  row.name.clear();
  row.tie = 0;
  row.passnumber = 0;
  row.ref = kNoFile;
  row.exclusive = false;
  row.held = false;
  row.knownSize = -1;
}

// --- ties ---------------------------------------------------------------------------

int ComponentTieTable::BeginNewTie(const uint8_t* name, uint32_t length, int32_t tie, int& row,
                                   std::string& path) {
  BeginOperation();
  if (tie == 0 || FindRow(tie) >= 0) return OwnFailure("Duplicate tie number");
  row = FreeRow();
  if (row < 0) return OwnFailure("Too many tied files");
  if (!CompleteComponentFileName(name, length, path)) return OwnFailure("Can't form pathname");
  return 0;
}

int ComponentTieTable::CreateTieComponentFile(const uint8_t* name, uint32_t length, int32_t tie) {
  int row = -1;
  std::string path;
  if (const int refused = BeginNewTie(name, length, tie, row, path)) return refused;
  const std::string hostPath = HostCallPath(path);
  int result = host_.CreateFile(hostPath, lastOsError_);
  if (result != hostfile::kDone) return result;
  HostFileRef ref = kNoFile;
  result = host_.OpenFileReadWrite(hostPath, true, ref, lastOsError_);
  bool refused = false;
  if (result == hostfile::kDone) {
    result = FillRow(row, std::move(path), name, length, tie, 0, ref, true);
    refused = result == compfile::code::kWsFull;
  }
  if (result != 0) {
    // Nothing of a failed create stays behind: close and delete what it made.
    int32_t ignored = 0;
    if (ref != kNoFile) host_.CloseFile(ref, ignored);
    host_.DeleteFile(hostPath, ignored);
  }
  // Memory refused: WS FULL of the call that creates.
  if (refused) throw std::bad_alloc();
  return result;
}

int ComponentTieTable::TieComponentFile(const uint8_t* name, uint32_t length, int32_t tie,
                                        bool shared, int32_t passnumber) {
  int row = -1;
  std::string path;
  if (const int refused = BeginNewTie(name, length, tie, row, path)) return refused;
  // A file this task keeps out itself (tied exclusively, or tied at all
  // when this tie would be exclusive) cannot come free while the open
  // waits for it: refused at once instead of after the open's retries.
  for (const Row& r : rows_)
    if (r.tie != 0 && r.hostPath == path && (r.exclusive || !shared)) return compfile::code::kHeld;
  HostFileRef ref = kNoFile;
  const int result = host_.OpenFileReadWrite(HostCallPath(path), !shared, ref, lastOsError_);
  if (result != hostfile::kDone) return OpenFailureCode(result);
  const int filled = FillRow(row, std::move(path), name, length, tie, passnumber, ref, !shared);
  if (filled != 0) {
    int32_t ignored = 0;
    host_.CloseFile(ref, ignored);
  }
  return filled;
}

int ComponentTieTable::UntieComponentFile(int32_t tie) {
  BeginOperation();
  const int row = FindRow(tie);
  if (row < 0) return 0;
  Row& r = rows_[row];
  if (r.held) {
    int32_t ignored = 0;  // closing the file gives the lock back in any case
    host_.UnlockFile(r.ref, ignored);
    r.held = false;
  }
  if (host_.CloseFile(r.ref, lastOsError_) != hostfile::kDone) return kIoError;
  FreeRowFields(r);
  return 0;
}

void ComponentTieTable::UntieAllComponentFiles() {
  for (Row& r : rows_) {
    if (r.tie == 0) continue;
    int32_t ignored = 0;
    if (r.held) host_.UnlockFile(r.ref, ignored);
    host_.CloseFile(r.ref, ignored);
    FreeRowFields(r);
  }
}

int ComponentTieTable::ListComponentFolder(int64_t library, const uint8_t* folder, uint32_t length,
                                           std::vector<std::string>& names) {
  BeginOperation();
  std::string path;
  if (!host_.FolderPath(library, folder, length, path)) return OwnFailure("Can't form pathname");
  names.clear();
  for (const std::string& name : host_.ListComponentFolder(path))
    names.push_back(HostTextToInternal(name));
  return 0;
}

int32_t ComponentTieTable::NextFreeTieNumber() const { return NextFreeTieNumberOf(rows_); }

int ComponentTieTable::ListTiedFileNames(uint32_t& rows, uint32_t& columns, uint8_t* buffer,
                                         uint64_t room) {
  rows = 0;
  columns = 0;
  for (const Row& r : rows_) {
    if (r.tie == 0) continue;
    ++rows;
    if (r.name.size() > columns) columns = uint32_t(r.name.size());
  }
  if (uint64_t(rows) * columns > room) return compfile::code::kWsFull;
  uint8_t* at = buffer;
  for (const Row& r : rows_) {
    if (r.tie == 0) continue;
    for (uint32_t c = 0; c < columns; ++c) at[c] = c < r.name.size() ? uint8_t(r.name[c]) : ch::kBlank;
    at += columns;
  }
  return 0;
}

int ComponentTieTable::ListTieNumbers(uint32_t& count, int32_t* buffer, uint64_t room) {
  count = 0;
  for (const Row& r : rows_)
    if (r.tie != 0) ++count;
  if (uint64_t(count) * 4 >= room) return compfile::code::kWsFull;
  int32_t* at = buffer;
  for (const Row& r : rows_)
    if (r.tie != 0) *at++ = r.tie;
  return 0;
}

int ComponentTieTable::EraseComponentFile(const uint8_t* name, uint32_t length, int32_t tie) {
  BeginOperation();
  std::string path;
  if (!CompleteComponentFileName(name, length, path)) return OwnFailure("Out of system memory");
  if (tie != 0) {
    const int row = FindRow(tie);
    if (row < 0) return OwnFailure("File tie number not found");
    if (rows_[row].hostPath != path) return OwnFailure("File name does not match tie number");
  }
  for (Row& r : rows_) {
    if (r.tie == 0 || r.hostPath != path) continue;
    int32_t ignored = 0;
    if (r.held) host_.UnlockFile(r.ref, ignored);
    host_.CloseFile(r.ref, ignored);
    FreeRowFields(r);
  }
  return host_.DeleteFile(HostCallPath(path), lastOsError_) == hostfile::kDone ? 0 : kIoError;
}

int ComponentTieTable::RenameComponentFile(const uint8_t* oldName, uint32_t oldLength,
                                           const uint8_t* newName, uint32_t newLength,
                                           int32_t tie) {
  BeginOperation();
  std::string newPath;
  if (!CompleteComponentFileName(newName, newLength, newPath))
    return OwnFailure("Out of system memory");
  std::string oldPath;
  int row = -1;
  if (tie != 0) {
    row = FindRow(tie);
    if (row < 0) return OwnFailure("File tie number not found");
    oldPath = rows_[row].hostPath;
    Row& r = rows_[row];
    r.held = false;  // closing gives the lock back
    if (host_.CloseFile(r.ref, lastOsError_) != hostfile::kDone) return kIoError;
    // Closed: its number may be another file's from now on.
    r.ref = kNoFile;
  } else if (!CompleteComponentFileName(oldName, oldLength, oldPath)) {
    return OwnFailure("Out of system memory");
  }
  bool renamed = false;
  try {
    renamed = host_.RenameFile(HostCallPath(oldPath), HostCallPath(newPath), lastOsError_) == hostfile::kDone;
    if (row >= 0) {
      // The tie goes on under whichever name the file now has.
      Row& r = rows_[row];
      int32_t ignored = 0;
      const std::string& reopen = renamed ? newPath : oldPath;
      r.knownSize = -1;
      if (host_.OpenFileReadWrite(HostCallPath(reopen), r.exclusive, r.ref,
                                  renamed ? lastOsError_ : ignored) != hostfile::kDone) {
        FreeRowFields(r);
        return kIoError;
      }
    }
  } catch (...) {
    // Memory the system refused while the file was closed: the tie whose
    // file could not be opened again is gone, never left on a closed one.
    if (row >= 0 && rows_[row].ref == kNoFile) FreeRowFields(rows_[row]);
    throw;
  }
  if (!renamed) return kIoError;
  for (Row& r : rows_) {
    if (r.tie == 0 || r.hostPath != oldPath) continue;
    r.hostPath = newPath;
    r.name.assign(reinterpret_cast<const char*>(newName), newLength);
  }
  return 0;
}

// --- engine I/O ---------------------------------------------------------------------

int ComponentTieTable::LockTiedFile(int32_t tie, int32_t passnumber) {
  const int row = FindRow(tie);
  if (row < 0) return tiecode::kNotTied;
  Row& r = rows_[row];
  if (r.passnumber != passnumber) return tiecode::kWrongPassnumber;
  if (r.exclusive || r.held || HeldThroughAnotherTie(r)) return tiecode::kDone;
  return host_.LockFile(r.ref, kUpdateLockRetries, lastOsError_);
}

int ComponentTieTable::UnlockTiedFile(int32_t tie) {
  const int row = FindRow(tie);
  if (row < 0) return tiecode::kNotTied;
  const Row& r = rows_[row];
  if (r.exclusive || r.held || HeldThroughAnotherTie(r)) return tiecode::kDone;
  // The unlock ends every operation, a failed one too: it keeps the
  // failure's error number unless it fails itself.
  int32_t error = 0;
  const int result = host_.UnlockFile(r.ref, error);
  if (result != hostfile::kDone) lastOsError_ = error;
  return result;
}

int ComponentTieTable::ReadTiedFile(int32_t tie, uint64_t count, uint64_t position, void* buffer) {
  const int row = FindRow(tie);
  if (row < 0) return tiecode::kNotTied;
  return host_.ReadAt(rows_[row].ref, position, buffer, count, lastOsError_) == hostfile::kDone
             ? tiecode::kDone
             : tiecode::kError;
}

int ComponentTieTable::WriteTiedFile(int32_t tie, uint64_t count, uint64_t position,
                                     const void* buffer) {
  const int row = FindRow(tie);
  if (row < 0) return tiecode::kNotTied;
  Row& r = rows_[row];
  if (host_.WriteAt(r.ref, position, buffer, count, lastOsError_) != hostfile::kDone) {
    r.knownSize = -1;  // a failed write may still have lengthened the file
    return tiecode::kError;
  }
  if (r.knownSize >= 0 && int64_t(position + count) > r.knownSize) r.knownSize = int64_t(position + count);
  return tiecode::kDone;
}

int ComponentTieTable::TruncateTiedFile(int32_t tie, uint64_t length) {
  const int row = FindRow(tie);
  if (row < 0) return tiecode::kNotTied;
  Row& r = rows_[row];
  if (host_.Truncate(r.ref, length, lastOsError_) != hostfile::kDone) {
    r.knownSize = -1;
    return tiecode::kError;
  }
  if (r.knownSize >= 0) r.knownSize = int64_t(length);
  return tiecode::kDone;
}

int64_t ComponentTieTable::TiedFileSize(int32_t tie) {
  const int row = FindRow(tie);
  if (row < 0) return 0;
  Row& r = rows_[row];
  // Nothing but this row writes a file it holds open exclusively, so its
  // length is asked of the host once and then followed.
  if (r.exclusive && r.knownSize >= 0) return r.knownSize;
  const int64_t size = host_.FileSize(r.ref, lastOsError_);
  if (size < 0) return 0;
  if (r.exclusive) r.knownSize = size;
  return size;
}

int ComponentTieTable::CreateNamedFile(const std::string& path) {
  return host_.CreateFile(HostCallPath(path), lastOsError_) == hostfile::kDone ? tiecode::kDone
                                                                               : tiecode::kError;
}

int ComponentTieTable::OpenNamedFileRead(const std::string& path) {
  return host_.OpenFileRead(HostCallPath(path), named_, lastOsError_);
}

int ComponentTieTable::OpenNamedFileReadWrite(const std::string& path) {
  return host_.OpenFileReadWrite(HostCallPath(path), true, named_, lastOsError_);
}

int ComponentTieTable::ReadNamedFile(uint64_t count, uint64_t position, void* buffer) {
  if (named_ == kNoFile) return tiecode::kNotTied;
  return host_.ReadAt(named_, position, buffer, count, lastOsError_) == hostfile::kDone
             ? tiecode::kDone
             : tiecode::kError;
}

int ComponentTieTable::WriteNamedFile(uint64_t count, uint64_t position, const void* buffer) {
  if (named_ == kNoFile) return tiecode::kNotTied;
  return host_.WriteAt(named_, position, buffer, count, lastOsError_) == hostfile::kDone
             ? tiecode::kDone
             : tiecode::kError;
}

int ComponentTieTable::TruncateNamedFile(uint64_t length) {
  if (named_ == kNoFile) return tiecode::kNotTied;
  return host_.Truncate(named_, length, lastOsError_) == hostfile::kDone ? tiecode::kDone
                                                                         : tiecode::kError;
}

int ComponentTieTable::CloseNamedFile() {
  if (named_ == kNoFile) return tiecode::kDone;
  return host_.CloseFile(named_, lastOsError_) == hostfile::kDone ? tiecode::kDone
                                                                   : tiecode::kError;
}

int64_t ComponentTieTable::NamedFileSize() {
  if (named_ == kNoFile) return 0;
  const int64_t size = host_.FileSize(named_, lastOsError_);
  return size < 0 ? 0 : size;
}

int ComponentTieTable::DeleteNamedFile(const std::string& path) {
  int32_t ignored = 0;
  return host_.DeleteFile(HostCallPath(path), ignored) == hostfile::kDone ? tiecode::kDone
                                                                         : tiecode::kError;
}

// --- holds ------------------------------------------------------------------------------

void ComponentTieTable::ReleaseAllHolds() {
  if (!holdsActive_) return;
  for (Row& r : rows_) {
    if (r.tie == 0 || !r.held) continue;
    int32_t ignored = 0;  // a hold ends with the line whatever the system says
    host_.UnlockFile(r.ref, ignored);
    r.held = false;
  }
  holdsActive_ = false;
}

uint32_t ComponentTieTable::NextRandom() {
  // xorshift64*: the task's own sequence, no process-wide state.
  randomState_ ^= randomState_ >> 12;
  randomState_ ^= randomState_ << 25;
  randomState_ ^= randomState_ >> 27;
  return uint32_t((randomState_ * 0x2545F4914F6CDD1Dull) >> 32);
}

uint32_t ComponentTieTable::HoldBackOff(int counter) {
  // Five waits of 1 ms, then five each of up to 16, 128 and 1024 ms.
  static constexpr uint32_t kMasks[4] = {0, 15, 127, 1023};
  return 1 + (NextRandom() & kMasks[counter / 5]);
}

int ComponentTieTable::HoldTies(const int32_t* ties, const int32_t* passnumbers, int count) {
  BeginOperation();
  ReleaseAllHolds();
  if (count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    const int row = FindRow(ties[i]);
    if (row < 0) return kNotInSystem;
    const int32_t expected = passnumbers ? passnumbers[i] : 0;
    if (rows_[row].passnumber != expected) return kLocked;
  }
  int counter = 0;
  for (;;) {
    bool busy = false;
    for (int i = 0; i < count && !busy; ++i) {
      Row& r = rows_[FindRow(ties[i])];
      if (r.exclusive || r.held || HeldThroughAnotherTie(r)) continue;
      const int result = host_.HoldFile(r.ref, lastOsError_);
      if (result == hostfile::kDone) {
        r.held = true;
        holdsActive_ = true;
      } else if (result == hostfile::kBusy) {
        busy = true;
      } else {
        ReleaseAllHolds();
        return kIoError;
      }
    }
    if (!busy) return 0;
    // Never wait while holding part of the set.
    ReleaseAllHolds();
    // Another process holds what is asked for: the wait answers the
    // task's attention and its ending in every slice.
    if (!PauseForOthers(task_, HoldBackOff(counter))) return kInterrupt;
    counter = (counter + 1) % 20;
  }
}

}  // namespace zelk
