// Who may do what to a file: the caller's permission bits from the owner's
// word, everyone's word and a stored access matrix; storing and reading
// access matrices; the passnumber of a contained file.
#include <cstring>

#include "interpreter/engine/element_types.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

// Whether an access matrix's header words describe rows that fit its length.
bool MatrixFits(uint32_t length, uint32_t rows, uint32_t columns) {
  return (columns == 2 || columns == 3) && length >= 20 && length <= kBlockBytes &&
         20 + uint64_t(rows) * columns * 4 <= length;
}

}  // namespace

void FileEngine::ComputeFileAccess() {
  ReadBlock(directoryStart_, directory_);
  CheckDirectory(directoryStart_);
  directoryOtherIndex_ = 0;
  const uint32_t user = call_.taskUser;
  const uint32_t pass = uint32_t(call_.passnumber);
  const bool owner = user == directory_[rdir::kOwner];
  if (owner) {
    permission_ = directory_[rdir::kOwnerBits] | directory_[rdir::kEveryoneBits];
    if (permission_ != 0) return;
  } else {
    permission_ = directory_[rdir::kEveryoneBits];
  }
  const uint32_t matrixBlock = directory_[rdir::kAccessMatrix];
  if (matrixBlock == 0) return;
  Block matrix;
  ReadBlock(matrixBlock, matrix);
  const uint32_t rows = matrix[amat::kRows], columns = matrix[amat::kColumns];
  if (matrix[amat::kTag] != kAccessMatrixTag || !MatrixFits(matrix[amat::kLength], rows, columns))
    Fail(code::kDataDamaged);
  const uint32_t* row = &matrix[amat::kFirstRow];
  if (columns == 3) {
    // A later matching row overrides an earlier one; a matching row for
    // every user ends the scan.
    for (uint32_t r = 0; r < rows; ++r, row += 3) {
      if ((row[0] != 0 && row[0] != user) || row[2] != pass) continue;
      permission_ = row[1];
      if (row[0] == 0) return;
    }
    if (pass == 0 && owner) permission_ = perm::kAll;
    return;
  }
  for (uint32_t r = 0; r < rows; ++r, row += 2) {
    if (row[0] == user) {
      permission_ = row[1] | directory_[rdir::kEveryoneBits];
      return;
    }
  }
}

void FileEngine::CheckFilePassnumber() {
  if (uint32_t(call_.passnumber) != directory_[rdir::kPassnumber]) Fail(code::kLocked);
}

int32_t FileEngine::InternalComponentNumber(int32_t given) {
  const int64_t base = int32_t(directory_[rdir::kBase]);
  if (base == 0 || given == 0) return given;
  int64_t internal;
  if (given > 0) {
    // A number at or below the base names a dropped component.
    if (base >= given) Fail(code::kComponentNotInFile);
    internal = given - base;
  } else {
    // -j inserts before j: before a dropped component is no place.
    internal = given + base;
    if (base >= 0 && internal >= 0) Fail(code::kComponentNotInFile);
  }
  if (internal < INT32_MIN || internal > INT32_MAX) Fail(code::kComponentNotInFile);
  return int32_t(internal);
}

void FileEngine::StoreAccessMatrix(const uint8_t* matrix, uint32_t available) {
  const uint32_t length = available >= 8 ? LoadWord(matrix + 4) : 0;
  const uint32_t rows = available >= 20 ? LoadWord(matrix + 12) : 0;
  const uint32_t columns = available >= 20 ? LoadWord(matrix + 16) : 0;
  // A stored matrix must fit one block.
  if (length > kBlockBytes || length > available || !MatrixFits(length, rows, columns))
    Fail(code::kDomain);
  const uint32_t user = call_.taskUser;
  const bool owner = user == directory_[rdir::kOwner];
  if (!owner && !Permits(perm::kStoreOthersMatrix)) Fail(code::kUnauthorized);
  const uint32_t holder = directory_[rdir::kHolder];
  if ((holder != 0 && holder != user) || directory_[rdir::kHeldCount] != 0) Fail(code::kHeld);

  const uint32_t oldBlock = directory_[rdir::kAccessMatrix];
  directory_[rdir::kOwnerBits] = 0;
  directory_[rdir::kEveryoneBits] = 0;
  directory_[rdir::kAccessMatrix] = 0;
  // A 2-column matrix with at most one row for everyone and one for the
  // owner folds into the directory's two permission words.
  bool everyoneSeen = false, ownerSeen = false, mustStore = columns == 3;
  const uint8_t* row = matrix + 20;
  for (uint32_t r = 0; r < rows; ++r, row += 4 * columns) {
    const uint32_t rowUser = LoadWord(row), bits = LoadWord(row + 4);
    if (rowUser == 0) {
      directory_[rdir::kEveryoneBits] |= bits;
      mustStore |= everyoneSeen;
      everyoneSeen = true;
    } else if (rowUser == directory_[rdir::kOwner]) {
      directory_[rdir::kOwnerBits] |= bits;
      mustStore |= ownerSeen;
      ownerSeen = true;
    } else {
      mustStore = true;
    }
  }
  if (rows == 0) mustStore = false;
  if (mustStore) {
    if (columns == 3) directory_[rdir::kOwnerBits] = directory_[rdir::kEveryoneBits] = 0;
    // The new block is taken before the old one is given back, written and
    // marked used before the directory names it.
    const uint32_t block = Allocate(1);
    Block stored{};
    std::memcpy(stored.data(), matrix, length);
    stored[amat::kTag] = kAccessMatrixTag;
    WriteBlock(block, stored);
    WriteFreeQueue();
    directory_[rdir::kAccessMatrix] = block;
  }
  WriteFirstDirectory();
  if (oldBlock != 0) {
    Release(oldBlock, 1);
    WriteFreeQueue();
  }
}

uint32_t FileEngine::ReadAccessMatrix(uint8_t* area, uint64_t room) {
  const uint32_t user = call_.taskUser;
  if (user != directory_[rdir::kOwner] && !Permits(perm::kReadOthersMatrix)) Fail(code::kUnauthorized);
  if (room < 2 * kBlockBytes) Fail(code::kWsFull);
  const uint32_t holder = directory_[rdir::kHolder];
  if (holder != 0 && holder != user && (directory_[rdir::kHoldType] & 0xFFFF) != kSharedHold)
    Fail(code::kHeld);
  const uint32_t block = directory_[rdir::kAccessMatrix];
  if (block == 0) {
    const uint32_t everyone = directory_[rdir::kEveryoneBits];
    const uint32_t rows = everyone != 0 ? 2 : 1;
    StoreWord(area + 4, 20 + 8 * rows);
    StoreWord(area + 8, amat::kIntegerMatrixType);
    StoreWord(area + 12, rows);
    StoreWord(area + 16, 2);
    StoreWord(area + 20, directory_[rdir::kOwner]);
    StoreWord(area + 24, directory_[rdir::kOwnerBits]);
    if (rows == 2) {
      StoreWord(area + 28, 0);
      StoreWord(area + 32, everyone);
    }
    return 0;
  }
  Block matrix;
  ReadBlock(block, matrix);
  if (matrix[amat::kTag] != kAccessMatrixTag ||
      !MatrixFits(matrix[amat::kLength], matrix[amat::kRows], matrix[amat::kColumns]))
    Fail(code::kDataDamaged);
  std::memcpy(area, matrix.data(), kBlockBytes);
  return block;
}

}  // namespace zelk
