// The symbol table: sixteen fixed records for the classic system variables,
// then the user records, probed from a start chosen by a name's first letter.
// Lookup, adding a name, counting references and a name's text.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

// The value ⎕NC gives for each symbol kind (the syntactic class of each is
// kClassByKind of parse_tables.h).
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

// The number of user records that hold a name.
uint32_t CountUsedSymbols(const Workspace& ws);

// Copies the name of a token's record into the number text buffer (length at
// header 56, characters from 58) and returns the offset one past the last.
int64_t SymbolNameText(Workspace& ws, uint32_t token);

}  // namespace zelk
