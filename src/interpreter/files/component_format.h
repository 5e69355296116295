// The component file format: 256-byte blocks of big-endian words, the fixed
// blocks of a new file, the word of each field in every block kind, the
// permission bits and the error codes of the component-file engine.
//
// Every word of an engine block is an unsigned 32-bit big-endian value on
// disk; the engine holds blocks as 64 native words while it works on them.
// Block numbers are unsigned 32-bit values; a file never grows beyond block
// kLastBlock.
#pragma once

#include <array>
#include <cstdint>

namespace zelk::compfile {

constexpr uint32_t kBlockBytes = 256;
constexpr uint32_t kBlockWords = 64;
using Block = std::array<uint32_t, kBlockWords>;

// Tags: four ASCII characters as the big-endian word of their bytes.
constexpr uint32_t Tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint32_t(uint8_t(d));
}
constexpr uint32_t kMasterTag = Tag('M', 'D', 'I', 'R');
constexpr uint32_t kFreeQueueTag = Tag('F', 'Q', 'U', 'E');
constexpr uint32_t kUserTableTag = Tag('U', 'T', 'A', 'B');
constexpr uint32_t kFileTableTag = Tag('F', 'T', 'A', 'B');
constexpr uint32_t kDirectoryTag = Tag('R', 'D', 'I', 'R');
constexpr uint32_t kComponentTag = Tag('C', 'O', 'M', 'P');
constexpr uint32_t kAccessMatrixTag = Tag('A', 'M', 'A', 'T');

// Fixed blocks of a new file, and the one free run that follows them.
constexpr uint32_t kMasterBlock = 0;
constexpr uint32_t kFreeQueueBlock = 1;  // and the next
constexpr uint32_t kUserTableBlock = 3;
constexpr uint32_t kFirstFileTableBlock = 4;
constexpr uint32_t kFirstFreeBlock = 5;
constexpr uint32_t kLastBlock = 8388606;
constexpr uint32_t kEndBlock = kLastBlock + 1;  // one past the highest block a file uses
constexpr uint32_t kNewFileBytes = kFirstFreeBlock * kBlockBytes;  // 1,280

constexpr uint32_t kNoLimit = 0x7FFFFFFF;  // byte and count limits of a new file

// The user whose table holds the file of a tied file, and its file number.
constexpr uint32_t kTiedFileUser = 1000;
constexpr uint32_t kTiedFileNumber = 1;

// Master directory, block 0.
namespace mdir {
constexpr int kTag = 0;
constexpr int kVersion = 1;         // 1; written, never read
constexpr int kUserTable = 2;       // block of the user table
constexpr int kFreeQueue = 3;       // first of the two free-queue blocks
constexpr int kWordsRead = 6;       // only words 0 to 5 are read and converted
}  // namespace mdir

// Free queue: one 128-word structure over two consecutive blocks.
namespace fque {
constexpr int kTag = 0;
constexpr int kLengthBlocks = 1;    // 2; written, never read
constexpr int kCount = 2;           // runs in use, 0 to kMaxRuns
constexpr int kFirstRun = 4;        // run i: first block at word 4 + 2i, length after it
constexpr int kWords = 128;
constexpr uint32_t kMaxRuns = 62;
}  // namespace fque
using FreeQueueWords = std::array<uint32_t, fque::kWords>;

// User table, one block.
namespace utab {
constexpr int kTag = 0;
constexpr int kLengthBlocks = 1;    // 1; written, never read
constexpr int kCount = 2;
constexpr int kFirstEntry = 7;      // entry i at word 7 + 3i: user, file-table block, 0
constexpr int kEntryWords = 3;
constexpr int kEntryUser = 0;
constexpr int kEntryFileTable = 1;
constexpr uint32_t kMaxUsers = 19;
}  // namespace utab

// File table of a user: a run of blocks; the header leads the first block.
namespace ftab {
constexpr int kTag = 0;
constexpr int kLengthBlocks = 1;    // length of the run
constexpr int kUser = 2;
constexpr int kByteLimit = 3;       // byte allocation limit of the user
constexpr int kBytesAllocated = 4;  // sum of the user's files' bytes used
constexpr int kFileLimit = 5;       // file-count limit
constexpr int kCount = 6;           // number of files
constexpr int kNewFileLimit = 7;    // size limit given to each new file
constexpr int kFirstEntryWord = 12; // entries 0 to 12 in the first block
constexpr uint32_t kEntriesInFirst = 13;
constexpr uint32_t kEntriesPerBlock = 16;  // in each following block, from word 0
constexpr int kEntryWords = 4;             // file number, directory block, 0, 0
constexpr int kEntryFile = 0;
constexpr int kEntryDirectory = 1;
}  // namespace ftab

// File directory run: the header leads the first block, the index follows.
namespace rdir {
constexpr int kTag = 0;
constexpr int kLengthBlocks = 1;
constexpr int kOwner = 2;
constexpr int kFileNumber = 3;
constexpr int kSizeLimit = 4;
constexpr int kBytesUsed = 5;       // sum of block count x 256 over the components
constexpr int kCount = 6;           // index entries: the highest internal number
constexpr int kCreationDate = 7;
constexpr int kCreationTime = 8;
constexpr int kUpdateDate = 9;
constexpr int kUpdateTime = 10;
constexpr int kFormatWord = 11;     // 56; written, never read
constexpr int kHeldCount = 12;      // components whose hold type is not 0
constexpr int kHolder = 13;         // user holding the file, 0 when none
constexpr int kHoldType = 14;       // 1 lets other users read
constexpr int kPassnumber = 15;
constexpr int kOwnerBits = 16;
constexpr int kEveryoneBits = 17;
constexpr int kAccessMatrix = 18;   // block of the stored matrix, 0 when none
constexpr int kBase = 19;           // components dropped from the front
constexpr int kLastWriter = 20;
constexpr uint32_t kFormatValue = 56;
constexpr uint32_t kDamaged = 0x80000000;  // in an index entry's flags word
}  // namespace rdir

