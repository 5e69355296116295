// The conversion codes of the native files and the byte forms they give:
// which element type and width a code stands for, how an APL array becomes
// the bytes of a file (every element checked first, then converted piece by
// piece), and how bytes read from a file become the elements of a result in
// place.  Plain pointers and counts only: the callers hand in workspace
// memory they checked, and nothing here raises or allocates.
//
// Positive codes keep the host's byte order (least significant byte first
// here); a negative code reverses the bytes of each element.
#pragma once

#include <cstdint>

namespace zelk {

struct NativeConversion {
  int16_t code;
  uint8_t type;  // ElementType of the data: boolean, integer, float or character
  uint8_t bits;  // width of one element on file: 1, 8, 16, 32 or 64
};

// The conversion of a code, or null for a number that is not one.
const NativeConversion* FindNativeConversion(int64_t code);
// Code 0: characters of one byte, the array's own form when written.
const NativeConversion& DefaultNativeConversion();

// Bytes on file of `count` elements (a last partial byte of bits counts).
uint64_t NativeByteCount(const NativeConversion& c, uint64_t count);

// --- writing -------------------------------------------------------------------

// Whether an array of `sourceType` is written as its data stands in the
// workspace: codes 0 and 82 for characters, integers and floats, 2 and 323
// for integers, 3 and 645 for floats.  Booleans are never: the workspace
// packs them into 32-bit words, whose bytes on this host are not in element
// order, so codes 0 and 82 write them as code 1 does.
bool WritesDataAsItStands(const NativeConversion& c, uint8_t sourceType);

// Whether every one of `count` elements at `data` (an array's data of
// `sourceType`) can be stored under the code: characters only for character
// codes; 0 and 1 for booleans; whole numbers (within the integral tolerance)
// for integers, within -32768 to 32767 for 16 bits; finite values within
// ±1E38 for 32-bit floats.  False means DOMAIN ERROR.
bool CheckNativeSource(const NativeConversion& c, uint8_t sourceType, const uint8_t* data,
                       uint64_t count);

// Converts elements of a checked source from `next` on into `out`, as many
// as fit in `room` bytes (for booleans a multiple of 8 unless the last ones
// finish the array), and advances `next`.  Returns the bytes produced; 0
// only when nothing is left or `room` holds not one element (8 booleans).
uint64_t ConvertNativeData(const NativeConversion& c, uint8_t sourceType, const uint8_t* data,
                           uint64_t count, uint64_t& next, uint8_t* out, uint64_t room);

// --- reading -------------------------------------------------------------------

// Turns the NativeByteCount(c, count) file bytes at the start of `data` into
// `count` elements of the code's type, in place.  `data` holds the result's
// whole data area (ElementDataBytes of the type and count).  Booleans come
// out with the bits after the last element zero.  Not for 16-bit character
// codes, which narrow (UnpackNativeCharacters).  Returns false when a float
// on file is not a finite number: the bytes are no APL value (DOMAIN ERROR).
bool UnpackNativeData(const NativeConversion& c, uint8_t* data, uint64_t count);

// 16-bit character codes: the 2 x count bytes at `bytes` become `count`
// internal characters at `out`; a code point without a character of its own
// gives the question mark.
void UnpackNativeCharacters(const NativeConversion& c, const uint8_t* bytes, uint8_t* out,
                            uint64_t count);

}  // namespace zelk
