// The symbol table: sixteen fixed records for the classic system variables,
// then the user records, probed from a start chosen by a name's first letter.
// Lookup, adding a name, counting references and a name's text.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Symbol record fields (offsets within a 16-byte record).
namespace symrec {
constexpr int64_t kNameWord = 0;   // short name packed, or the offset of the name object
constexpr int64_t kValue = 4;
constexpr int64_t kKind = 8;       // bit 7: localised by a running function
constexpr int64_t kNameLength = 9; // 0: a free record
constexpr int64_t kReferences = 10;  // u16
constexpr int64_t kLastWord = 12;
constexpr uint8_t kLocalised = 0x80;
constexpr uint8_t kKindMask = 0x7F;
constexpr int kMaxNameLength = 30;
constexpr int kShortNameLength = 3;   // names up to this long live in the name word
constexpr uint16_t kMaxReferences = 0xFFFF;
constexpr int kFixedRecordCount = 16;
constexpr int kBucketCount = 27;
}  // namespace symrec

// Symbol kinds (kind AND 127).
namespace symkind {
constexpr uint8_t kNiladicFunction = 0;
constexpr uint8_t kMonadicFunction = 1;
constexpr uint8_t kDyadicFunction = 2;
constexpr uint8_t kVariable = 3;
constexpr uint8_t kLabel = 4;
constexpr uint8_t kFixedSystemVariable = 5;
constexpr uint8_t kSystemNiladic = 6;     // system variable or niladic system function
constexpr uint8_t kSystemClassVariable = 7;
constexpr uint8_t kGroup = 8;
constexpr uint8_t kSystemFunction = 9;
constexpr uint8_t kClass21Function = 10;
constexpr uint8_t kMonadicOperatorMonadic = 11;
constexpr uint8_t kMonadicOperatorDyadic = 12;
constexpr uint8_t kDyadicOperatorMonadic = 13;
constexpr uint8_t kDyadicOperatorDyadic = 14;
constexpr uint8_t kUndefined = 15;
constexpr int kCount = 16;
}  // namespace symkind

// The syntactic class of each symbol kind (128: not allowed in an
// expression) and the value ⎕NC gives for it.
extern const uint8_t kSyntacticClassOfKind[symkind::kCount];
extern const uint8_t kNameClassOfKind[symkind::kCount];

// The header slots a new system name takes its value and kind from.
namespace symhdr {
constexpr int64_t kNameBuffer = 56;      // the name being looked up or added
constexpr int64_t kNewSystemValue = 96;  // u32
constexpr int64_t kNewSystemKind = 100;  // u8
}  // namespace symhdr

// Offsets: a record's offset from a name token, and back.
constexpr int64_t RecordOfToken(uint32_t token) { return 1016 + 8 * int64_t(token); }
constexpr uint32_t TokenOfRecord(int64_t record) { return uint32_t((record - 1016) / 8); }

// Looks up the name in the header's name buffer.  Returns 0 when found (the
// position is 16 x the record's index) and 1 when not (position 0).  In both
// cases `freeRecord` is the offset of the first free record met, or 0.
int LookupSymbol(Workspace& ws, uint32_t* freeRecord, uint32_t* position, int nameLength);

// Makes the free record a new undefined name from the name buffer and returns
// its position.  A name of four or more characters gets a name object below
// the name-allocation pointer (header 440), which moves down; the caller has
// made sure there is room.  A ⎕ name takes its value and kind from header
// 96 and 100.
uint32_t AddSymbol(Workspace& ws, uint32_t freeRecord, int nameLength);

// Counts one more reference.  Returns false, leaving the count at 65535,
// when the count is full.
bool AddSymbolReference(Workspace& ws, int64_t record);

// Gives back one reference; at 0 the record and its name object are freed.
// Fixed records (kind 5) are never counted.
void DropSymbolReference(Workspace& ws, int64_t record);

// Copies the name of a token's record into the number text buffer (length at
// header 56, characters from 58) and returns the offset one past the last.
int64_t SymbolNameText(Workspace& ws, uint32_t token);

}  // namespace zelk