// Component header block.
namespace comp {
constexpr int kTag = 0;
constexpr int kBlocks = 1;          // header included
constexpr int kFileNumber = 2;
constexpr int kNumber = 3;          // internal number when written
constexpr int kWriter = 4;
constexpr int kDate = 5;
constexpr int kTime = 6;
constexpr int kBytes = 7;           // kBlocks x 256
constexpr int kNumberAgain = 8;
constexpr int kHolder = 9;
constexpr int kHoldType = 10;
// The byte order of the stored array, written by this system in a word that
// older writers left 0; a reader guesses the order only when it is absent.
constexpr int kByteOrder = 11;
constexpr uint32_t kLittleEndianArray = Tag('A', 'R', 'L', 'E');
constexpr uint32_t kBigEndianArray = Tag('A', 'R', 'B', 'E');
constexpr int kWordsRead = 14;      // header fields: words 0 to 13
}  // namespace comp

// Stored access matrix block (a heap object with the tag "AMAT").
namespace amat {
constexpr int kTag = 0;
constexpr int kLength = 1;
constexpr int kTypeWord = 2;
constexpr int kRows = 3;
constexpr int kColumns = 4;
constexpr int kFirstRow = 5;
constexpr uint32_t kIntegerMatrixType = 0x00080007;  // integer elements, rank 2
}  // namespace amat

// Layout of the runs: entries and the blocks they live in.
constexpr uint32_t DirectoryEntryByte(uint64_t k) { return uint32_t((80 + 8 * k) % kBlockBytes); }
constexpr uint64_t DirectoryEntryBlock(uint64_t k) { return (80 + 8 * k) / kBlockBytes; }
constexpr uint64_t DirectoryBlocksFor(uint64_t entries) { return (8 * entries + 87) / kBlockBytes + 1; }
constexpr uint64_t DirectoryCapacity(uint64_t blocks) { return (kBlockBytes * blocks - 88) / 8; }
constexpr uint64_t FileTableBlocksFor(uint64_t files) { return (16 * files + 47) / kBlockBytes + 1; }
constexpr uint64_t FileTableCapacity(uint64_t blocks) { return 13 + 16 * (blocks - 1); }
// Block b and word w of file-table entry i (counting from 0).
constexpr uint64_t FileTableEntryBlock(uint64_t i) { return i < 13 ? 0 : 1 + (i - 13) / 16; }
constexpr int FileTableEntryWord(uint64_t i) { return i < 13 ? int(12 + 4 * i) : int(4 * ((i - 13) % 16)); }
// Blocks of a component whose object is `length` bytes: header and data.
constexpr uint64_t ComponentBlocksFor(uint64_t length) { return length == 0 ? 2 : (length - 1) / kBlockBytes + 2; }

static_assert(DirectoryEntryByte(21) == 248 && DirectoryEntryBlock(21) == 0);
static_assert(DirectoryEntryByte(22) == 0 && DirectoryEntryBlock(22) == 1);
static_assert(DirectoryBlocksFor(21) == 1 && DirectoryBlocksFor(22) == 2);
static_assert(FileTableBlocksFor(13) == 1 && FileTableBlocksFor(14) == 2);
static_assert(FileTableEntryBlock(13) == 1 && FileTableEntryWord(13) == 0);
static_assert(ComponentBlocksFor(256) == 2 && ComponentBlocksFor(257) == 3);
static_assert(kNewFileBytes == 1280);

// Permission bits of directories, access matrices and the computed access.
namespace perm {
constexpr uint32_t kRead = 0x1;
constexpr uint32_t kTieExclusive = 0x2;
constexpr uint32_t kInsert = 0x4;
constexpr uint32_t kAppend = 0x8;
constexpr uint32_t kReplace = 0x10;
constexpr uint32_t kDropDelete = 0x20;
constexpr uint32_t kEraseFile = 0x40;
constexpr uint32_t kDeleteRenumber = 0x80;
constexpr uint32_t kComponentInfo = 0x200;
constexpr uint32_t kResize = 0x400;
constexpr uint32_t kHoldFile = 0x800;
constexpr uint32_t kReadAccess = 0x1000;   // and holding a component
constexpr uint32_t kStoreAccess = 0x2000;
constexpr uint32_t kDuplicate = 0x4000;
constexpr uint32_t kReadOthersMatrix = 0x80000;
constexpr uint32_t kStoreOthersMatrix = 0x100000;
constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kNewOwner = 0xFFFFFFBF;  // every bit but erasing a contained file
}  // namespace perm

// APL error codes the engine reports (four times the message number).
namespace code {
constexpr int kNone = 0;
constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kUnauthorized = 36;
constexpr int kNotInSystem = 40;
constexpr int kComponentNotInFile = 44;
constexpr int kAllocationExceeded = 48;
constexpr int kHeld = 52;
constexpr int kUserAllocationExceeded = 60;
constexpr int kFileInExistence = 64;
constexpr int kIoError = 68;
constexpr int kDiskFull = 72;
constexpr int kDataDamaged = 80;
constexpr int kLocked = 84;
constexpr int kInterrupt = 120;
}  // namespace code

// Hold types: 1 lets other users read.
constexpr uint32_t kSharedHold = 1;

}  // namespace zelk::compfile
