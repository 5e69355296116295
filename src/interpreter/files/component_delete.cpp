// Giving space back: deleting a component (and dropping from the front) and
// erasing a whole file of a container file.  What is removed leaves the index
// or the file table first; its blocks return to the free queue last.
#include <algorithm>

#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

uint32_t LessOrZero(uint32_t word, uint64_t amount) {
  return word > amount ? uint32_t(word - amount) : 0;
}

}  // namespace

bool FileEngine::DeleteComponent(int32_t component, bool drop) {
  if (!Permits(perm::kDeleteRenumber)) Fail(code::kUnauthorized);
  const uint32_t holder = directory_[rdir::kHolder];
  if ((holder != 0 && holder != call_.taskUser) || directory_[rdir::kHeldCount] != 0) return false;
  const uint32_t k = ResolveNumber(component);
  const uint64_t count = ComponentCount();
  // The damage mark is not tested: a damaged component can be deleted.
  const Entry gone = CheckedEntry(k);
  Block header;
  ReadComponentHeader(gone.block, header);
  const uint32_t blocks = header[comp::kBlocks];
  const bool kept = NeighbourNames(k, gone.block);
  const uint64_t bytes = kept ? 0 : uint64_t(blocks) * kBlockBytes;

  ShiftEntriesDown(k, count);
  // One write takes the entry out of the count, its bytes off the file's
  // counter, raises the base of a drop and shortens the run.
  directory_[rdir::kCount] = uint32_t(count - 1);
  directory_[rdir::kBytesUsed] = LessOrZero(directory_[rdir::kBytesUsed], bytes);
  if (header[comp::kHoldType] != 0)
    directory_[rdir::kHeldCount] = LessOrZero(directory_[rdir::kHeldCount], 1);
  if (drop) directory_[rdir::kBase] += 1;
  const uint32_t length = directory_[rdir::kLengthBlocks];
  const uint32_t needed = uint32_t(DirectoryBlocksFor(count - 1));
  if (needed < length) directory_[rdir::kLengthBlocks] = needed;
  WriteFirstDirectory();
  if (bytes != 0) {
    fileTable_[ftab::kBytesAllocated] = LessOrZero(fileTable_[ftab::kBytesAllocated], bytes);
    WriteFirstFileTable();
  }
  if (!kept) Release(gone.block, blocks);
  if (needed < length) Release(directoryStart_ + needed, length - needed);
  if (!kept || needed < length) WriteFreeQueue();
  return true;
}

bool FileEngine::EraseContainedFile() {
  if (!Permits(perm::kEraseFile)) Fail(code::kUnauthorized);
  const uint32_t holder = directory_[rdir::kHolder];
  if ((holder != 0 && holder != call_.taskUser) || directory_[rdir::kHeldCount] != 0) return false;
  const uint32_t bytes = directory_[rdir::kBytesUsed];
  const uint32_t length = directory_[rdir::kLengthBlocks];
  const uint64_t count = ComponentCount();
  const uint64_t files = fileTable_[ftab::kCount];

  // Another entry naming the same directory (left by an interrupted erase)
  // keeps the file: only this entry goes.
  bool shared = false;
  const uint64_t erased = fileEntryIndex_;
  Block scan;
  uint64_t scanned = 0;
  for (uint64_t i = 0; i < files && !shared; ++i) {
    if (i == erased) continue;
    const uint64_t index = FileTableEntryBlock(i);
    if (index != 0 && index != scanned) {
      ReadBlock(uint32_t(fileTableStart_ + index), scan);
      scanned = index;
    }
    const Block& block = index == 0 ? fileTable_ : scan;
    shared = block[FileTableEntryWord(i) + ftab::kEntryDirectory] == directoryStart_;
  }

  // Every run the file holds, read and checked before anything is written.
  if (!shared) {
    if (directory_[rdir::kAccessMatrix] != 0) Release(directory_[rdir::kAccessMatrix], 1);
    uint32_t previous = 0;
    for (uint64_t k = 1; k <= count; ++k) {
      const Entry entry = CheckedEntry(k);
      if (entry.block == previous) continue;  // a doubled entry names one run
      previous = entry.block;
      Block header;
      ReadComponentHeader(entry.block, header);
      Release(entry.block, header[comp::kBlocks]);
    }
    Release(directoryStart_, length);
  }

  // The last entry takes the erased one's place, then the count drops it.
  const uint64_t last = files - 1;
  const uint64_t lastBlock = FileTableEntryBlock(last);
  uint32_t moved[ftab::kEntryWords];
  {
    Block holderBlock;
    const Block* source = &fileTable_;
    if (lastBlock != 0) {
      ReadBlock(uint32_t(fileTableStart_ + lastBlock), holderBlock);
      source = &holderBlock;
    }
    std::copy_n(source->begin() + FileTableEntryWord(last), ftab::kEntryWords, moved);
  }
  if (erased != last) {
    uint32_t* entry = &FileEntryWord(0);
    std::copy_n(moved, ftab::kEntryWords, entry);
    if (FileTableEntryBlock(erased) != 0) WriteFileEntryBlock();
  }
  fileTable_[ftab::kCount] = uint32_t(last);
  if (!shared) fileTable_[ftab::kBytesAllocated] = LessOrZero(fileTable_[ftab::kBytesAllocated], bytes);
  const uint32_t tableLength = fileTable_[ftab::kLengthBlocks];
  const uint32_t needed = uint32_t(FileTableBlocksFor(last));
  if (needed < tableLength) fileTable_[ftab::kLengthBlocks] = needed;
  WriteFirstFileTable();
  if (needed < tableLength) Release(fileTableStart_ + needed, tableLength - needed);
  WriteFreeQueue();
  return true;
}

}  // namespace zelk
