// An independent reader of component files for tests: walks every structure
// of a file's bytes and reports what breaks the format's invariants.  Sharing
// (one block claimed twice) is always a fault.  In the lenient form, which
// describes every state a failed or killed write may leave, blocks may leak,
// an index entry may stand twice beside itself, and a counter may exceed what
// it counts; the strict form, for files after successful operations, allows
// none of that.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/files/component_format.h"

namespace zelk::test {

struct FileCheck {
  std::vector<std::string> faults;
  uint64_t leakedBlocks = 0;
  uint64_t doubledEntries = 0;
  bool ok() const { return faults.empty(); }
  std::string Describe() const {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
  }
};

class ComponentFileChecker {
 public:
  ComponentFileChecker(const std::vector<uint8_t>& bytes, bool strict)
      : bytes_(bytes), strict_(strict), blocks_(bytes.size() / compfile::kBlockBytes),
        owners_(blocks_, nullptr) {}

  FileCheck Run() {
    using namespace compfile;
    if (blocks_ < kFirstFreeBlock) return Fault("file shorter than its fixed blocks"), result_;
    if (Word(0, mdir::kTag) != kMasterTag) return Fault("no MDIR"), result_;
    Claim(0, 1, "master directory");
    const uint32_t users = Word(0, mdir::kUserTable), queue = Word(0, mdir::kFreeQueue);
    Claim(queue, 2, "free queue");
    Claim(users, 1, "user table");
    CheckQueue(queue);
    if (Word(users, utab::kTag) != kUserTableTag) return Fault("no UTAB"), result_;
    const uint32_t userCount = Word(users, utab::kCount);
    if (userCount > utab::kMaxUsers) return Fault("user count"), result_;
    for (uint32_t u = 0; u < userCount; ++u)
      CheckUser(Word(users, utab::kFirstEntry + 3 * int(u) + utab::kEntryFileTable));
    for (uint64_t b = 0; b < blocks_; ++b)
      if (owners_[b] == nullptr) ++result_.leakedBlocks;
    if (strict_ && result_.leakedBlocks != 0)
      Fault(std::to_string(result_.leakedBlocks) + " blocks leaked");
    return result_;
  }

 private:
  uint32_t Word(uint64_t block, int word) const {
    const uint64_t at = block * compfile::kBlockBytes + 4 * uint64_t(word);
    if (at + 4 > bytes_.size()) return 0;
    return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 |
           uint32_t(bytes_[at + 2]) << 8 | bytes_[at + 3];
  }
  // Word of a run laid out from `start`, counting words across its blocks.
  uint32_t RunWord(uint64_t start, uint64_t word) const {
    return Word(start + word / 64, int(word % 64));
  }

  void Fault(const std::string& what) { result_.faults.push_back(what); }

  void Claim(uint64_t first, uint64_t count, const char* owner) {
    for (uint64_t b = first; b < first + count; ++b) {
      if (b >= blocks_) {
        if (owner != std::string("free run"))
          Fault(std::string(owner) + " beyond the end of the file at block " + std::to_string(b));
        return;
      }
      if (owners_[b] != nullptr) {
        Fault("block " + std::to_string(b) + " belongs to " + owners_[b] + " and " + owner);
        return;
      }
      owners_[b] = owner;
    }
  }

  void CheckQueue(uint32_t queue) {
    using namespace compfile;
    if (Word(queue, fque::kTag) != kFreeQueueTag) return Fault("no FQUE");
    const uint32_t n = Word(queue, fque::kCount);
    if (n > fque::kMaxRuns) return Fault("free-run count");
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t first = RunWord(queue, fque::kFirstRun + 2 * i);
      const uint32_t length = RunWord(queue, fque::kFirstRun + 2 * i + 1);
      if (length == 0 || first == 0 || uint64_t(first) + length > kEndBlock)
        Fault("free run out of range");
      else
        Claim(first, std::min<uint64_t>(length, blocks_ > first ? blocks_ - first : 0), "free run");
    }
  }

