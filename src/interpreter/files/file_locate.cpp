// Reaching a component file and finding a file in it: the update lock or the
// open by path, the master directory, the user and file tables; laying out a
// new file; entering a new file in a user's file table.
#include <algorithm>

#include "interpreter/engine/byte_order.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

// Blocks 0 to 4 of a new file, as native words.
void NewFileBlocks(Block blocks[kFirstFreeBlock]) {
  for (int b = 0; b < int(kFirstFreeBlock); ++b) blocks[b].fill(0);
  Block& master = blocks[kMasterBlock];
  master[mdir::kTag] = kMasterTag;
  master[mdir::kVersion] = 1;
  master[mdir::kUserTable] = kUserTableBlock;
  master[mdir::kFreeQueue] = kFreeQueueBlock;
  Block& queue = blocks[kFreeQueueBlock];  // block 2, the queue's second half, stays zero
  queue[fque::kTag] = kFreeQueueTag;
  queue[fque::kLengthBlocks] = 2;
  queue[fque::kCount] = 1;
  queue[fque::kFirstRun] = kFirstFreeBlock;
  queue[fque::kFirstRun + 1] = kEndBlock - kFirstFreeBlock;
  Block& users = blocks[kUserTableBlock];
  users[utab::kTag] = kUserTableTag;
  users[utab::kLengthBlocks] = 1;
  users[utab::kCount] = 1;
  users[utab::kFirstEntry + utab::kEntryUser] = kTiedFileUser;
  users[utab::kFirstEntry + utab::kEntryFileTable] = kFirstFileTableBlock;
  Block& files = blocks[kFirstFileTableBlock];
  files[ftab::kTag] = kFileTableTag;
  files[ftab::kLengthBlocks] = 1;
  files[ftab::kUser] = kTiedFileUser;
  files[ftab::kByteLimit] = kNoLimit;
  files[ftab::kFileLimit] = kNoLimit;
  files[ftab::kNewFileLimit] = kNoLimit;
}

}  // namespace

void FileEngine::WriteNewFileBlocks() {
  Block blocks[kFirstFreeBlock];
  NewFileBlocks(blocks);
  for (Block& b : blocks) BigEndianWords(b.data(), kBlockWords);
  // One write: a new file is whole or not there at all.
  WriteRaw(kMasterBlock, blocks, sizeof blocks);
}

void FileEngine::CreateContainerFile() {
  if (ties_.CreateNamedFile(call_.path) != tiecode::kDone) Fail(code::kIoError);
  try {
    if (ties_.OpenNamedFileReadWrite(call_.path) != tiecode::kDone) Fail(code::kIoError);
    fileBlocks_ = 0;
    WriteNewFileBlocks();
  } catch (const FileEngineFailure&) {
    // A container that could not be laid out whole is not left behind.
    ties_.CloseNamedFile();
    ties_.DeleteNamedFile(call_.path);
    throw;
  }
}

void FileEngine::OpenEngineFile() {
  if (call_.mode == kTiedMode) {
    switch (ties_.LockTiedFile(call_.tie, call_.passnumber)) {
      case tiecode::kDone: break;
      case tiecode::kNotTied: Fail(code::kNotInSystem);
      case tiecode::kBusy: Fail(code::kHeld);
      case tiecode::kInterrupted: Fail(code::kInterrupt);
      case tiecode::kWrongPassnumber: Fail(code::kUnauthorized);
      default: Fail(code::kIoError);
    }
    bytesAtStart_ = ties_.TiedFileSize(call_.tie);
    fileBlocks_ = uint64_t(bytesAtStart_) / kBlockBytes;
  } else {
    const int result = call_.openForUpdate ? ties_.OpenNamedFileReadWrite(call_.path)
                                           : ties_.OpenNamedFileRead(call_.path);
    if (result == hostfile::kNotFound) {
      if (!call_.mayCreate || call_.taskUser != kTiedFileUser) Fail(code::kNotInSystem);
      CreateContainerFile();
    } else if (result != hostfile::kDone) {
      Fail(MapHostResult(result));
    }
    bytesAtStart_ = ties_.NamedFileSize();
    fileBlocks_ = uint64_t(bytesAtStart_) / kBlockBytes;
  }
  ReadFileHead();
  ReadBlock(kMasterBlock, master_);
  const uint32_t users = master_[mdir::kUserTable];
  const uint32_t queue = master_[mdir::kFreeQueue];
  if (master_[mdir::kTag] != kMasterTag || users == kMasterBlock || queue == kMasterBlock ||
      users == queue || users == queue + 1 || users >= fileBlocks_ ||
      uint64_t(queue) + 2 > fileBlocks_)
    Fail(code::kDataDamaged);
}

