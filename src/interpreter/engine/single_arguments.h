// Arguments read in place before any descriptor is loaded: the short ways of
// a dyadic call on single numbers (the scalar functions, reshape by one
// length) look at the argument entries themselves and leave everything else
// to the long way, which loads the arguments and raises the errors due.
#pragma once

#include <cstdint>
#include <cstring>

#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

// A single simple number an argument entry stands for: the entry's own
// object or a variable's value, of one element of a boolean, integer or float
// type.  `object` is 0 for anything else, which the long way loads and
// refuses with the error due.
struct SingleNumber {
  uint32_t object = 0;
  uint32_t holder = 0;  // the word that holds the object, which compaction re-aims
  uint32_t data = 0;
  uint32_t rank = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
};

[[gnu::always_inline]] inline SingleNumber SingleNumberOf(const Workspace& ws, uint32_t entryOffset) {
  const StackEntry e = ReadStackEntry(ws, entryOffset);
  // A left argument carries its own class.
  const uint8_t cls = ClassOf(e.tag);
  if (cls != syn::kValue && cls != syn::kLeftArgument) return {};
  uint32_t object = 0;
  uint32_t holder = entryOffset + entry::kValue;
  if (e.tag & entry::kOwns) {
    object = e.value;
  } else {
    const uint16_t token = e.value & 0xFFFF;
    const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
    if ((token & 1) || token / 2 >= records) return {};
    const int64_t record = RecordOfToken(token);
    // The record's kind and value through one range check.
    const uint8_t* fields = ws.at(record, symrec::kRecordBytes);
    const uint8_t kind = fields[symrec::kKind] & symrec::kKindMask;
    if (kind != symkind::kVariable && kind != symkind::kLabel) return {};
    holder = uint32_t(record + symrec::kValue);
    std::memcpy(&object, fields + symrec::kValue, 4);
  }
  if (object == 0) return {};
  SingleNumber n;
  // The object's type and rank through one range check, its shape through
  // another.
  const uint8_t* head = ws.at(object, obj::kShape);
  n.type = head[obj::kType];
  if (n.type != etype::kBoolean && n.type != etype::kInteger && n.type != etype::kFloat)
    return {};
  uint16_t rankBytes;
  std::memcpy(&rankBytes, head + obj::kRankBytes, 2);
  n.rank = rankBytes / 4u;
  if (n.rank != 0) {
    const uint8_t* shape = ws.at(int64_t(object) + obj::kShape, 4 * int64_t(n.rank));
    for (uint32_t i = 0; i < n.rank; ++i) {
      uint32_t extent;
      std::memcpy(&extent, shape + 4 * i, 4);
      if (extent != 1) return {};
    }
  }
  // The shape flags LoadArgument gives a single element.
  n.flags = n.rank == 0 ? desc::kSingle
                        : uint8_t(desc::kSingle | desc::kSingleOfArray |
                                  (n.rank == 1 ? desc::kRankOne : 0));
  n.object = object;
  n.holder = holder;
  n.data = object + obj::kShape + 4 * n.rank;
  return n;
}

}  // namespace zelk