  void CheckUser(uint32_t table) {
    using namespace compfile;
    if (Word(table, ftab::kTag) != kFileTableTag) return Fault("no FTAB");
    const uint32_t length = Word(table, ftab::kLengthBlocks);
    const uint32_t files = Word(table, ftab::kCount);
    Claim(table, length, "file table");
    if (files > FileTableCapacity(length)) return Fault("file count beyond the file table");
    if (strict_ && FileTableBlocksFor(files) != length) Fault("file table run length");
    uint64_t bytes = 0;
    std::vector<uint32_t> directories;
    for (uint32_t i = 0; i < files; ++i) {
      const uint64_t block = table + FileTableEntryBlock(i);
      const uint32_t directory = Word(block, FileTableEntryWord(i) + ftab::kEntryDirectory);
      bool seen = false;
      for (uint32_t d : directories) seen |= d == directory;
      if (seen) {
        // An interrupted erase may leave one file listed twice.
        if (strict_) Fault("file listed twice");
        continue;
      }
      directories.push_back(directory);
      bytes += CheckDirectory(directory);
    }
    const uint32_t counted = Word(table, ftab::kBytesAllocated);
    if (strict_ ? counted != bytes : counted < bytes)
      Fault("user bytes " + std::to_string(counted) + " for " + std::to_string(bytes));
  }

  // Answers the directory's bytes-used word.
  uint32_t CheckDirectory(uint32_t start) {
    using namespace compfile;
    if (Word(start, rdir::kTag) != kDirectoryTag) return Fault("no RDIR"), 0;
    const uint32_t length = Word(start, rdir::kLengthBlocks);
    const uint32_t count = Word(start, rdir::kCount);
    Claim(start, length, "directory");
    if (count > DirectoryCapacity(length)) return Fault("index beyond its run"), 0;
    if (strict_ && DirectoryBlocksFor(count) != length) Fault("directory run length");
    const uint32_t matrix = Word(start, rdir::kAccessMatrix);
    if (matrix != 0) {
      if (Word(matrix, amat::kTag) != kAccessMatrixTag) Fault("no AMAT");
      Claim(matrix, 1, "access matrix");
    }
    uint64_t bytes = 0, held = 0;
    uint32_t previous = 0;
    for (uint64_t k = 1; k <= count; ++k) {
      const uint64_t word = (80 + 8 * k) / 4;
      const uint32_t block = RunWord(start, word);
      if (RunWord(start, word + 1) & rdir::kDamaged) Fault("entry marked damaged");
      if (block == previous) {
        ++result_.doubledEntries;
        if (strict_) Fault("entry " + std::to_string(k) + " doubled");
        continue;
      }
      previous = block;
      if (Word(block, comp::kTag) != kComponentTag) {
        Fault("entry " + std::to_string(k) + " names no component");
        continue;
      }
      const uint32_t blocks = Word(block, comp::kBlocks);
      Claim(block, blocks, "component");
      bytes += uint64_t(blocks) * kBlockBytes;
      if (Word(block, comp::kHoldType) != 0) ++held;
    }
    const uint32_t used = Word(start, rdir::kBytesUsed);
    if (strict_ ? used != bytes : used < bytes)
      Fault("bytes used " + std::to_string(used) + " for " + std::to_string(bytes));
    const uint32_t heldCount = Word(start, rdir::kHeldCount);
    if (strict_ ? heldCount != held : heldCount < held) Fault("held count");
    return used;
  }

  const std::vector<uint8_t>& bytes_;
  bool strict_;
  uint64_t blocks_;
  std::vector<const char*> owners_;
  FileCheck result_;
};

inline FileCheck CheckComponentFile(const std::vector<uint8_t>& bytes, bool strict) {
  return ComponentFileChecker(bytes, strict).Run();
}

}  // namespace zelk::test
