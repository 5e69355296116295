// The component-file engine: one call at a time per task, each with one
// exception boundary.  An entry point fills in an EngineCall and runs its
// body through Run; the body locates the file, computes the caller's access
// and runs one operation, which reads blocks into the engine's buffers,
// changes them and writes them back.  Any failure ends in Fail, which ends
// the call (EndFileOperation: the update lock, or the file opened by name, is
// given back) and unwinds to Run with an APL error code.
//
// Every count and block number read from a file is checked against the block
// and the file that hold it before it is used: a file that does not bear the
// check is DATA DAMAGED, and nothing outside a buffer is touched.
//
// Writes are ordered so that a failure or a killed process after any single
// block write leaves a file in which no block belongs to two owners: new data
// first, then the free queue that marks it used, then the index entry, then
// the count that makes it visible; a run given up returns to the queue only
// once nothing names it.  Blocks may leak; they are never shared.  Index walks
// duplicate an entry rather than lose one (insertions walk from the top,
// deletions from the bottom), and no run is freed while a neighbouring entry
// still names it.  Byte counters rise before what they count appears and fall
// after it is gone, so they never fall short of what the file holds.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "interpreter/files/component_format.h"
#include "interpreter/files/component_ties.h"

namespace zelk {

// The mode word of a call that reaches its file by tie number; any other
// value is the library number of a container file opened by path.
constexpr int32_t kTiedMode = 1000;

// The parameters of one engine call.
struct EngineCall {
  uint32_t taskUser = 0;      // the calling task's user number
  int32_t mode = kTiedMode;
  int32_t tie = 0;            // tied files
  std::string path;           // container files: the host path
  bool openForUpdate = false;  // container files: open for reading and writing
  bool mayCreate = false;      // container files: create it when missing
  uint32_t fileNumber = compfile::kTiedFileNumber;
  uint32_t fileUser = 0;      // whose file table (tied files always use 1000's)
  int32_t passnumber = 0;
};

// How a component's stored array lies, as ReadComponent reports it.
struct ComponentRead {
  uint32_t dataBlocks = 0;     // blocks copied into the result area
  uint32_t objectLength = 0;   // the stored object's length word
  bool foreignOrder = false;   // stored in the other byte order: convert it
};

// The unwinding of a failed call; carries the APL error code.
struct FileEngineFailure {
  int code;
};

class FileEngine {
 public:
  explicit FileEngine(ComponentTieTable& ties);

  ComponentTieTable& ties() { return ties_; }

  // The clock of the file stamps: returns the packed date and stores the
  // packed time of day.
  using Clock = std::function<uint32_t(uint32_t& time)>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // Runs one engine call: 0 when the body completes, else the APL error code
  // it failed with.  The call ends (EndFileOperation) on every path.
  template <typename Body>
  int Run(const EngineCall& call, Body&& body) {
    using Callable = std::remove_reference_t<Body>;
    return RunBody(call, const_cast<void*>(static_cast<const void*>(&body)),
                   [](void* b) { (*static_cast<Callable*>(b))(); });
  }

  // Ends the call with an APL error code: gives back what the call holds and
  // unwinds to Run.
  [[noreturn]] void Fail(int code);

  // --- locating and creating -------------------------------------------------
  // Reaches the host file and reads the master directory, the free queue
  // (when asked), the user table and the user's first file-table block, then
  // looks for the call's file.  True when found.
  bool LocateFileEntry(bool withFreeQueue);
  // The same up to the user's first file-table block, without the search.
  void LocateUserFileTable(bool withFreeQueue);
  // Writes blocks 0 to 4 of a new component file.
  void WriteNewFileBlocks();
  // Enters the call's file in the task user's file table with a directory
  // run of the given length.  Needs the free queue.
  void CreateFileEntry(uint32_t directoryBlocks);

  // --- access --------------------------------------------------------------------
  // Reads the file's first directory block and computes the caller's
  // permission bits.
  void ComputeFileAccess();
  uint32_t permission() const { return permission_; }
  bool Permits(uint32_t bits) const { return (permission_ & bits) == bits; }
  void GrantEveryBit() { permission_ = compfile::perm::kAll; }
  // 84 FILE LOCKED unless the call's passnumber is the file's.
  void CheckFilePassnumber();
  // Stores an access matrix given as an integer matrix object (tag word,
  // length word, type word, rows, columns, rows of 2 or 3 integers).
  void StoreAccessMatrix(const uint8_t* matrix, uint32_t available);
  // Writes the access matrix in object form into the area; answers the block
  // of the stored matrix, or 0 when built from the directory.
  uint32_t ReadAccessMatrix(uint8_t* area, uint64_t room);

