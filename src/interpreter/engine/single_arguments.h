// Arguments read in place before any descriptor is loaded: the short ways of
// a dyadic call on single numbers (the scalar functions, reshape by one
// length) look at the argument entries themselves and leave everything else
// to the long way, which loads the arguments and raises the errors due.
#pragma once

#include <cstdint>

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
    const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
    if (kind != symkind::kVariable && kind != symkind::kLabel) return {};
    holder = uint32_t(record + symrec::kValue);
    object = ws.u32(holder);
  }
  if (object == 0) return {};
  SingleNumber n;
  n.type = ws.u8(object + obj::kType);
  if (n.type != etype::kBoolean && n.type != etype::kInteger && n.type != etype::kFloat)
    return {};
  n.rank = ArrayRank(ws, object);
  for (uint32_t i = 0; i < n.rank; ++i)
    if (ws.u32(object + obj::kShape + 4 * i) != 1) return {};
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
