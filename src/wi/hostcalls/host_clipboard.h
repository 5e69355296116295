// Host-call family 4: the clipboard as text and as picture data, and the
// two workers that move one flavour of the clipboard to and from an
// exchange array ('TEXT' as characters, 'utxt' as UTF-16 units, any other
// flavour as the data's bytes four to an integer).
#pragma once

#include <cstdint>

namespace zelk {

// The family's entries: sub-function 1 the 'TEXT' flavour, 2 the 'PICT'
// flavour; any other answers NONCE ERROR.
int HostCallClipboardRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                          uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallClipboardWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                           uint32_t nameLength, const uint8_t* value, uint64_t bytes);
int ClipboardRead(int32_t subFunction, uint8_t* destination, int64_t room);
int ClipboardWrite(int32_t subFunction, const uint8_t* value, uint64_t bytes);

// The clipboard's data of a flavour as an exchange array: 'TEXT' a
// character vector (translated to internal characters), 'utxt' an integer
// per UTF-16 unit, any other an integer per four bytes (host order, the
// last padded with zeros); a flavour the clipboard lacks gives an empty
// vector of that type.  4 when the result does not fit.
int ClipboardReadFlavor(uint8_t* destination, int64_t room, uint32_t flavor);
// Puts a value on the clipboard (cleared first) as the flavour: a character
// scalar, vector or one-row matrix, or an integer scalar, vector or matrix.
// 'TEXT' takes characters only (translated to host characters); 'utxt'
// characters (as Unicode) or integers (their low 16 bits); any other
// flavour the value's bytes as they are.  12 for another value or integers
// as 'TEXT', 16 for a character matrix of more or fewer rows than one.
int ClipboardWriteFlavor(const uint8_t* value, uint64_t bytes, uint32_t flavor);

}  // namespace zelk
