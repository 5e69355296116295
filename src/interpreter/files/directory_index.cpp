// The component index of a file's directory run: its blocks, its entries,
// the walks that move entries up or down, and moving the run to a longer one.
#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/byte_order.h"

#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

// The first and last internal numbers whose entries lie in block x of a run.
uint64_t FirstEntryIn(uint64_t x) { return x == 0 ? 1 : 32 * x - 10; }
uint64_t LastEntryIn(uint64_t x) { return 32 * x + 21; }
int EntryWord(uint64_t k) { return int(DirectoryEntryByte(k) / 4); }

}  // namespace

void FileEngine::CheckDirectory(uint32_t start) {
  const uint32_t length = directory_[rdir::kLengthBlocks];
  const uint32_t matrix = directory_[rdir::kAccessMatrix];
  if (directory_[rdir::kTag] != kDirectoryTag || directory_[rdir::kCount] > DirectoryCapacity(length))
    Fail(code::kDataDamaged);
  CheckRun(start, length);
  if (matrix != 0) CheckRun(matrix, 1);
}

FileEngine::Block& FileEngine::DirectoryBlock(uint64_t index) {
  if (index == 0) return directory_;
  if (directoryOtherIndex_ != index) LoadDirectoryBlock(index);
  return directoryOther_;
}

void FileEngine::LoadDirectoryBlock(uint64_t index) {
  ReadBlock(uint32_t(directoryStart_ + index), directoryOther_);
  directoryOtherIndex_ = index;
}

void FileEngine::WriteDirectoryBlock(uint64_t index) {
  if (index == 0) {
    WriteFirstDirectory();
  } else {
    WriteBlock(uint32_t(directoryStart_ + index), directoryOther_);
  }
}

FileEngine::Entry FileEngine::GetEntry(uint64_t k) {
  const Block& block = DirectoryBlock(DirectoryEntryBlock(k));
  const int word = EntryWord(k);
  return Entry{block[word], block[word + 1]};
}

void FileEngine::SetEntry(uint64_t k, Entry entry) {
  Block& block = DirectoryBlock(DirectoryEntryBlock(k));
  const int word = EntryWord(k);
  block[word] = entry.block;
  block[word + 1] = entry.flags;
}

void FileEngine::WriteEntry(uint64_t k, Entry entry) {
  const uint64_t index = DirectoryEntryBlock(k);
  if (index == 0) {
    SetEntry(k, entry);
    WriteFirstDirectory();
    return;
  }
  // Only the entry's eight bytes: the rest of its block stays as it is, and
  // the block need not be read first.
  if (directoryOtherIndex_ == index) SetEntry(k, entry);
  uint32_t words[2] = {entry.block, entry.flags};
  BigEndianWords(words, 2);
  WriteRawAt((directoryStart_ + index) * kBlockBytes + DirectoryEntryByte(k), words, sizeof words);
}

FileEngine::Entry FileEngine::CheckedEntry(uint64_t k) {
  const Entry entry = GetEntry(k);
  CheckRun(entry.block, 1);
  return entry;
}

bool FileEngine::NeighbourNames(uint64_t k, uint32_t block) {
  // An interrupted walk can leave an entry beside its copy: the run they
  // both name stays while either is left.
  const uint64_t count = ComponentCount();
  return (k > 1 && GetEntry(k - 1).block == block) || (k < count && GetEntry(k + 1).block == block);
}

void FileEngine::ReadComponentHeader(uint32_t block, Block& header) {
  ReadBlock(block, header);
  const uint32_t blocks = header[comp::kBlocks];
  if (header[comp::kTag] != kComponentTag || blocks < 2) Fail(code::kDataDamaged);
  CheckRun(block, blocks);
}

void FileEngine::MoveDirectoryRun(uint32_t blocks) {
  // Copy the run to a longer one, point the file's entry at the copy, and
  // only then give the old run back (the caller writes the queue last).
  const uint32_t oldStart = directoryStart_;
  const uint32_t oldLength = directory_[rdir::kLengthBlocks];
  const uint32_t start = Allocate(blocks);
  // The run is contiguous: one read of the old blocks, one write of the new
  // run with its first block's new length and zero blocks to its end.
  std::vector<uint8_t> run(size_t(blocks) * kBlockBytes, 0);
  const uint32_t copied = std::min(oldLength, blocks);
  if (copied > 1) ReadRaw(oldStart + 1, run.data() + kBlockBytes, uint64_t(copied - 1) * kBlockBytes);
  Block first = directory_;
  first[rdir::kLengthBlocks] = blocks;
  BigEndianWords(first.data(), kBlockWords);
  std::memcpy(run.data(), first.data(), kBlockBytes);
  WriteRaw(start, run.data(), run.size());
  WriteFreeQueue();
  FileEntryWord(ftab::kEntryDirectory) = start;
  WriteFileEntryBlock();
  Release(oldStart, oldLength);
  directory_[rdir::kLengthBlocks] = blocks;
  directoryStart_ = start;
  directoryOtherIndex_ = 0;
}

