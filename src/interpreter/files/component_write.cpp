// Writing a component: append, replace and insert.  Each writes the new
// component's blocks first, then the free queue that marks them used, then
// the index entry and the count that make it part of the file.
#include <cstring>

#include "interpreter/engine/byte_order.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

// The smallest array object: tag word, length word, type word.
constexpr uint32_t kSmallestObject = 12;
// Objects up to this length are copied behind their header and written in
// one piece; longer ones are written from where they lie.
constexpr uint32_t kGatheredBytes = 64 * 1024;

}  // namespace

int64_t FileEngine::FileRoom() const {
  return int64_t(directory_[rdir::kSizeLimit]) - int64_t(directory_[rdir::kBytesUsed]);
}

void FileEngine::CheckRoom(uint64_t bytes, uint64_t freed) {
  // Signed: a limit lowered below the bytes in use leaves no room at all.
  const int64_t userRoom =
      int64_t(fileTable_[ftab::kByteLimit]) - int64_t(fileTable_[ftab::kBytesAllocated]);
  if (int64_t(bytes) > FileRoom() + int64_t(freed) || int64_t(bytes) > userRoom + int64_t(freed))
    Fail(code::kAllocationExceeded);
}

void FileEngine::CheckFileHold() {
  const uint32_t holder = directory_[rdir::kHolder];
  if (holder != 0 && holder != call_.taskUser) Fail(code::kHeld);
}

void FileEngine::WriteComponentRun(uint32_t first, uint32_t blocks, uint32_t number,
                                   uint32_t holder, uint32_t holdType, const uint8_t* object,
                                   uint32_t length) {
  Block header{};
  header[comp::kTag] = kComponentTag;
  header[comp::kBlocks] = blocks;
  header[comp::kFileNumber] = call_.fileNumber;
  header[comp::kNumber] = header[comp::kNumberAgain] = number;
  header[comp::kWriter] = call_.taskUser;
  header[comp::kDate] = stampDate_;
  header[comp::kTime] = stampTime_;
  header[comp::kBytes] = blocks * kBlockBytes;
  header[comp::kHolder] = holder;
  header[comp::kHoldType] = holdType;
  header[comp::kByteOrder] = kNativeIsBigEndian ? comp::kBigEndianArray : comp::kLittleEndianArray;
  BigEndianWords(header.data(), kBlockWords);
  if (length <= kGatheredBytes) {
    // A small component goes out in one write: header, object, zero bytes
    // to the end of its last block.
    runBuffer_.assign(size_t(blocks) * kBlockBytes, 0);
    std::memcpy(runBuffer_.data(), header.data(), kBlockBytes);
    std::memcpy(runBuffer_.data() + kBlockBytes, object, length);
    WriteRaw(first, runBuffer_.data(), runBuffer_.size());
    return;
  }
  WriteRaw(first, header.data(), kBlockBytes);
  // The object as it lies, whole blocks straight from it; its last partial
  // block through a zeroed buffer, so nothing past the object is read.
  const uint32_t whole = length / kBlockBytes * kBlockBytes;
  if (whole != 0) WriteRaw(first + 1, object, whole);
  if (whole != length) {
    uint8_t tail[kBlockBytes] = {};
    std::memcpy(tail, object + whole, length - whole);
    WriteRaw(first + 1 + whole / kBlockBytes, tail, kBlockBytes);
  }
}

int32_t FileEngine::WriteComponent(int32_t component, const uint8_t* object, uint32_t length) {
  if (length < kSmallestObject || length > uint32_t(kNoLimit)) Fail(code::kDomain);
  stampDate_ = Timestamp(stampTime_);
  const uint64_t count = ComponentCount();
  if (component < 0) return InsertComponent(uint64_t(-int64_t(component)), object, length);
  if (component == 0 || uint64_t(component) > count) {
    if (!Permits(perm::kAppend)) Fail(code::kUnauthorized);
    CheckFileHold();
    // Only one past the last appends.
    if (component != 0 && uint64_t(component) != count + 1) Fail(code::kComponentNotInFile);
    return AppendComponent(object, length);
  }
  return ReplaceComponent(uint32_t(component), object, length);
}

int32_t FileEngine::AppendComponent(const uint8_t* object, uint32_t length) {
  const uint64_t count = ComponentCount();
  const uint32_t k = uint32_t(count + 1);
  const uint32_t blocks = uint32_t(ComponentBlocksFor(length));
  CheckRoom(uint64_t(blocks) * kBlockBytes, 0);
  const uint32_t first = Allocate(blocks);
  WriteComponentRun(first, blocks, k, 0, 0, object, length);
  const uint32_t runBlocks = uint32_t(DirectoryBlocksFor(k));
  const bool grow = runBlocks > directory_[rdir::kLengthBlocks];
  if (grow) {
    MoveDirectoryRun(runBlocks);  // writes the queue, the new run in place
  } else {
    WriteFreeQueue();
  }
  AdjustBytes(int64_t(blocks) * kBlockBytes);
  WriteFirstFileTable();
  if (DirectoryEntryBlock(k) != 0) {
    WriteEntry(k, Entry{first, 0});
  } else {
    SetEntry(k, Entry{first, 0});
  }
  directory_[rdir::kCount] = k;
  StampWrite(stampDate_, stampTime_);
  WriteFirstDirectory();
  if (grow) WriteFreeQueue();  // the old run is free now that nothing names it
  return int32_t(k);
}

