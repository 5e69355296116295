// Giving back the symbol references held by the name tokens of a stored line
// or function when its object is released.
#include <cstdint>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

// A name token must name a record of the table; anything else is damage.
void DropNameToken(Workspace& ws, uint32_t nameToken) {
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if (nameToken / 2 >= records) RaiseSystemError(ws);
  DropSymbolReference(ws, RecordOfToken(nameToken));
}

}  // namespace

void ReleaseNameReferences(Workspace& ws, uint32_t offset) {
  const int64_t objectEnd = int64_t(offset) + ws.u32(offset + obj::kSize);
  const uint16_t label = ws.u16(offset + line::kLabel);
  if (label != 0) DropNameToken(ws, label);

  int64_t record = int64_t(offset) + line::kFirstRecord;
  for (;;) {
    if (record + 2 > objectEnd) RaiseSystemError(ws);
    int64_t length = ws.u16(record);
    if (length == 0) return;
    int64_t lengthBytes = 2;
    if (length == line::kLongRecord) {
      length = ws.u32(record + 2);
      lengthBytes = 6;
    }
    const int64_t firstToken = record + lengthBytes + 1;
    int64_t end = record + length;
    if (length < lengthBytes + 1 || end > objectEnd ||
        ws.u8(firstToken - 1) != token::kLineStart)
      RaiseSystemError(ws);
    // Read the tokens from the record's end back to its start marker.
    while (end > firstToken) {
      const uint8_t last = ws.u8(end - 1);
      if ((last & 1) == 0) {
        if (end - 2 < firstToken) RaiseSystemError(ws);
        DropNameToken(ws, uint32_t(ws.u8(end - 2)) << 8 | last);
        end -= 2;
      } else {
        const int64_t start = SkipInlineConstant(ws, last, end - 1);
        if (start < firstToken || start >= end) RaiseSystemError(ws);
        end = start;
      }
    }
    record += length;
  }
}

}  // namespace zelk
