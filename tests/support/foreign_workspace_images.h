// Images as other machines and older versions saved them, made from images
// of this one: the other byte order (variables and definitions), and the
// old layout, laid out field by field from a big-endian image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interpreter/commands/line_record_walk.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/commands/workspace_byte_order.h"
#include "interpreter/commands/workspace_old_layout.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/system_variables.h"

namespace zelk::test {

namespace foreign_detail {
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
}  // namespace foreign_detail

// Writes a native array object (tag word first) in the other byte order,
// reading each length and offset before it is turned.
inline void ArrayToOtherOrder(uint8_t* object) {
  const uint32_t size = foreign_detail::Load32(object + obj::kSize);
  const uint16_t shapeBytes = foreign_detail::Load16(object + obj::kRankBytes);
  const uint8_t type = object[obj::kType];
  uint64_t count = 1;
  for (uint32_t i = 0; i < shapeBytes / 4u; ++i) count *= foreign_detail::Load32(object + obj::kShape + 4 * i);
  uint8_t* data = object + 12 + shapeBytes;
  switch (type) {
    case etype::kCharacter:
      break;
    case etype::kFloat:
      for (uint64_t i = 0; i < count; ++i) std::reverse(data + 8 * i, data + 8 * i + 8);
      break;
    case etype::kNested:
      if (count == 0) {
        if (size - (12u + shapeBytes) >= 12) ArrayToOtherOrder(data);
      } else {
        uint32_t previous = 0;
        for (uint64_t i = 0; i < count; ++i) {
          const uint32_t item = foreign_detail::Load32(data + 4 * i);
          if (item != previous) ArrayToOtherOrder(object + item);
          previous = item;
          SwapWord32(data + 4 * i);
        }
      }
      break;
    default:
      for (uint64_t i = 0; i < ElementDataBytes(type, count); i += 4) SwapWord32(data + i);
  }
  for (uint32_t i = 0; i < shapeBytes / 4u; ++i) SwapWord32(object + obj::kShape + 4 * i);
  SwapWord16(object + obj::kRankBytes);
  SwapWord32(object + obj::kSize);
}

// Writes a native definition object's own words in the other byte order
// (its size word and head are left to the caller): the next-line word, the
// header's signature and local count or a line's number, the label, every
// record length and every constant's count, and the header's time stamp.
inline void DefinitionToOtherOrder(uint8_t* object, bool header) {
  using foreign_detail::Load16;
  using foreign_detail::Load32;
  const uint32_t size = Load32(object + obj::kSize);
  uint32_t record = line::kFirstRecord;
  const uint32_t stamp = (uint32_t(Load16(object + record)) + 23) & ~3u;
  while (const uint16_t lengthField = Load16(object + record)) {
    const bool longForm = lengthField == line::kLongRecord;
    const uint32_t length = longForm ? Load32(object + record + 2) : lengthField;
    const uint32_t first = record + (longForm ? line::kLongFirstToken : line::kShortFirstToken);
    for (uint32_t p = record + length; p > first;) {
      const uint8_t last = object[p - 1];
      if (!(last & 1)) {
        p -= 2;
      } else if (!marker::IsConstant(last)) {
        p -= 1;
      } else {
        uint32_t count = Load16(object + p - 3);
        uint32_t field = p - 3;
        SwapWord16(object + field);
        if (count == marker::kLongCount) {
          field = p - 7;
          count = Load32(object + field);
          SwapWord32(object + field);
        }
        const uint32_t data = last == marker::kBoolean   ? 4 * ((count + 31) / 32)
                              : last == marker::kInteger ? 4 * count
                              : last == marker::kFloat   ? 8 * count
                                                         : count;
        p = field - data;
      }
    }
    if (longForm) SwapWord32(object + record + 2);
    SwapWord16(object + record);
    record += length;
  }
  if (header && stamp + fnobj::kStampBytes <= size) {
    SwapWord32(object + stamp);
    SwapWord32(object + stamp + 4);
  }
  SwapWord32(object + fnobj::kNextLine);
  if (header) {
    SwapWord16(object + fnobj::kSignature);
    SwapWord16(object + fnobj::kLocalCount);
  } else {
    SwapWord32(object + fnobj::kLineNumber);
  }
  SwapWord16(object + line::kLabel);
}

// The image as a machine of the other byte order would have saved it: its
// variables, its defined functions and operators, its groups and its shared
// names.
inline std::vector<uint8_t> InOtherOrder(std::vector<uint8_t> image) {
  uint8_t* base = image.data();
  const uint32_t heapTop = foreign_detail::Load32(base + hdr::kHeapTop);
  const uint32_t records = foreign_detail::Load16(base + hdr::kUserRecordCount);
  const int64_t recordsEnd = hdr::kUserRecords + symrec::kRecordBytes * int64_t(records);
  std::vector<uint32_t> arrays;
  std::vector<uint32_t> definitions;  // header objects
  std::vector<uint32_t> groups;
  std::vector<uint32_t> shares;
  for (int64_t record = hdr::kFixedRecords; record < recordsEnd; record += symrec::kRecordBytes) {
    const uint8_t kind = base[record + symrec::kKind] & symrec::kKindMask;
    const uint32_t value = foreign_detail::Load32(base + record + symrec::kValue);
    const bool array = (kind == symkind::kVariable && base[record + symrec::kNameLength] != 0) ||
                       record == sysvar::RecordOffset(0) || record == sysvar::RecordOffset(7);
    if (array && value != 0) arrays.push_back(value);
    const bool definition = base[record + symrec::kNameLength] != 0 && IsDefinedFunctionKind(kind);
    if (definition && value != 0) definitions.push_back(value);
    if (kind == symkind::kGroup && base[record + symrec::kNameLength] != 0 && value != 0)
      groups.push_back(value);
    if (kind == symkind::kSystemClassVariable && base[record + symrec::kNameLength] != 0 && value != 0)
      shares.push_back(value);
  }
  if (foreign_detail::Load32(base + hdr::kErrorMessage) != 0) arrays.push_back(foreign_detail::Load32(base + hdr::kErrorMessage));
  uint64_t at = uint64_t(recordsEnd) + 4;
  while (at < heapTop) {
    const uint32_t size = foreign_detail::Load32(base + at + obj::kSize);
    SwapWord32(base + at + obj::kBackPointer);
    SwapWord16(base + at + obj::kLineWord);
    at += uint64_t(size) + 4;
  }
  // Every object's size word is turned: an array's with the array.
  std::vector<uint32_t> objects;
  for (at = uint64_t(recordsEnd) + 4; at < heapTop; at += foreign_detail::Load32(base + at + obj::kSize) + 4ull)
    objects.push_back(uint32_t(at));
  for (uint32_t object : arrays) ArrayToOtherOrder(base + object);
  for (uint32_t object : definitions)
    for (bool header = true; object != 0; header = false) {
      const uint32_t next = foreign_detail::Load32(base + object + fnobj::kNextLine);
      DefinitionToOtherOrder(base + object, header);
      object = next;
    }
  for (uint32_t object : groups) SwapWord32(base + object + groupobj::kTextLength);
  for (uint32_t object : shares) {
    SwapWord32(base + object + shareobj::kProcessor);
    SwapWord32(base + object + shareobj::kHandle);
  }
  for (uint32_t object : objects)
    if (std::find(arrays.begin(), arrays.end(), object) == arrays.end())
      SwapWord32(base + object + obj::kSize);
  for (int64_t record = hdr::kFixedRecords; record < recordsEnd; record += symrec::kRecordBytes)
    SwapRecordWords(base, record);
  SwapWord32(base + heapTop);  // the stack's bottom word
  SwapHeaderWords(base);
  return image;
}


// The old layout of a big-endian image of the current one (nothing
// suspended): the header fields at their old places (format number 500,
// the marks at 1016 and 1020, the record count at 1012 as now), the records cut to name word, value word,
// kind and name length from 1176, the heap right after them, every link
// between an object and its owning record or header word following it,
// then the stack's bottom word; a definition's name tokens count the old
// records' bytes.
inline std::vector<uint8_t> InOldLayout(const std::vector<uint8_t>& image) {
  using namespace foreign_detail;
  constexpr uint16_t kOldFormatNumber = 500;
  const uint8_t* now = image.data();
  const uint32_t users = uint32_t(now[hdr::kUserRecordCount]) << 8 | now[hdr::kUserRecordCount + 1];
  const uint64_t records = symrec::kFixedRecordCount + users;
  const int64_t newHeapStart = hdr::kUserRecords + symrec::kRecordBytes * int64_t(users);
  const int64_t oldHeapStart = oldlayout::kRecords + oldlayout::kRecordBytes * int64_t(records);
  const int64_t delta = oldHeapStart - newHeapStart;  // old offset = current offset + delta
  const uint32_t heapTop = Big32(now + hdr::kHeapTop);
  std::vector<uint8_t> old(size_t(int64_t(heapTop) + delta + 4), 0);
  uint8_t* base = old.data();
  std::memcpy(base, now, size_t(hdr::kLock + 8));
  for (const OldHeaderField& f : kOldHeaderFields)
    std::memcpy(base + f.old, now + f.current, size_t(f.width));
  std::memcpy(base + hdr::kUserRecordCount, now + hdr::kUserRecordCount, 2);  // the same place
  base[0] = uint8_t(kOldFormatNumber >> 8);
  base[1] = uint8_t(kOldFormatNumber);
  base[oldlayout::kMarkByte] = oldlayout::kMark;
  base[oldlayout::kKindByte] = oldlayout::kKindMark;
  PutBig32(base + oldlayout::kHeapTop, uint32_t(heapTop + delta));
  if (const uint32_t hole = Big32(now + hdr::kLowestHole))
    PutBig32(base + oldlayout::kLowestHole, uint32_t(hole + delta));
  for (uint64_t k = 0; k < records; ++k)
    std::memcpy(base + oldlayout::kRecords + oldlayout::kRecordBytes * k,
                now + hdr::kFixedRecords + symrec::kRecordBytes * k, size_t(oldlayout::kRecordBytes));
  std::memcpy(base + oldHeapStart, now + newHeapStart, size_t(heapTop - newHeapStart));
  // Each live object's owner, found through its back pointer, names it at
  // its old place, and it names its owner's old place.
  for (int64_t at = newHeapStart + 4; at != int64_t(heapTop);
       at += int64_t(Big32(now + at + obj::kSize)) + 4) {
    const uint8_t tag = now[at + obj::kTag];
    if (tag & obj::kFree) continue;
    const int64_t owner = Big32(now + at + obj::kBackPointer);
    const uint32_t moved = uint32_t(at + delta);
    int64_t oldOwner = 0;
    int64_t oldSlot = 0;
    if (owner >= hdr::kFixedRecords && owner < newHeapStart) {
      oldOwner = oldlayout::kRecords + oldlayout::kRecordBytes * ((owner - hdr::kFixedRecords) /
                                                                  symrec::kRecordBytes);
      oldSlot = oldOwner + ((tag & obj::kOwnerKindMask) == obj::kOwnerSymbol ? symrec::kValue
                                                                             : symrec::kNameWord);
    } else if ((tag & obj::kOwnerKindMask) == obj::kOwnerObject) {
      // A function's line, owned by the object before it.
      oldOwner = owner + delta;
      oldSlot = oldOwner + fnobj::kNextLine;
    } else {
      for (const OldHeaderField& f : kOldHeaderFields)
        if (f.current == owner) oldOwner = oldSlot = f.old;
    }
    PutBig32(base + oldSlot, moved);
    PutBig32(base + moved + obj::kBackPointer, uint32_t(oldOwner));
    // A definition's name tokens held the old record's byte offset from the
    // first record: five times the token now.
    if ((base[moved + obj::kFlags] & obj::kHoldsNames) && (tag & obj::kOwnerKindMask) != obj::kOwnerHeader) {
      struct OldTokens {
        static uint16_t Half(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
        static uint32_t Word(const uint8_t* p) { return Big32(p); }
        static bool Name(uint8_t* p) {
          const uint16_t token = uint16_t(5 * Half(p));
          p[0] = uint8_t(token >> 8);
          p[1] = uint8_t(token);
          return true;
        }
      } tokens;
      tokens.Name(base + moved + line::kLabel);
      WalkLineRecords(base + moved, Big32(base + moved + obj::kSize), tokens);
    }
  }
  return old;
}

}  // namespace zelk::test
