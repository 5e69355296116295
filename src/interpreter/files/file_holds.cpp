// Holds stored in the file (of the whole file and of single components), the
// file's size limit and the file-information words.
#include <cstring>

#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

bool FileEngine::HeldByAnother() const {
  const uint32_t holder = directory_[rdir::kHolder];
  return holder != 0 && holder != call_.taskUser;
}

bool FileEngine::HoldFile(uint32_t holdType) {
  if (!Permits(perm::kHoldFile)) Fail(code::kUnauthorized);
  // A file with held components can be neither held nor released.
  if (HeldByAnother() || directory_[rdir::kHeldCount] != 0) return false;
  directory_[rdir::kHolder] = holdType != 0 ? call_.taskUser : 0;
  directory_[rdir::kHoldType] = holdType;
  WriteFirstDirectory();
  return true;
}

bool FileEngine::HoldComponent(int32_t component, uint32_t holdType) {
  if (!Permits(perm::kReadAccess)) Fail(code::kUnauthorized);
  if (HeldByAnother()) return false;
  if (component == 0) Fail(code::kComponentNotInFile);
  const uint32_t k = ResolveNumber(component);
  const Entry entry = CheckedEntry(k);
  if (entry.flags & rdir::kDamaged) Fail(code::kDataDamaged);
  Block header;
  ReadComponentHeader(entry.block, header);
  const uint32_t holder = header[comp::kHolder];
  if (directory_[rdir::kHeldCount] != 0 && holder != 0 && holder != call_.taskUser) return false;
  const bool wasHeld = header[comp::kHoldType] != 0;
  if (holdType != 0) {
    // The count rises before the header shows the hold: a count too high
    // only makes others look at headers; one too low would let them past it.
    if (!wasHeld) {
      directory_[rdir::kHeldCount] += 1;
      WriteFirstDirectory();
    }
    header[comp::kHolder] = call_.taskUser;
    header[comp::kHoldType] = holdType;
    WriteBlock(entry.block, header);
    return true;
  }
  if (wasHeld) {
    header[comp::kHolder] = 0;
    header[comp::kHoldType] = 0;
    WriteBlock(entry.block, header);
    if (directory_[rdir::kHeldCount] != 0) directory_[rdir::kHeldCount] -= 1;
    WriteFirstDirectory();
  }
  return true;
}

uint32_t FileEngine::SetFileSizeLimit(uint32_t limit) {
  if (HeldByAnother() || directory_[rdir::kHeldCount] != 0) Fail(code::kHeld);
  const uint32_t previous = directory_[rdir::kSizeLimit];
  directory_[rdir::kSizeLimit] = limit;
  WriteFirstDirectory();
  return previous;
}

void FileEngine::ReadFileInformation(uint32_t requiredBits, bool holdCheck, uint8_t* area,
                                     uint64_t room) {
  if (!Permits(requiredBits)) Fail(code::kUnauthorized);
  if (holdCheck) CheckFileReadHold();
  if (room < 500) Fail(code::kWsFull);
  // File number, size limit, bytes used, index entries, creation and update
  // stamps, the format word, held components, holder, hold type.
  for (int i = 0; i < 12; ++i) StoreWord(area + 4 * i, directory_[rdir::kFileNumber + i]);
  if (call_.mode != kTiedMode) return;
  StoreWord(area + 4 * 2,
            directory_[rdir::kLengthBlocks] * kBlockBytes + directory_[rdir::kBytesUsed]);
  StoreWord(area + 4 * 12, directory_[rdir::kBase]);
  StoreWord(area + 4 * 13, uint32_t(ties_.TiedFileSize(call_.tie)));
  StoreWord(area + 4 * 14, directory_[rdir::kOwner]);
  StoreWord(area + 4 * 15, directory_[rdir::kLastWriter]);
}

}  // namespace zelk