  // --- directory words ---------------------------------------------------------------
  uint32_t DirectoryWord(int word) const { return directory_[word]; }
  uint32_t ComponentCount() const { return directory_[compfile::rdir::kCount]; }
  // The internal number of a number the program gives (the component-number
  // base applied); 44 when it names a dropped component.
  int32_t InternalComponentNumber(int32_t given);

  // --- operations ------------------------------------------------------------------------
  // Appends (0, or one past the last), replaces (1 to the count) or inserts
  // (-k: before k) the object; answers the internal number written.
  int32_t WriteComponent(int32_t component, const uint8_t* object, uint32_t length);
  // Copies component k's data blocks into the area (0: the last).
  ComponentRead ReadComponent(int32_t component, uint8_t* area, uint64_t room);
  // Nine words of the component's header (result word 6 its present number).
  void ReadComponentInformation(int32_t component, uint32_t requiredBits, bool holdCheck,
                                uint8_t* area, uint64_t room);
  // {length word, data bytes}; answers the length word.
  uint32_t ReadComponentSize(int32_t component, uint8_t* area, uint64_t room);
  // False when the file is held by another user or has held components.
  bool DeleteComponent(int32_t component, bool drop);
  bool EraseContainedFile();
  // Stored holds: false when refused.
  bool HoldFile(uint32_t holdType);
  bool HoldComponent(int32_t component, uint32_t holdType);
  // Sets the file's size limit; answers the previous one.
  uint32_t SetFileSizeLimit(uint32_t limit);
  // Sixteen words of file information (twelve for a container file).
  void ReadFileInformation(uint32_t requiredBits, bool holdCheck, uint8_t* area, uint64_t room);
  // --- the file tables of a container file (container_operations.cpp) ---------
  // The call's passnumber, for a renumbering that checks two files.
  void SetCallPassnumber(int32_t passnumber) { call_.passnumber = passnumber; }
  // Searches the user's file table again, for another file number; true
  // when found (the file's entry and directory start are then current).
  bool FindFile(uint32_t fileNumber);
  // The size limit given to the user's new files: sets it, answers the old.
  uint32_t SetNewFileLimit(uint32_t limit);
  // The user's file numbers in table order, as words into the area; answers
  // their count (4 WS FULL when they do not fit the room).
  uint32_t ListFileNumbers(uint8_t* area, uint64_t room);
  // Eight words: the user's number, byte limit, bytes allocated, file-count
  // limit, number of files, new files' size limit, then the free bytes and
  // the longest free run in bytes.  Needs the free queue.
  void ReadUserInformation(uint32_t words[8]);
  // Gives the file (located, its access computed) a new number and
  // passnumber: false when another user holds it or it has held
  // components; 36 without permission 0x400.
  bool RenumberFile(uint32_t newNumber, int32_t newPassnumber);

  // Copies the call's tied file (located, its access computed) into a new
  // file: made and tied under the temporary name first, filled, then given
  // `name`, and untied.  Components keep their numbers and blocks, the
  // directory its owner, limits, dates, permissions, base and access matrix;
  // holds and the passnumber do not carry over.  Until the copy has its
  // name, a failure erases it.  `buffer` carries blocks across (at least
  // one block).
  void DuplicateFile(const uint8_t* temporaryName, uint32_t temporaryLength,
                     const uint8_t* name, uint32_t length, uint8_t* buffer, uint64_t bufferBytes);

 private:
  using Block = compfile::Block;

  // --- frame and block I/O (file_engine.cpp)
  int RunBody(const EngineCall& call, void* body, void (*invoke)(void*));
  void EndFileOperation();
  // A failed call that lengthened its file before the free queue counted
  // the new blocks as used (the data goes first, the queue after it) left
  // nothing that names them: the file is cut back to its length at the
  // call's start, so that a write that failed (a full disc, the file-size
  // limit) leaves it as it was, not larger by blocks kept as free space.
  void CutBackGrowth();
  int MapHostResult(int result) const;
  void CheckReadable(uint64_t block, uint64_t blocks);
  void CheckRun(uint64_t first, uint64_t length);
  void ReadFileHead();
  void ReadRaw(uint64_t block, void* buffer, uint64_t bytes);
  void WriteRaw(uint64_t block, const void* buffer, uint64_t bytes);
  void WriteRawAt(uint64_t position, const void* buffer, uint64_t bytes);
  void ReadBlock(uint32_t block, Block& into);
  void WriteBlock(uint32_t block, const Block& from);
  void ReadFreeQueue();
  void WriteFreeQueue();
  void WriteUserTable();
  void ReadFirstFileTable();
  void WriteFirstFileTable();
  void WriteFirstDirectory();
  uint32_t Allocate(uint32_t blocks);
  void Release(uint32_t first, uint32_t length);
  uint32_t Timestamp(uint32_t& time) const;