void FileEngine::LocateUserFileTable(bool withFreeQueue) {
  OpenEngineFile();
  if (withFreeQueue) ReadFreeQueue();
  ReadBlock(master_[mdir::kUserTable], userTable_);
  const uint32_t count = userTable_[utab::kCount];
  if (userTable_[utab::kTag] != kUserTableTag || count > utab::kMaxUsers) Fail(code::kDataDamaged);
  // A tied file is always user 1000's file 1, whoever calls.
  const uint32_t user = call_.mode == kTiedMode ? kTiedFileUser : call_.fileUser;
  userEntry_ = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const int word = utab::kFirstEntry + int(i) * utab::kEntryWords;
    if (userTable_[word + utab::kEntryUser] == user) {
      userEntry_ = word;
      break;
    }
  }
  if (userEntry_ < 0) Fail(code::kUnauthorized);
  ReadFirstFileTable();
}

void FileEngine::CheckFileTable(const Block& first, uint32_t firstBlock) {
  const uint32_t length = first[ftab::kLengthBlocks];
  if (first[ftab::kTag] != kFileTableTag || length == 0 || first[ftab::kCount] > FileTableCapacity(length))
    Fail(code::kDataDamaged);
  CheckRun(firstBlock, length);
}

bool FileEngine::LocateFileEntry(bool withFreeQueue) {
  LocateUserFileTable(withFreeQueue);
  return FindFileEntry();
}

bool FileEngine::FindFileEntry() {
  const uint64_t count = fileTable_[ftab::kCount];
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t index = FileTableEntryBlock(i);
    if (index != 0 && index != fileTableOtherIndex_) {
      ReadBlock(uint32_t(fileTableStart_ + index), fileTableOther_);
      fileTableOtherIndex_ = index;
    }
    const Block& block = index == 0 ? fileTable_ : fileTableOther_;
    const int word = FileTableEntryWord(i);
    if (block[word + ftab::kEntryFile] != call_.fileNumber) continue;
    fileEntryIndex_ = i;
    directoryStart_ = block[word + ftab::kEntryDirectory];
    CheckRun(directoryStart_, 1);
    return true;
  }
  return false;
}

uint32_t& FileEngine::FileEntryWord(int word) {
  const uint64_t index = FileTableEntryBlock(fileEntryIndex_);
  Block& block = index == 0 ? fileTable_ : fileTableOther_;
  return block[FileTableEntryWord(fileEntryIndex_) + word];
}

void FileEngine::WriteFileEntryBlock() {
  const uint64_t index = FileTableEntryBlock(fileEntryIndex_);
  if (index == 0) {
    WriteFirstFileTable();
  } else {
    WriteBlock(uint32_t(fileTableStart_ + index), fileTableOther_);
  }
}

