// The native tie table of one task: which host files the task has tied to
// which tie numbers, their descriptors and access modes, and the last
// failure (an error number or a message of the table's own) that ⎕NERROR
// shows.  Every native-file operation on the host goes through it.
//
// Operations answer 0 or an APL error code (68 FILE I/O ERROR, 4 WS FULL,
// 12 DOMAIN ERROR, 20 LENGTH ERROR, 24 NONCE ERROR) and never raise.  Every
// failure records its error number or its own message first, so that the
// text printed before FILE I/O ERROR and ⎕NERROR afterwards describe it;
// success leaves the last failure as it was.
//
// Access modes are those given to ⎕NTIE (0 to 6); mode AND 3 says how the
// file is open (0 read only, 1 write only, 2 and 3 read and write), and every
// check of reading, writing and resizing looks at mode AND 3.  Positions and
// sizes are 64-bit.  A row keeps its path as formed and rows are compared by
// it; the file calls are made without a leading ↑ or ↓.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/native_host.h"

namespace zelk {

class NativeTieTable {
 public:
  static constexpr int kRows = 50;
  static constexpr uint32_t kDefaultPermissions = 0666;
  // The error number that says the message text holds the table's own.
  static constexpr int32_t kOwnMessage = kOwnMessageNumber;

  explicit NativeTieTable(NativeHost& host);
  ~NativeTieTable();
  NativeTieTable(const NativeTieTable&) = delete;
  NativeTieTable& operator=(const NativeTieTable&) = delete;

  NativeHost& host() { return host_; }

  // --- ties --------------------------------------------------------------------
  // Ties an existing file; a nonzero flag is DOMAIN ERROR.
  int TieFile(const uint8_t* name, size_t length, int32_t tie, int32_t mode, int32_t flag);
  // Creates the file, or empties an existing one, and ties it read/write
  // (mode 2), with the permission bits given for a new file.
  int CreateTie(const uint8_t* name, size_t length, int32_t tie, uint32_t permissions);
  // A tie number not in use: one more than the largest in use, 1 when there
  // is none; never 0, never past the largest integer.
  int32_t NextFreeTieNumber() const;
  // Unties; an unknown tie is recorded as such but answers 0.
  int Untie(int32_t tie);
  void UntieAll();
  // Removes a file by name, closing every tie of it first; with a tie (not
  // 0) the tie must be of that file.
  int Erase(const uint8_t* name, size_t length, int32_t tie);
  // Renames a file, by tie (the old name unused) or by old name (tie 0).
  // Every tie of the file follows it.
  int Rename(const uint8_t* oldName, size_t oldLength, const uint8_t* newName, size_t newLength,
             int32_t tie);

  // --- size, lock, type ------------------------------------------------------------
  // The file's length; the file position is kept.
  int FileSize(int32_t tie, int64_t& size);
  // Grows the file with zero bytes at its end, or shortens it; the position
  // is kept, or moved back to the new end when it lay beyond it.
  int Resize(int32_t tie, int64_t length);
  // The host's answer to a lock of the tied file (the four numbers after
  // the tie number; missing ones 0).
  int Lock(int32_t tie, const int32_t arguments[4] = nullptr);
  // Type and creator in internal characters, four each; by tie (not 0) or
  // by name.
  int GetType(const uint8_t* name, size_t length, int32_t tie, uint8_t type[4],
              uint8_t creator[4]);
  // Each of type and creator is 4 internal characters or empty (kept); any
  // other length is LENGTH ERROR.
  int SetType(const uint8_t* name, size_t length, int32_t tie, const uint8_t* type,
              size_t typeLength, const uint8_t* creator, size_t creatorLength);

