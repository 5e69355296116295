// Duplicating a tied file: every component, the access matrix and the
// directory's fields copied into a new file, which is made under a
// temporary name and takes its own name only once it is whole.
#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/byte_order.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

// The directory words a copy takes from its source; the hold words and the
// passnumber stay as the copy was created (nobody holds it, passnumber 0).
constexpr int kCopiedDirectoryWords[] = {
    rdir::kOwner,       rdir::kSizeLimit,   rdir::kBytesUsed,  rdir::kCount,
    rdir::kCreationDate, rdir::kCreationTime, rdir::kUpdateDate, rdir::kUpdateTime,
    rdir::kOwnerBits,   rdir::kEveryoneBits, rdir::kBase,      rdir::kLastWriter,
    rdir::kLastWriter + 1,
};

struct BlockRun {
  uint32_t first;
  uint32_t blocks;
};

}  // namespace

void FileEngine::DuplicateFile(const uint8_t* temporaryName, uint32_t temporaryLength,
                               const uint8_t* name, uint32_t length, uint8_t* buffer,
                               uint64_t bufferBytes) {
  const uint64_t pieceBlocks = bufferBytes / kBlockBytes;
  if (pieceBlocks == 0) Fail(code::kWsFull);

  // Everything the copy needs of the source, read and checked while the
  // engine's buffers still hold the source.
  const Block source = directory_;
  const uint64_t count = ComponentCount();
  std::vector<BlockRun> runs;
  runs.reserve(count);
  for (uint64_t k = 1; k <= count; ++k) {
    const Entry entry = CheckedEntry(k);
    Block header;
    ReadComponentHeader(entry.block, header);
    runs.push_back(BlockRun{entry.block, header[comp::kBlocks]});
  }
  uint8_t matrix[kBlockBytes];
  const bool hasMatrix = source[rdir::kAccessMatrix] != 0;
  if (hasMatrix) ReadRaw(source[rdir::kAccessMatrix], matrix, kBlockBytes);

  // The copy, made and tied exclusively under the temporary name.  From
  // here the end of the call erases it unless it gets its name.
  const int32_t sourceTie = call_.tie;
  const int32_t copyTie = ties_.NextFreeTieNumber();
  copyName_.assign(temporaryName, temporaryName + temporaryLength);
  if (ties_.CreateTieComponentFile(temporaryName, temporaryLength, copyTie) != 0)
    Fail(code::kIoError);
  copySource_ = sourceTie;
  copyDestination_ = copyTie;
  call_.tie = copyTie;
  call_.passnumber = 0;
  fileBlocks_ = 0;
  headRead_ = false;
  WriteNewFileBlocks();
  LocateFileEntry(true);  // loads the copy's buffers; its file 1 is not there yet
  bytesAtStart_ = -1;     // a copy that fails is erased whole
  const uint32_t directoryBlocks = source[rdir::kLengthBlocks];
  CreateFileEntry(directoryBlocks);

  // The directory run is built whole and written once, after the data it
  // names.
  std::vector<Block> run(directoryBlocks, Block{});
  run[0] = directory_;
  for (const int word : kCopiedDirectoryWords) run[0][word] = source[word];
  if (hasMatrix) {
    const uint32_t block = Allocate(1);
    WriteRaw(block, matrix, kBlockBytes);
    run[0][rdir::kAccessMatrix] = block;
  }
  for (uint64_t k = 1; k <= count; ++k) {
    const BlockRun from = runs[k - 1];
    const uint32_t first = Allocate(from.blocks);
    for (uint64_t done = 0; done < from.blocks;) {
      const uint64_t blocks = std::min<uint64_t>(pieceBlocks, from.blocks - done);
      if (ties_.ReadTiedFile(sourceTie, blocks * kBlockBytes, (from.first + done) * kBlockBytes,
                             buffer) != tiecode::kDone)
        Fail(code::kIoError);
      WriteRaw(first + done, buffer, blocks * kBlockBytes);
      done += blocks;
    }
    Block& block = run[DirectoryEntryBlock(k)];
    const int word = int(DirectoryEntryByte(k) / 4);
    block[word] = first;
    block[word + 1] = 0;  // a copy starts undamaged and unheld
    uint32_t& allocated = fileTable_[ftab::kBytesAllocated];
    allocated = uint32_t(std::min<uint64_t>(uint64_t(allocated) + uint64_t(from.blocks) * kBlockBytes,
                                            UINT32_MAX));
  }
  for (Block& block : run) BigEndianWords(block.data(), kBlockWords);
  WriteRaw(directoryStart_, run.data(), uint64_t(directoryBlocks) * kBlockBytes);
  WriteFreeQueue();
  WriteFirstFileTable();

  if (ties_.RenameComponentFile(nullptr, 0, name, length, copyTie) != 0) Fail(code::kIoError);
  // Named and whole: the copy stays, untied; the end of the call unlocks
  // the source.
  copyDestination_ = 0;
  ties_.UntieComponentFile(copyTie);
  call_.tie = sourceTie;
}

}  // namespace zelk
