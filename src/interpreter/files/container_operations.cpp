// The operations of a container file's file tables: another file's entry,
// the size limit of new files, the list of a user's files, a user's
// information and the renumbering of a file.
#include <algorithm>
#include <cstring>

#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

bool FileEngine::FindFile(uint32_t fileNumber) {
  call_.fileNumber = fileNumber;
  return FindFileEntry();
}

uint32_t FileEngine::SetNewFileLimit(uint32_t limit) {
  const uint32_t previous = fileTable_[ftab::kNewFileLimit];
  fileTable_[ftab::kNewFileLimit] = limit;
  WriteFirstFileTable();
  return previous;
}

uint32_t FileEngine::ListFileNumbers(uint8_t* area, uint64_t room) {
  const uint32_t count = fileTable_[ftab::kCount];
  if (4 * uint64_t(count) > room) Fail(code::kWsFull);
  Block other;
  uint64_t loaded = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // Each block of the run is read once, in turn; none past the last entry.
    const uint64_t index = FileTableEntryBlock(i);
    if (index != 0 && index != loaded) {
      ReadBlock(uint32_t(fileTableStart_ + index), other);
      loaded = index;
    }
    const Block& block = index == 0 ? fileTable_ : other;
    const uint32_t number = block[FileTableEntryWord(i) + ftab::kEntryFile];
    std::memcpy(area + 4 * i, &number, 4);
  }
  return count;
}

void FileEngine::ReadUserInformation(uint32_t words[8]) {
  for (int i = 0; i < 6; ++i) words[i] = fileTable_[ftab::kUser + i];
  uint64_t total = 0, longest = 0;
  const uint32_t runs = freeQueue_[fque::kCount];
  for (uint32_t r = 0; r < runs; ++r) {
    const uint64_t length = freeQueue_[fque::kFirstRun + 2 * int(r) + 1];
    total += length;
    longest = std::max(longest, length);
  }
  // Bytes beyond a word's reach show as the largest a word holds.
  words[6] = uint32_t(std::min<uint64_t>(total * kBlockBytes, UINT32_MAX));
  words[7] = uint32_t(std::min<uint64_t>(longest * kBlockBytes, UINT32_MAX));
}

bool FileEngine::RenumberFile(uint32_t newNumber, int32_t newPassnumber) {
  if (!Permits(perm::kResize)) Fail(code::kUnauthorized);
  if (HeldByAnother() || directory_[rdir::kHeldCount] != 0) return false;
  FileEntryWord(ftab::kEntryFile) = newNumber;
  directory_[rdir::kPassnumber] = uint32_t(newPassnumber);
  WriteFileEntryBlock();
  WriteFirstDirectory();
  return true;
}

}  // namespace zelk