  // --- locating (file_locate.cpp)
  void OpenEngineFile();
  void CreateContainerFile();
  bool FindFileEntry();
  void CheckFileTable(const Block& first, uint32_t firstBlock);
  uint32_t& FileEntryWord(int word);
  void WriteFileEntryBlock();

  // --- directory runs (directory_index.cpp)
  struct Entry {
    uint32_t block = 0;
    uint32_t flags = 0;
    bool operator==(const Entry&) const = default;
  };
  Block& DirectoryBlock(uint64_t index);
  void LoadDirectoryBlock(uint64_t index);
  void WriteDirectoryBlock(uint64_t index);
  Entry GetEntry(uint64_t k);
  void SetEntry(uint64_t k, Entry entry);
  // Writes one entry to the file (an entry of the first block with the rest
  // of the first block).
  void WriteEntry(uint64_t k, Entry entry);
  Entry CheckedEntry(uint64_t k);
  bool NeighbourNames(uint64_t k, uint32_t block);
  void ShiftEntriesDown(uint64_t k, uint64_t count);
  void ShiftEntriesUp(uint64_t k, uint64_t count, Entry entry);
  void MoveDirectoryRun(uint32_t blocks);
  void CheckDirectory(uint32_t start);
  void ReadComponentHeader(uint32_t block, Block& header);
  void AdjustBytes(int64_t bytes);
  void StampWrite(uint32_t date, uint32_t time);
  int64_t FileRoom() const;

  // --- reading and holds (component_read.cpp, file_holds.cpp)
  uint32_t ResolveNumber(int32_t component);
  void CheckFileReadHold();
  void CheckReadHold(const Block& header);
  bool HeldByAnother() const;

  // --- component write (component_write.cpp)
  void WriteComponentRun(uint32_t first, uint32_t blocks, uint32_t number, uint32_t holder,
                         uint32_t holdType, const uint8_t* object, uint32_t length);
  int32_t AppendComponent(const uint8_t* object, uint32_t length);
  int32_t InsertComponent(uint64_t k, const uint8_t* object, uint32_t length);
  int32_t ReplaceComponent(uint32_t k, const uint8_t* object, uint32_t length);
  void CheckRoom(uint64_t bytes, uint64_t freed);
  void CheckFileHold();

  ComponentTieTable& ties_;
  Clock clock_;
  std::vector<uint8_t> runBuffer_;  // a small component's blocks, gathered

  // The call in progress.
  EngineCall call_;
  // A duplication: the source tie (locked for the whole call) and the tie of
  // the copy under its temporary name, which the end of a failed call erases.
  int32_t copySource_ = 0;
  int32_t copyDestination_ = 0;
  std::vector<uint8_t> copyName_;
  bool inCall_ = false;
  bool ended_ = true;
  uint64_t fileBlocks_ = 0;  // whole blocks the host file holds
  // The host file's length in bytes when the call reached it (-1: not
  // reached, or a copy the failure erases), whether a write has gone past
  // it, and whether the call has written the free queue.
  int64_t bytesAtStart_ = -1;
  bool grown_ = false;
  bool queueWritten_ = false;
  // The file's first five blocks as read at the start of the call and as
  // written since: the fixed blocks cost one read.
  uint8_t head_[compfile::kNewFileBytes];
  bool headRead_ = false;
  uint32_t permission_ = 0;
  uint32_t stampDate_ = 0, stampTime_ = 0;  // one reading of the clock per write

  // Buffers, in native word order while the engine works on them.
  Block master_{};
  Block userTable_{};
  int userEntry_ = -1;  // word of the user's entry in the user table
  compfile::FreeQueueWords freeQueue_{};
  bool freeQueueRead_ = false;
  Block fileTable_{};        // the first block of the user's file-table run
  uint32_t fileTableStart_ = 0;
  Block fileTableOther_{};   // the block holding the file's entry, when not the first
  uint64_t fileTableOtherIndex_ = 0;
  uint64_t fileEntryIndex_ = 0;  // position of the file's entry in the table
  Block directory_{};        // the first block of the file's directory run
  uint32_t directoryStart_ = 0;
  Block directoryOther_{};   // another block of the run
  uint64_t directoryOtherIndex_ = 0;  // 0: none loaded
};

}  // namespace zelk