void FileEngine::ShiftEntriesDown(uint64_t k, uint64_t count) {
  // Entries k to count - 1 take the entries above them, the lowest block
  // first, so an interrupted walk leaves an entry twice and loses none.  The
  // caller's write of the first block (with the lowered count) ends it.
  if (k >= count) return;
  directoryOtherIndex_ = 0;
  const uint64_t lastBlock = DirectoryEntryBlock(count - 1);
  Block lower, upper;
  Block* current = DirectoryEntryBlock(k) == 0 ? &directory_ : &lower;
  if (current == &lower) ReadBlock(uint32_t(directoryStart_ + DirectoryEntryBlock(k)), lower);
  for (uint64_t x = DirectoryEntryBlock(k); x <= lastBlock; ++x) {
    Block* next = nullptr;
    const uint64_t to = std::min(count - 1, LastEntryIn(x));
    for (uint64_t i = std::max(k, FirstEntryIn(x)); i <= to; ++i) {
      const uint64_t from = i + 1;
      const Block* source = current;
      if (DirectoryEntryBlock(from) != x) {
        if (next == nullptr) {
          next = current == &lower ? &upper : &lower;
          ReadBlock(uint32_t(directoryStart_ + x + 1), *next);
        }
        source = next;
      }
      (*current)[EntryWord(i)] = (*source)[EntryWord(from)];
      (*current)[EntryWord(i) + 1] = (*source)[EntryWord(from) + 1];
    }
    if (x == 0) {
      // The first block is written now only when the walk goes on above it.
      if (lastBlock != 0) WriteFirstDirectory();
    } else {
      WriteBlock(uint32_t(directoryStart_ + x), *current);
    }
    if (next == nullptr) break;
    current = next;
  }
}

void FileEngine::ShiftEntriesUp(uint64_t k, uint64_t count, Entry entry) {
  // Entries k + 1 to count take the entries below them, the highest block
  // first, and entry k becomes `entry`.  The count must already include the
  // new last entry, which must already hold the old last one, unless the
  // whole walk lies in the first block (the caller writes it).
  directoryOtherIndex_ = 0;
  const uint64_t topBlock = DirectoryEntryBlock(count);
  const uint64_t bottomBlock = DirectoryEntryBlock(k);
  Block lower, upper;
  Block* current = topBlock == 0 ? &directory_ : &upper;
  if (current == &upper) ReadBlock(uint32_t(directoryStart_ + topBlock), upper);
  for (uint64_t x = topBlock;; --x) {
    Block* below = nullptr;
    const uint64_t from = std::max(k + 1, FirstEntryIn(x));
    for (uint64_t i = std::min(count, LastEntryIn(x)); i >= from; --i) {
      const uint64_t source = i - 1;
      const Block* holder = current;
      if (DirectoryEntryBlock(source) != x) {
        if (below == nullptr) {
          below = x - 1 == 0 ? &directory_ : (current == &upper ? &lower : &upper);
          if (below != &directory_) ReadBlock(uint32_t(directoryStart_ + x - 1), *below);
        }
        holder = below;
      }
      (*current)[EntryWord(i)] = (*holder)[EntryWord(source)];
      (*current)[EntryWord(i) + 1] = (*holder)[EntryWord(source) + 1];
    }
    if (x == bottomBlock) {
      (*current)[EntryWord(k)] = entry.block;
      (*current)[EntryWord(k) + 1] = entry.flags;
    }
    if (x == 0) {
      if (topBlock != 0) WriteFirstDirectory();
    } else {
      WriteBlock(uint32_t(directoryStart_ + x), *current);
    }
    if (x == bottomBlock) break;
    if (below == nullptr) {
      below = x - 1 == 0 ? &directory_ : (current == &upper ? &lower : &upper);
      if (below != &directory_) ReadBlock(uint32_t(directoryStart_ + x - 1), *below);
    }
    current = below;
  }
}

void FileEngine::AdjustBytes(int64_t bytes) {
  // The file's and the user's byte counters move together.
  auto adjust = [bytes](uint32_t& word) {
    const int64_t value = int64_t(word) + bytes;
    word = uint32_t(std::clamp<int64_t>(value, 0, UINT32_MAX));
  };
  adjust(directory_[rdir::kBytesUsed]);
  adjust(fileTable_[ftab::kBytesAllocated]);
}

void FileEngine::StampWrite(uint32_t date, uint32_t time) {
  directory_[rdir::kUpdateDate] = date;
  directory_[rdir::kUpdateTime] = time;
  directory_[rdir::kLastWriter] = call_.taskUser;
}

}  // namespace zelk
