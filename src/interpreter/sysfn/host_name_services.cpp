// The front end's name services: one object's text, and a class's names.
#include "interpreter/sysfn/host_name_services.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/record_sort.h"

namespace zelk {

namespace {

bool IsCharacterMatrix(const Workspace& ws, uint32_t value) {
  return ws.u8(value + obj::kType) == etype::kCharacter && ws.u16(value + obj::kRankBytes) == 8;
}

bool IsLockedFunction(const Workspace& ws, uint32_t function) {
  return (ws.u8(function + line::kFlagsByte) & fnobj::kLocked) != 0;
}

// The free workspace a listing may take: up to the stack, less the 16-byte
// block and 8 bytes kept free.
uint64_t ListingRoom(const Workspace& ws) {
  const uint64_t top = uint64_t(ws.u32(hdr::kHeapTop)) + 16 + 8;
  const uint64_t stack = ws.u32(hdr::kStackPointer);
  return stack > top ? stack - top : 0;
}

}  // namespace

HostListing ListObjectForHost(Workspace& ws, const uint8_t* name, uint32_t length) {
  HostListing listing;
  const NameField field = ParseNameAndLookup(ws, name, length);
  if (field.kind == NameField::kUnknown) listing.code = HostListing::kNoValue;
  if (field.kind != NameField::kFound) return listing;
  const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
  const uint32_t value = ws.u32(field.record + symrec::kValue);
  const uint64_t room = ListingRoom(ws);
  if (kind == symkind::kUndefined) {
    listing.code = HostListing::kNoValue;
    return listing;
  }
  std::vector<std::vector<uint8_t>> lines;
  if (kind == symkind::kVariable) {
    if (!IsCharacterMatrix(ws, value)) return listing;
    // The name on a line of its own, then the rows without trailing blanks.
    while (length > 0 && IsBlankOrTab(name[length - 1])) --length;
    while (length > 0 && IsBlankOrTab(name[0])) ++name, --length;
    lines.emplace_back(name, name + length);
    const uint64_t rows = ws.u32(value + obj::kShape);
    const uint64_t width = ws.u32(value + obj::kShape + 4);
    uint64_t bytes = length;
    for (uint64_t r = 0; r < rows && bytes < room; ++r) {
      const uint8_t* row = ws.at(value + obj::kShape + 8 + int64_t(r * width), int64_t(width));
      uint64_t used = width;
      while (used > 0 && row[used - 1] == ch::kBlank) --used;
      lines.emplace_back(row, row + used);
      bytes += used + 1;
    }
    if (rows == 0) lines.emplace_back();
    listing.kind = 1;
  } else {
    if (!IsDefinedFunctionKind(kind) || IsLockedFunction(ws, value)) return listing;
    FunctionTimeStamp(ws, value, &listing.time, &listing.date);
    // A line the lister found no room for stands as a text that fills the room.
    if (!ListFunctionLines(ws, field.record, &lines)) lines.assign(1, std::vector<uint8_t>(room));
    listing.kind = 0;
  }
  // The lines between newline codes, all inside the room.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) listing.text.push_back(ch::kNewline);
    listing.text.insert(listing.text.end(), lines[i].begin(), lines[i].end());
    if (listing.text.size() >= room) {
      listing = HostListing{};
      listing.code = HostListing::kNoRoom;
      return listing;
    }
  }
  listing.code = HostListing::kListed;
  return listing;
}

namespace {

bool TakenForHost(const Workspace& ws, int nameClass, int64_t record) {
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  const uint32_t value = ws.u32(record + symrec::kValue);
  return nameClass == kHostFunctionClass
             ? IsDefinedFunctionKind(kind) && !IsLockedFunction(ws, value)
             : nameClass == kHostVariableClass && kind == symkind::kVariable && IsCharacterMatrix(ws, value);
}

}  // namespace

uint32_t CountNamesForHost(Workspace& ws, int nameClass, uint32_t& longest) {
  longest = 0;
  uint32_t counted = 0;
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(k);
    const uint8_t length = ws.u8(record + symrec::kNameLength);
    if (length == 0 || !TakenForHost(ws, nameClass, record)) continue;
    ++counted;
    longest = std::max<uint32_t>(longest, length);
  }
  return counted;
}

uint32_t ListNamesForHost(Workspace& ws, int nameClass, uint8_t* buffer, uint64_t bufferLength,
                          uint32_t rowCount, uint32_t rowWidth) {
  if (bufferLength != 0) std::memset(buffer, ch::kBlank, bufferLength);
  if (rowCount == 0 || rowWidth == 0) return 0;
  const uint64_t rows = std::min<uint64_t>(rowCount, bufferLength / rowWidth);
  uint32_t written = 0;
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t k = 0; k < count && written < rows; ++k) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(k);
    if (ws.u8(record + symrec::kNameLength) == 0) continue;
    if (!TakenForHost(ws, nameClass, record)) continue;
    const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
    const uint64_t length = uint64_t(end - hdr::kNumberText);
    if (length > rowWidth) continue;
    std::memcpy(buffer + uint64_t(written) * rowWidth, ws.at(hdr::kNumberText, int64_t(length)),
                length);
    ++written;
  }
  SortFixedRecords(buffer, written, rowWidth);
  return written;
}

}  // namespace zelk
