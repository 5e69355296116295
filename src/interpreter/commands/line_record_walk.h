// Walking the records of a stored line object (a function's header or one
// of its lines) as a workspace file holds it, before its words are in this
// machine's order: the conversions of foreign and old images share it.
#pragma once

#include <cstdint>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/line_markers.h"

namespace zelk {

// Steps over the records of the line object `bytes` of `size` bytes, and
// over each statement's tokens from its end to its first, as the executor
// reads them: a name token (two bytes, the second even), a symbol (one odd
// byte), or a constant (its data, its count, its marker).  `fields.Half(p)`
// and `fields.Word(p)` give a length or count field's value (turning it
// first where the caller converts), `fields.Name(p)` sees each name token.
// Every length is held inside the object before it is followed.  Returns
// the offset of the end word, or 0 when a record or constant runs outside
// its object or statement (or `Name` refuses a token).
template <class Fields>
uint64_t WalkLineRecords(uint8_t* bytes, uint64_t size, Fields& fields) {
  uint64_t record = line::kFirstRecord;
  for (;;) {
    if (record + 2 > size) return 0;
    uint64_t length = fields.Half(bytes + record);
    if (length == 0) return record;
    uint64_t first = record + line::kShortFirstToken;
    if (length == line::kLongRecord) {
      if (record + line::kLongFirstToken > size) return 0;
      length = fields.Word(bytes + record + 2);
      first = record + line::kLongFirstToken;
    }
    if (length < first - record || record + length + 2 > size) return 0;
    for (uint64_t p = record + length; p > first;) {
      const uint8_t last = bytes[p - 1];
      if (!(last & 1)) {
        if (p < first + 2 || !fields.Name(bytes + p - 2)) return 0;
        p -= 2;
        continue;
      }
      if (!marker::IsConstant(last)) {
        --p;
        continue;
      }
      const uint64_t at = p - 1;
      if (at < first + 2) return 0;
      uint64_t countField = at - 2;
      uint64_t count = fields.Half(bytes + countField);
      if (count == marker::kLongCount) {
        if (at < first + 6) return 0;
        countField = at - 6;
        count = fields.Word(bytes + countField);
      }
      uint64_t dataBytes = count;
      if (last == marker::kBoolean) dataBytes = ElementDataBytes(etype::kBoolean, count);
      if (last == marker::kInteger) dataBytes = 4 * count;
      if (last == marker::kFloat) dataBytes = 8 * count;
      if (dataBytes > countField - first) return 0;
      p = countField - dataBytes;
    }
    record += length;
  }
}

}  // namespace zelk