void FileEngine::CreateFileEntry(uint32_t directoryBlocks) {
  // A file is only ever created in one's own file table.
  if (call_.mode != kTiedMode && call_.fileUser != call_.taskUser) Fail(code::kUnauthorized);
  const uint32_t count = fileTable_[ftab::kCount];
  if (int64_t(fileTable_[ftab::kFileLimit]) - int64_t(count) <= 0)
    Fail(code::kUserAllocationExceeded);
  const uint32_t files = count + 1;
  const uint32_t length = fileTable_[ftab::kLengthBlocks];
  const uint32_t needed = uint32_t(FileTableBlocksFor(files));
  const uint32_t directory = Allocate(directoryBlocks);
  const uint32_t newTable = needed > length ? Allocate(needed) : fileTableStart_;

  // The new directory first: nothing names it yet.
  uint32_t time = 0;
  const uint32_t date = Timestamp(time);
  directory_.fill(0);
  directory_[rdir::kTag] = kDirectoryTag;
  directory_[rdir::kLengthBlocks] = directoryBlocks;
  directory_[rdir::kOwner] = call_.taskUser;
  directory_[rdir::kFileNumber] = call_.fileNumber;
  directory_[rdir::kSizeLimit] = fileTable_[ftab::kNewFileLimit];
  directory_[rdir::kCreationDate] = directory_[rdir::kUpdateDate] = date;
  directory_[rdir::kCreationTime] = directory_[rdir::kUpdateTime] = time;
  directory_[rdir::kFormatWord] = rdir::kFormatValue;
  directory_[rdir::kPassnumber] = uint32_t(call_.passnumber);
  directory_[rdir::kOwnerBits] = perm::kNewOwner;
  directory_[rdir::kLastWriter] = call_.taskUser;
  directoryStart_ = directory;
  directoryOtherIndex_ = 0;
  WriteFirstDirectory();
  const Block zero{};
  for (uint32_t i = 1; i < directoryBlocks; ++i) WriteBlock(directory + i, zero);

  fileEntryIndex_ = count;
  const uint64_t entryBlock = FileTableEntryBlock(count);
  const int entryWord = FileTableEntryWord(count);
  if (newTable == fileTableStart_) {
    // The entry goes beyond the count, then the count makes it visible.
    WriteFreeQueue();
    if (entryBlock != 0) {
      if (fileTableOtherIndex_ != entryBlock) {
        ReadBlock(uint32_t(fileTableStart_ + entryBlock), fileTableOther_);
        fileTableOtherIndex_ = entryBlock;
      }
    }
    uint32_t* entry = &FileEntryWord(0);
    entry[ftab::kEntryFile] = call_.fileNumber;
    entry[ftab::kEntryDirectory] = directory;
    entry[2] = entry[3] = 0;
    if (entryBlock != 0) WriteFileEntryBlock();
    fileTable_[ftab::kCount] = files;
    WriteFirstFileTable();
  } else {
    // The table moves to a longer run: copy it whole, new entry and count
    // included, then point the user table at the copy; the old run is free
    // only after that.
    Block block = fileTable_;
    block[ftab::kLengthBlocks] = needed;
    block[ftab::kCount] = files;
    WriteBlock(newTable, block);
    for (uint32_t i = 1; i < needed; ++i) {
      if (i < length) {
        ReadBlock(fileTableStart_ + i, block);
      } else {
        block.fill(0);
      }
      if (i == entryBlock) {
        block[entryWord + ftab::kEntryFile] = call_.fileNumber;
        block[entryWord + ftab::kEntryDirectory] = directory;
      }
      WriteBlock(newTable + i, block);
      if (i == entryBlock) {
        fileTableOther_ = block;
        fileTableOtherIndex_ = i;
      }
    }
    WriteFreeQueue();
    userTable_[userEntry_ + utab::kEntryFileTable] = newTable;
    WriteUserTable();
    Release(fileTableStart_, length);
    WriteFreeQueue();
    fileTable_[ftab::kLengthBlocks] = needed;
    fileTable_[ftab::kCount] = files;
    fileTableStart_ = newTable;
  }
  permission_ = perm::kNewOwner;
}

}  // namespace zelk
