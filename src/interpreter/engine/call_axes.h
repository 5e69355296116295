// The axes a primitive call carries, as the dispatch and the primitives read
// them.
//
// An axis on a primitive, slash or system function entry is recorded in its
// value word (entry::kAxisByte and kFractionByte).  Several axes, or any axis
// on a derived function, make a derived function object carrying an axis
// list (a count and that many 1-based axes) at the offset its word
// derivedobj::kAxisList gives.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The highest axis an axis byte or an axis list may name (1-based).
constexpr uint32_t kMaxAxis = 63;

// A function entry's value bytes 2 and 3 (the axis and fraction bytes).
uint16_t RecordedAxis(const Workspace& ws, uint32_t functionEntry);

// Whether a primitive call carries any axis: an axis byte or fraction byte,
// or (property bit 0x40000) a non-empty axis list on its derived object.
bool CallHasAxis(const Workspace& ws, uint32_t functionEntry, uint32_t propertyWord);

// Whether a primitive call carries an axis specification at all, an empty
// axis list (f[⍬]) included.
bool CallHasAxisSpecification(const Workspace& ws, uint32_t functionEntry, uint32_t propertyWord);

// Validates the axes of a primitive call against an argument of rank
// rankBytes/4 and leaves them 0-based in PickIndexBuffer.  `count` receives
// the number of axes (0 for none) and `first` the first of a list.  For one
// simple axis returns 4 × the 0-based axis.  AXIS ERROR for a fractional
// simple axis, an axis at or beyond the rank, or a repeated axis; RANK ERROR
// for a list of more than 63.
uint32_t ResolveAxes(Workspace& ws, uint32_t& first, uint32_t rankBytes, uint32_t& count,
                     uint32_t propertyWord, uint32_t functionEntry);

}  // namespace zelk
