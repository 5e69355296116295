// The component tie table of one task: which files the task has tied, under
// which tie numbers and passnumbers, how each is open and which it holds; the
// one by-name file slot through which the engine reaches files by path; and
// the text of the last failure.  The component-file engine reaches the host's
// files only through this table.
//
// Exclusion: an exclusive tie opens its file exclusively; a shared tie takes
// the whole-file update lock for the length of each engine call, or for as
// long as the task holds it.  Holds are taken all or nothing: a task that
// meets a locked file gives back every hold before it waits.
//
// Operations answer the small host codes (0 done, 1 not tied or not found,
// 3 error, 4 busy, 6 passnumber mismatch) or APL error codes, as each says;
// none raises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/host_file_access.h"

namespace zelk {

class TaskServices;

// The small codes of the engine-level tie operations.
namespace tiecode {
constexpr int kDone = 0;
constexpr int kNotTied = 1;
constexpr int kError = 3;
constexpr int kBusy = 4;
constexpr int kInterrupted = 5;  // a wait for another holder stopped (hostfile::kInterrupted)
constexpr int kWrongPassnumber = 6;
}  // namespace tiecode

class ComponentTieTable {
 public:
  static constexpr int kRows = 50;
  // Attempts of the update lock after the first, 100 ms apart.
  static constexpr int kUpdateLockRetries = 50;

  // `task` (may be null) serves the back-off waits and attentions of holds.
  ComponentTieTable(HostFileAccess& host, TaskServices* task);
  ~ComponentTieTable();
  ComponentTieTable(const ComponentTieTable&) = delete;
  ComponentTieTable& operator=(const ComponentTieTable&) = delete;

  HostFileAccess& host() { return host_; }

  // --- names ----------------------------------------------------------------
  // The host path of a file name (internal characters): ".aqf" is added to a
  // name with neither "/" nor ":"; false for a name of more than 1000
  // characters or one the host cannot make a path.
  bool CompleteComponentFileName(const uint8_t* name, uint32_t length, std::string& path);
  // The text of the last failure in internal characters.
  std::string ComponentFileErrorText();

  // --- ties (0, or an APL error code unless said otherwise) -------------------
  // Creates the file (it must not exist) and ties it exclusively with
  // passnumber 0.  A failure deletes the file it created.
  int CreateTieComponentFile(const uint8_t* name, uint32_t length, int32_t tie);
  // 0, 40 no such file, 52 busy, 68.
  int TieComponentFile(const uint8_t* name, uint32_t length, int32_t tie, bool shared,
                       int32_t passnumber);
  // 0 (also when the tie is unknown), or 68 when the close fails.
  int UntieComponentFile(int32_t tie);
  int32_t NextFreeTieNumber() const;
  bool IsTied(int32_t tie) const { return FindRow(tie) >= 0; }
  bool IsExclusive(int32_t tie) const;
  // Names blank-padded to `columns` per row, in table order; 4 when they do
  // not fit `room`.
  int ListTiedFileNames(uint32_t& rows, uint32_t& columns, uint8_t* buffer, uint64_t room);
  // Tie numbers in table order; 4 unless 4 x count is below `room`.
  int ListTieNumbers(uint32_t& count, int32_t* buffer, uint64_t room);
  // Erases a file by name; with a tie, the tie must name that file.  Every
  // tie of this task on the file is untied first.
  int EraseComponentFile(const uint8_t* name, uint32_t length, int32_t tie);
  // Renames a file within its folder, by tie (old name null) or by old name.
  int RenameComponentFile(const uint8_t* oldName, uint32_t oldLength, const uint8_t* newName,
                          uint32_t newLength, int32_t tie);
  void UntieAllComponentFiles();
  // The component files of a library's folder (library 0 or more) or of a
  // folder named as text (library negative), names in internal characters:
  // 0, or 68 when the folder cannot be made a path.
  int ListComponentFolder(int64_t library, const uint8_t* folder, uint32_t length,
                          std::vector<std::string>& names);