int32_t FileEngine::InsertComponent(uint64_t k, const uint8_t* object, uint32_t length) {
  if (!Permits(perm::kInsert)) Fail(code::kUnauthorized);
  CheckFileHold();
  if (directory_[rdir::kHeldCount] != 0) Fail(code::kHeld);
  const uint64_t count = ComponentCount();
  if (k == count + 1) {
    if (!Permits(perm::kAppend)) Fail(code::kUnauthorized);
    return AppendComponent(object, length);
  }
  if (k > count + 1) Fail(code::kComponentNotInFile);
  const uint32_t blocks = uint32_t(ComponentBlocksFor(length));
  CheckRoom(uint64_t(blocks) * kBlockBytes, 0);
  const uint32_t first = Allocate(blocks);
  WriteComponentRun(first, blocks, uint32_t(k), 0, 0, object, length);
  const uint32_t runBlocks = uint32_t(DirectoryBlocksFor(count + 1));
  const bool grow = runBlocks > directory_[rdir::kLengthBlocks];
  if (grow) {
    MoveDirectoryRun(runBlocks);
  } else {
    WriteFreeQueue();
  }
  AdjustBytes(int64_t(blocks) * kBlockBytes);
  WriteFirstFileTable();
  StampWrite(stampDate_, stampTime_);
  const uint64_t last = count + 1;
  if (DirectoryEntryBlock(last) != 0) {
    // Beyond the first block: the old last entry is copied up and counted
    // before the walk, so the walk only ever doubles an entry.
    WriteEntry(last, GetEntry(count));
    directory_[rdir::kCount] = uint32_t(last);
    WriteFirstDirectory();
    ShiftEntriesUp(k, last, Entry{first, 0});
  } else {
    // All in the first block: the walk, the new entry and the count are one write.
    directory_[rdir::kCount] = uint32_t(last);
    ShiftEntriesUp(k, last, Entry{first, 0});
    WriteFirstDirectory();
  }
  if (grow) WriteFreeQueue();
  return int32_t(k);
}

int32_t FileEngine::ReplaceComponent(uint32_t k, const uint8_t* object, uint32_t length) {
  if (!Permits(perm::kReplace)) Fail(code::kUnauthorized);
  CheckFileHold();
  const Entry old = CheckedEntry(k);
  if (old.flags & rdir::kDamaged) Fail(code::kDataDamaged);
  Block header;
  ReadComponentHeader(old.block, header);
  const uint32_t holder = header[comp::kHolder];
  if (directory_[rdir::kHeldCount] != 0 && holder != 0 && holder != call_.taskUser)
    Fail(code::kHeld);
  const uint32_t oldBlocks = header[comp::kBlocks];
  // A run another entry still names stays where it is, and its bytes stay counted.
  const bool kept = NeighbourNames(k, old.block);
  const uint64_t freed = kept ? 0 : uint64_t(oldBlocks) * kBlockBytes;
  const uint32_t blocks = uint32_t(ComponentBlocksFor(length));
  CheckRoom(uint64_t(blocks) * kBlockBytes, freed);
  // The new run is taken before the old one is given back: a replaced
  // component never lands in its own blocks.
  const uint32_t first = Allocate(blocks);
  WriteComponentRun(first, blocks, k, holder, header[comp::kHoldType], object, length);
  WriteFreeQueue();
  const int64_t change = int64_t(blocks) * kBlockBytes - int64_t(freed);
  const uint64_t entryBlock = DirectoryEntryBlock(k);
  StampWrite(stampDate_, stampTime_);
  if (change > 0) {
    // Counted up before the entry names the new run.
    AdjustBytes(change);
    WriteFirstFileTable();
    if (entryBlock != 0) WriteFirstDirectory();
  }
  if (entryBlock != 0) {
    WriteEntry(k, Entry{first, 0});
  } else {
    SetEntry(k, Entry{first, 0});
  }
  // Counted down once the entry no longer names the old run; in the first
  // block that is the same write.
  if (change < 0) AdjustBytes(change);
  if (entryBlock == 0 || change <= 0) WriteFirstDirectory();
  if (change < 0) WriteFirstFileTable();
  if (!kept) {
    Release(old.block, oldBlocks);
    WriteFreeQueue();
  }
  return int32_t(k);
}

}  // namespace zelk