  // --- reading and writing ---------------------------------------------------------
  // A read worked out before its bytes are moved, so that the caller can
  // make room for them without the file having changed.
  struct ReadPlan {
    int32_t tie = 0;
    int64_t position = -1;  // -1: the current position
    uint64_t bytes = 0;     // bytes to read
    int64_t noted = -1;     // where the file stood before the read
  };
  // `bytes` wanted (-1: the rest of the file, whose length must be a whole
  // number of `unitBytes`), from `position` (-1: the current one).
  int PlanRead(int32_t tie, int64_t bytes, uint32_t unitBytes, int64_t position, ReadPlan& plan);
  // Reads the planned bytes into `buffer`; host characters are brought to
  // internal ones.  On failure the position is back where it was.
  int ReadPlanned(ReadPlan& plan, uint8_t* buffer, bool hostCharacters);
  // Puts the file back where it stood before a read whose bytes the caller
  // refused.
  void UndoRead(const ReadPlan& plan);
  // A write, perhaps in pieces: where the file stood and ended before it,
  // where the write began, and the old bytes its pieces have written over,
  // so that a write that fails part way (a full disc, the file-size limit)
  // is taken back whole: the file has its old length, bytes and position
  // again.
  struct WriteMark {
    int32_t tie = 0;
    int64_t position = -1;  // the file position before the write
    int64_t end = -1;       // the file's length before it
    int64_t first = -1;     // where its first piece began
    std::vector<uint8_t> covered;  // the old bytes from `first` on that the pieces replaced
    // The old bytes could not be read (a file the user may not read, tied
    // for writing only): a failure only cuts the file back to its length.
    bool coveredUnknown = false;
  };
  // Notes the file's position and end and moves to where the write begins
  // (`position`: -1 the current position, -2 the end of the file, else that
  // byte); its pieces are then written at the current position (-1), with
  // the mark.
  int BeginWrite(int32_t tie, int64_t position, WriteMark& mark);
  // Takes back what the pieces of a failed write did.  The failure recorded
  // stays the write's.
  void UndoWrite(const WriteMark& mark);
  // Writes `count` bytes at `position`: -1 the current position, -2 the end
  // of the file, else that byte.  Host characters: the buffer's internal
  // characters are translated in place first.  The position afterwards
  // stands after the bytes written.  With a mark, the old bytes the piece
  // writes over are kept in it first (4 WS FULL, nothing written, when
  // there is no memory for them).
  int WriteData(int32_t tie, int64_t position, uint8_t* buffer, uint64_t count,
                bool hostCharacters, WriteMark* mark = nullptr);
  // The same for bytes that are written as they are.
  int WriteBytes(int32_t tie, int64_t position, const uint8_t* buffer, uint64_t count,
                 WriteMark* mark = nullptr);
  // Whether a write on the tie would be refused before any byte moved (not
  // tied, or open for reading only); the failure is recorded as WriteData
  // records it.
  int CheckWritable(int32_t tie);

  // --- listings and the last failure -------------------------------------------------
  std::vector<int32_t> TieNumbers() const;
  // The host path of each tie in internal characters, in table order.
  std::vector<std::string> TiePaths();
  // The last failure's text in internal characters.
  std::string ErrorText();
  int32_t errorNumber() const { return errorNumber_; }
  // The host-call channel reads the error number and then clears it.
  void ClearErrorNumber() { errorNumber_ = 0; }

 private:
  struct Row {
    std::string path;    // as formed; empty in a free row
    std::string shown;   // as ⎕NNAMES shows it (NativeHost::NameShown)
    int32_t tie = 0;     // 0 marks a free row
    int descriptor = -1;
    int32_t mode = 0;    // as given to ⎕NTIE; 2 for ⎕NCREATE
  };

  int FindRow(int32_t tie) const;
  int FreeRow() const;
  // Records a failure: the error number when there is one, else the message.
  int Fail(int32_t error, const char* message);
  int FailOwn(const char* message) { return Fail(0, message); }
  // Checks shared by a tie and a create; the row to fill goes to `row`.
  int CheckNewTie(int32_t tie, int& row);
  void FreeRowAndClose(Row& row);
  // The path of a tie's file or of a name: 0 or 68.
  int PathOf(const uint8_t* name, size_t length, int32_t tie, std::string& path);
  int WriteAll(Row& row, const uint8_t* buffer, uint64_t count);
  // Keeps in the mark the old bytes that `count` bytes written at the
  // current position would replace; the position is left where it was.
  int KeepCoveredBytes(Row& row, WriteMark& mark, uint64_t count);
  // Reads `count` bytes at `position` of the row's file into `into`: through
  // its own descriptor, else (a tie for writing only) through one opened
  // for reading.  False when neither can.
  bool ReadOldBytes(const Row& row, int64_t position, uint8_t* into, uint64_t count);
  int Reopen(Row& row, const std::string& path, int64_t position);

  NativeHost& host_;
  Row rows_[kRows];
  int32_t errorNumber_ = 0;
  std::string message_;  // host text of an own message
};

}  // namespace zelk