  // --- engine I/O on a tied file (small codes) ---------------------------------
  int LockTiedFile(int32_t tie, int32_t passnumber);
  int UnlockTiedFile(int32_t tie);
  int ReadTiedFile(int32_t tie, uint64_t count, uint64_t position, void* buffer);
  int WriteTiedFile(int32_t tie, uint64_t count, uint64_t position, const void* buffer);
  // Cuts the file back to `length` bytes.
  int TruncateTiedFile(int32_t tie, uint64_t length);
  // The file's length; 0 when not tied or unknown.
  int64_t TiedFileSize(int32_t tie);

  // --- engine I/O through the by-name slot (small codes) -----------------------
  int CreateNamedFile(const std::string& path);
  int OpenNamedFileRead(const std::string& path);
  int OpenNamedFileReadWrite(const std::string& path);  // exclusive
  int ReadNamedFile(uint64_t count, uint64_t position, void* buffer);
  int WriteNamedFile(uint64_t count, uint64_t position, const void* buffer);
  int TruncateNamedFile(uint64_t length);
  int CloseNamedFile();
  int64_t NamedFileSize();
  // Removes a file by path (a container file whose creation failed).
  int DeleteNamedFile(const std::string& path);

  // --- holds --------------------------------------------------------------------
  // Holds the listed ties, all or none: 0, 40 a tie not tied, 84 a passnumber
  // that differs, 68, 120 an attention while waiting.  Every earlier hold is
  // given back first; an empty list only does that.
  int HoldTies(const int32_t* ties, const int32_t* passnumbers, int count);
  void ReleaseAllHolds();
  bool IsHeld(int32_t tie) const;

  int32_t lastOsError() const { return lastOsError_; }

  // The record of the last failure, kept across the clean-up that follows
  // it (untying or erasing what a failed call made), so that its text is
  // the failure's own.
  struct LastFailure {
    int32_t osError;
    bool ownMessage;
    std::string message;
  };
  LastFailure SaveLastFailure() const { return {lastOsError_, ownMessage_, message_}; }
  void RestoreLastFailure(LastFailure failure) {
    lastOsError_ = failure.osError;
    ownMessage_ = failure.ownMessage;
    message_ = std::move(failure.message);
  }

 private:
  struct Row {
    std::string hostPath;  // as formed; empty in a free row
    std::string name;      // as the program gave it (internal characters)
    int32_t tie = 0;       // 0 marks a free row
    int32_t passnumber = 0;
    HostFileRef ref = kNoFile;
    bool exclusive = false;
    bool held = false;
    int64_t knownSize = -1;  // an exclusive tie's file length, -1 until asked
  };

  int FindRow(int32_t tie) const;
  // Whether another tie of this task holds the row's file.  The hold's lock
  // then covers this tie too: taking the lock again through this tie would
  // wait on the task itself (a hold of both ties never ended, an update
  // through this one timed out as busy).
  bool HeldThroughAnotherTie(const Row& row);
  int FreeRow() const;
  void BeginOperation() { ownMessage_ = false; }
  // Stores a message of the table's own; answers 68.
  int OwnFailure(const char* message);
  // The checks of a tie and a create, in order, and the path: 0, or 68 with
  // the message stored.
  int BeginNewTie(const uint8_t* name, uint32_t length, int32_t tie, int& row, std::string& path);
  int FillRow(int row, std::string&& path, const uint8_t* name, uint32_t length, int32_t tie,
              int32_t passnumber, HostFileRef ref, bool exclusive);
  void FreeRowFields(Row& row);
  // Pauses between hold attempts: the wait counter's cycle of back-offs.
  uint32_t HoldBackOff(int counter);
  uint32_t NextRandom();

  HostFileAccess& host_;
  TaskServices* task_;
  Row rows_[kRows];
  HostFileRef named_ = kNoFile;
  int32_t lastOsError_ = 0;
  bool ownMessage_ = false;
  bool holdsActive_ = false;
  std::string message_;  // host characters
  uint64_t randomState_;
};

}  // namespace zelk
