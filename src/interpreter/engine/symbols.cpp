// Symbol records: the probe from a name's bucket with wrap-around, adding a
// name with its name object, reference counting and a name's text.
#include "interpreter/engine/symbols.h"

#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

const uint8_t kNameClassOfKind[symkind::kCount] = {
    3, 3, 3, 2, 1, 2, 2, 2, 5, 3, 3, 4, 4, 4, 4, 0,
};

namespace {

constexpr int64_t kNameCharacters = nameobj::kCharacters;

uint32_t ShortNameWord(const Workspace& ws, int nameLength) {
  uint8_t c[3] = {0, 0, 0};
  for (int i = 0; i < nameLength && i < 3; ++i) c[i] = ws.u8(symhdr::kNameBuffer + i);
  return PackNameWord(uint8_t(nameLength), c);
}

}  // namespace

int LookupSymbol(Workspace& ws, uint32_t* freeRecord, uint32_t* position, int nameLength) {
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  const uint32_t perBucket = ws.u16(hdr::kRecordsPerBucket);
  uint8_t first = ws.u8(symhdr::kNameBuffer) & 0x7F;
  if (first == ch::kQuad) first = ch::kDelta;
  uint32_t bucket = first >= ch::kCapitalA ? uint32_t(first - ch::kCapitalA) : 0;
  if (bucket >= uint32_t(symrec::kBucketCount)) bucket = 0;
  uint32_t index = count == 0 ? 0 : (bucket * perBucket) % count;

  const bool isShort = nameLength <= symrec::kShortNameLength;
  const uint32_t word = isShort ? ShortNameWord(ws, nameLength) : 0;
  const uint8_t* name = ws.at(symhdr::kNameBuffer, nameLength);
  *freeRecord = 0;
  *position = 0;
  for (uint32_t examined = 0; examined < count; ++examined) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(index);
    const uint8_t length = ws.u8(record + symrec::kNameLength);
    if (length == 0) {
      if (*freeRecord == 0) *freeRecord = uint32_t(record);
    } else if (length == nameLength) {
      const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
      const bool match =
          isShort ? nameWord == word
                  : nameWord != 0 &&
                        std::memcmp(ws.at(int64_t(nameWord) + kNameCharacters, nameLength), name,
                                    size_t(nameLength)) == 0;
      if (match) {
        *position = uint32_t(record - hdr::kFixedRecords);
        return 0;
      }
    }
    if (++index == count) index = 0;
  }
  return 1;
}

uint32_t AddSymbol(Workspace& ws, uint32_t freeRecord, int nameLength) {
  const int64_t record = freeRecord;
  ws.setU32(record + symrec::kValue, 0);
  ws.setU8(record + symrec::kKind, symkind::kUndefined);
  ws.setU16(record + symrec::kReferences, 0);
  ws.setU32(record + symrec::kLastWord, 0);
  ws.setU8(record + symrec::kNameLength, uint8_t(nameLength));
  if (nameLength <= symrec::kShortNameLength) {
    ws.setU32(record + symrec::kNameWord, ShortNameWord(ws, nameLength));
  } else {
    // Below the name-allocation pointer: its back-pointer word, then the object.
    const uint32_t size = nameobj::SizeFor(uint32_t(nameLength));
    const uint32_t pointer = ws.u32(hdr::kNameAllocation) - (size + 4);
    const uint32_t object = pointer + 4;
    ws.setU32(hdr::kNameAllocation, pointer);
    ws.setU32(object + obj::kBackPointer, uint32_t(record));
    ws.setU8(object + obj::kTag, obj::kOwnerHeader);
    ws.setU8(object + obj::kFlags, 0);
    ws.setU16(object + obj::kLineWord, 0);
    ws.setU32(object + obj::kSize, size);
    std::memset(ws.at(object + kNameCharacters, size - kNameCharacters), 0,
                size - kNameCharacters);
    std::memcpy(ws.at(object + kNameCharacters, nameLength), ws.at(symhdr::kNameBuffer, nameLength),
                size_t(nameLength));
    ws.setU32(record + symrec::kNameWord, object);
  }
  if (ws.u8(symhdr::kNameBuffer) == ch::kQuad) {
    ws.setU32(record + symrec::kValue, ws.u32(symhdr::kNewSystemValue));
    ws.setU8(record + symrec::kKind, ws.u8(symhdr::kNewSystemKind));
  }
  return uint32_t(record - hdr::kFixedRecords);
}

bool AddSymbolReference(Workspace& ws, int64_t record) {
  const uint16_t count = ws.u16(record + symrec::kReferences);
  if (count == symrec::kMaxReferences) return false;
  ws.setU16(record + symrec::kReferences, uint16_t(count + 1));
  return true;
}

void DropSymbolReference(Workspace& ws, int64_t record) {
  if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) == symkind::kFixedSystemVariable) return;
  // A record that is already free, or holds no reference, means a damaged
  // workspace: the reference counts no longer agree with the lines.
  const uint8_t length = ws.u8(record + symrec::kNameLength);
  const uint16_t count = ws.u16(record + symrec::kReferences);
  if (length == 0 || count == 0) RaiseSystemError(ws);
  ws.setU16(record + symrec::kReferences, uint16_t(count - 1));
  if (count != 1) return;
  const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
  if (length > symrec::kShortNameLength && nameWord != 0) ReleaseObject(ws, nameWord);
  std::memset(ws.at(record, symrec::kRecordBytes), 0, symrec::kRecordBytes);
}

int64_t SymbolNameText(Workspace& ws, uint32_t token) {
  const int64_t record = RecordOfToken(token);
  const uint8_t length = ws.u8(record + symrec::kNameLength);
  ws.setU16(hdr::kNumberTextLength, length);
  const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
  if (length <= symrec::kShortNameLength) {
    for (int i = 0; i < length; ++i)
      ws.setU8(hdr::kNumberText + i, uint8_t(nameWord >> (16 - 8 * i)));
  } else {
    std::memmove(ws.at(hdr::kNumberText, length), ws.at(int64_t(nameWord) + kNameCharacters, length),
                 length);
  }
  return hdr::kNumberText + length;
}

uint32_t CountUsedSymbols(const Workspace& ws) {
  const uint32_t records = ws.u16(hdr::kUserRecordCount);
  uint32_t used = 0;
  for (uint32_t i = 0; i < records; ++i)
    if (ws.u8(hdr::kUserRecords + symrec::kRecordBytes * i + symrec::kNameLength) != 0) ++used;
  return used;
}

}  // namespace zelk
