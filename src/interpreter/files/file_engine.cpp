// The engine call frame, its failure exit and the block readers and writers:
// raw transfers routed to the tied file or the file opened by name, and the
// converting transfers of the engine's fixed buffers.
#include "interpreter/files/file_engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/files/free_space.h"

namespace zelk {

using namespace compfile;

FileEngine::FileEngine(ComponentTieTable& ties) : ties_(ties), clock_(ReadFileTimestamp) {}

int FileEngine::RunBody(const EngineCall& call, void* body, void (*invoke)(void*)) {
  // One call at a time: an entry point is never reached from inside another.
  if (inCall_) return code::kIoError;
  call_ = call;
  inCall_ = true;
  ended_ = false;
  fileBlocks_ = 0;
  bytesAtStart_ = -1;
  grown_ = false;
  queueWritten_ = false;
  headRead_ = false;
  permission_ = 0;
  userEntry_ = -1;
  freeQueueRead_ = false;
  directoryOtherIndex_ = 0;
  fileTableOtherIndex_ = 0;
  copySource_ = 0;
  copyDestination_ = 0;
  // Whatever way the body leaves, the call ends: the lock or the file opened
  // by name is given back.
  struct CallEnd {
    FileEngine& engine;
    ~CallEnd() {
      // Never an exception out of here: the body may be leaving by one
      // (memory the system refused), and the call ends all the same.
      try {
        if (!engine.ended_) engine.EndFileOperation();
      } catch (...) {
      }
      engine.inCall_ = false;
    }
  } end{*this};
  try {
    invoke(body);
  } catch (const FileEngineFailure& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    // Memory the system refused: the file as it was, the call WS FULL.
    CutBackGrowth();
    return code::kWsFull;
  } catch (const std::length_error&) {
    CutBackGrowth();
    return code::kWsFull;
  }
  EndFileOperation();
  return code::kNone;
}

void FileEngine::Fail(int errorCode) {
  CutBackGrowth();
  EndFileOperation();
  throw FileEngineFailure{errorCode};
}

void FileEngine::CutBackGrowth() {
  if (ended_ || bytesAtStart_ < 0 || !grown_ || queueWritten_) return;
  grown_ = false;
  // The failure told is the write's, not the cut's: it is kept aside when
  // there is memory to keep it in; the cut is made either way.
  std::optional<ComponentTieTable::LastFailure> failure;
  try {
    failure = ties_.SaveLastFailure();
  } catch (const std::bad_alloc&) {
  }
  if (call_.mode == kTiedMode) {
    ties_.TruncateTiedFile(call_.tie, uint64_t(bytesAtStart_));
  } else {
    ties_.TruncateNamedFile(uint64_t(bytesAtStart_));
  }
  if (failure) ties_.RestoreLastFailure(std::move(*failure));
}

void FileEngine::EndFileOperation() {
  if (ended_) return;
  ended_ = true;
  if (call_.mode != kTiedMode) {
    ties_.CloseNamedFile();
  } else if (copySource_ == 0) {
    ties_.UnlockTiedFile(call_.tie);
  } else {
    ties_.UnlockTiedFile(copySource_);
    copySource_ = 0;
    if (copyDestination_ != 0) {
      // A copy that never got its name is not left behind, nor its tie.
      copyDestination_ = 0;
      ComponentTieTable::LastFailure failure = ties_.SaveLastFailure();
      ties_.EraseComponentFile(copyName_.data(), uint32_t(copyName_.size()), 0);
      ties_.RestoreLastFailure(std::move(failure));
    }
  }
}

int FileEngine::MapHostResult(int result) const {
  if (result == tiecode::kNotTied) return code::kNotInSystem;
  if (result == tiecode::kBusy) return code::kHeld;
  if (result == tiecode::kInterrupted) return code::kInterrupt;
  return code::kIoError;
}

// --- raw transfers ---------------------------------------------------------------------

void FileEngine::CheckReadable(uint64_t block, uint64_t blocks) {
  // A block the file does not hold can only come from a damaged count or
  // block number.
  if (block + blocks > fileBlocks_ || block + blocks > kEndBlock) Fail(code::kDataDamaged);
}

void FileEngine::CheckRun(uint64_t first, uint64_t length) {
  // A run named in the file must lie inside it and clear of the master
  // directory, the free queue and the user table.
  const uint64_t queue = master_[mdir::kFreeQueue];
  auto holds = [first, length](uint64_t block) { return block >= first && block - first < length; };
  if (length == 0 || first + length > fileBlocks_ || holds(kMasterBlock) || holds(queue) ||
      holds(queue + 1) || holds(master_[mdir::kUserTable]))
    Fail(code::kDataDamaged);
}

void FileEngine::ReadRaw(uint64_t block, void* buffer, uint64_t bytes) {
  CheckReadable(block, (bytes + kBlockBytes - 1) / kBlockBytes);
  const uint64_t position = block * kBlockBytes;
  if (headRead_ && position + bytes <= sizeof head_) {
    std::memcpy(buffer, head_ + position, bytes);
    return;
  }
  const int result = call_.mode == kTiedMode
                         ? ties_.ReadTiedFile(call_.tie, bytes, position, buffer)
                         : ties_.ReadNamedFile(bytes, position, buffer);
  if (result != tiecode::kDone) Fail(MapHostResult(result));
}

void FileEngine::WriteRaw(uint64_t block, const void* buffer, uint64_t bytes) {
  WriteRawAt(block * kBlockBytes, buffer, bytes);
}

void FileEngine::WriteRawAt(uint64_t position, const void* buffer, uint64_t bytes) {
  const uint64_t end = (position + bytes + kBlockBytes - 1) / kBlockBytes;
  if (end > kEndBlock) Fail(code::kDataDamaged);
  // Noted before the write: one that fails may still have lengthened the file.
  if (bytesAtStart_ >= 0 && position + bytes > uint64_t(bytesAtStart_)) grown_ = true;
  const int result = call_.mode == kTiedMode
                         ? ties_.WriteTiedFile(call_.tie, bytes, position, buffer)
                         : ties_.WriteNamedFile(bytes, position, buffer);
  if (result != tiecode::kDone) Fail(MapHostResult(result));
  fileBlocks_ = std::max(fileBlocks_, end);
  // The copy of the first blocks follows what is written over them.
  if (headRead_ && position < sizeof head_)
    std::memcpy(head_ + position, buffer, std::min<uint64_t>(bytes, sizeof head_ - position));
}

void FileEngine::ReadFileHead() {
  // The fixed blocks of a file as it is made (the master directory, the
  // queue, the user table and the first file table) in one read.
  headRead_ = false;
  if (fileBlocks_ < kFirstFreeBlock) return;
  ReadRaw(kMasterBlock, head_, sizeof head_);
  headRead_ = true;
}

void FileEngine::ReadBlock(uint32_t block, Block& into) {
  ReadRaw(block, into.data(), kBlockBytes);
  BigEndianWords(into.data(), kBlockWords);
}

void FileEngine::WriteBlock(uint32_t block, const Block& from) {
  Block disk = from;
  BigEndianWords(disk.data(), kBlockWords);
  WriteRaw(block, disk.data(), kBlockBytes);
}

// --- the fixed buffers ---------------------------------------------------------------------

void FileEngine::ReadFreeQueue() {
  ReadRaw(master_[mdir::kFreeQueue], freeQueue_.data(), 2 * kBlockBytes);
  BigEndianWords(freeQueue_.data(), fque::kWords);
  const uint32_t queue = master_[mdir::kFreeQueue];
  const uint32_t fixed[4] = {kMasterBlock, queue, queue + 1, master_[mdir::kUserTable]};
  if (!FreeQueueIsSound(freeQueue_, fixed, 4)) Fail(code::kDataDamaged);
  freeQueueRead_ = true;
}

void FileEngine::WriteFreeQueue() {
  // From the first write of the queue on (one that fails may have written
  // part of it), blocks past the old end may be counted as used.
  queueWritten_ = true;
  FreeQueueWords disk = freeQueue_;
  BigEndianWords(disk.data(), fque::kWords);
  WriteRaw(master_[mdir::kFreeQueue], disk.data(), 2 * kBlockBytes);
}

void FileEngine::WriteUserTable() { WriteBlock(master_[mdir::kUserTable], userTable_); }

void FileEngine::ReadFirstFileTable() {
  fileTableStart_ = userTable_[userEntry_ + utab::kEntryFileTable];
  ReadBlock(fileTableStart_, fileTable_);
  CheckFileTable(fileTable_, fileTableStart_);
  fileTableOtherIndex_ = 0;
}

void FileEngine::WriteFirstFileTable() { WriteBlock(fileTableStart_, fileTable_); }

void FileEngine::WriteFirstDirectory() { WriteBlock(directoryStart_, directory_); }

uint32_t FileEngine::Allocate(uint32_t blocks) {
  if (!freeQueueRead_) Fail(code::kIoError);  // an operation that allocates reads the queue first
  uint32_t first = 0;
  if (!AllocateRun(freeQueue_, blocks, first)) Fail(code::kDiskFull);
  return first;
}

void FileEngine::Release(uint32_t first, uint32_t length) {
  if (length != 0) ReleaseRun(freeQueue_, first, length);
}

uint32_t FileEngine::Timestamp(uint32_t& time) const { return clock_(time); }

}  // namespace zelk
