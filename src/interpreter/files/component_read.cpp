// Reading a component, its header fields and its sizes; none of these
// writes to the file.
#include <cstring>

#include "interpreter/engine/byte_order.h"
#include "interpreter/files/file_engine.h"

namespace zelk {

using namespace compfile;

namespace {

void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// Whether a hold by someone other than `user` keeps `user` from reading:
// every hold type but the shared one does.
bool HoldBlocksReading(uint32_t holder, uint32_t holdType, uint32_t user) {
  return holder != 0 && holder != user && (holdType & 0xFFFF) != kSharedHold;
}

// Whether the stored array lies in the other byte order: the header's mark
// says so; only without one is it judged from the object.
bool StoredInForeignOrder(const Block& header, const uint8_t* object) {
  switch (header[comp::kByteOrder]) {
    case comp::kLittleEndianArray: return kNativeIsBigEndian;
    case comp::kBigEndianArray: return !kNativeIsBigEndian;
    default: return ArrayLooksForeign(object);
  }
}

uint32_t ObjectLength(const uint8_t* object, bool foreign) {
  uint32_t length;
  std::memcpy(&length, object + 4, 4);
  return foreign ? __builtin_bswap32(length) : length;
}

}  // namespace

uint32_t FileEngine::ResolveNumber(int32_t component) {
  const uint64_t count = ComponentCount();
  const int64_t k = component == 0 ? int64_t(count) : component;
  if (k <= 0 || uint64_t(k) > count) Fail(code::kComponentNotInFile);
  return uint32_t(k);
}

void FileEngine::CheckReadHold(const Block& header) {
  if (directory_[rdir::kHeldCount] != 0 &&
      HoldBlocksReading(header[comp::kHolder], header[comp::kHoldType], call_.taskUser))
    Fail(code::kHeld);
}

void FileEngine::CheckFileReadHold() {
  if (HoldBlocksReading(directory_[rdir::kHolder], directory_[rdir::kHoldType], call_.taskUser))
    Fail(code::kHeld);
}

ComponentRead FileEngine::ReadComponent(int32_t component, uint8_t* area, uint64_t room) {
  if (!Permits(perm::kRead)) Fail(code::kUnauthorized);
  CheckFileReadHold();
  const uint32_t k = ResolveNumber(component);
  const Entry entry = CheckedEntry(k);
  if (entry.flags & rdir::kDamaged) Fail(code::kDataDamaged);
  Block header;
  ReadComponentHeader(entry.block, header);
  CheckReadHold(header);
  ComponentRead read;
  read.dataBlocks = header[comp::kBlocks] - 1;
  const uint64_t bytes = uint64_t(read.dataBlocks) * kBlockBytes;
  if (bytes > room) Fail(code::kWsFull);
  ReadRaw(entry.block + 1, area, bytes);
  read.foreignOrder = StoredInForeignOrder(header, area);
  read.objectLength = ObjectLength(area, read.foreignOrder);
  if (read.objectLength < 12 || read.objectLength > bytes) Fail(code::kDataDamaged);
  return read;
}

void FileEngine::ReadComponentInformation(int32_t component, uint32_t requiredBits,
                                          bool holdCheck, uint8_t* area, uint64_t room) {
  if (!Permits(requiredBits)) Fail(code::kUnauthorized);
  if (holdCheck) CheckFileReadHold();
  if (room < kBlockBytes) Fail(code::kWsFull);
  const uint32_t k = ResolveNumber(component);
  const Entry entry = CheckedEntry(k);
  if (entry.flags & rdir::kDamaged) Fail(code::kDataDamaged);
  Block header;
  ReadComponentHeader(entry.block, header);
  if (holdCheck) CheckReadHold(header);
  // File number, number when written, writer, date, time, bytes, present
  // number, holder, hold type.
  for (int i = 0; i < 9; ++i) StoreWord(area + 4 * i, header[comp::kFileNumber + i]);
  StoreWord(area + 4 * 6, k);
}

uint32_t FileEngine::ReadComponentSize(int32_t component, uint8_t* area, uint64_t room) {
  if (room < kBlockBytes) Fail(code::kWsFull);
  const uint32_t k = ResolveNumber(component);
  const Entry entry = CheckedEntry(k);
  Block header;
  ReadComponentHeader(entry.block, header);
  const uint32_t bytes = header[comp::kBytes];
  if (bytes != header[comp::kBlocks] * kBlockBytes) Fail(code::kDataDamaged);
  uint8_t first[kBlockBytes];
  ReadRaw(entry.block + 1, first, kBlockBytes);
  const uint32_t length = ObjectLength(first, StoredInForeignOrder(header, first));
  StoreWord(area, length);
  StoreWord(area + 4, bytes - kBlockBytes);
  return length;
}

}  // namespace zelk
