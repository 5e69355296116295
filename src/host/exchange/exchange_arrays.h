// Exchange arrays: the one value format between the interpreter and the
// host services.  An exchange array is a heap array without its back
// pointer: a tag word (0 in every array the host builds), the length word
// (every byte of the array, a multiple of 4), the type word (element type
// in bits 0-7, 4 x rank in bits 16-31), the shape, then the data; nested
// items are complete exchange arrays named by offsets from the start of the
// array that holds them.
//
// Writers put a result at a destination within a room of bytes and never
// write at or beyond destination + room.  Readers check and convert an
// argument where it lies; every reader is given the bytes it may read and
// never reads past them.  Nothing here raises: each answers 0 or an APL
// error code (4 WS FULL, 12 DOMAIN, 16 RANK, 20 LENGTH ERROR).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/exchange/char_translation.h"

namespace zelk {

namespace xarray {
constexpr int kOk = 0;
constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kRank = 16;
constexpr int kLength = 20;

constexpr uint32_t kHeaderBytes = 12;  // tag, length and type words
constexpr uint8_t kBoolean = 5;
constexpr uint8_t kInteger = 7;
constexpr uint8_t kFloat = 9;
constexpr uint8_t kCharacter = 11;
constexpr uint8_t kNested = 15;
constexpr int kFileIo = 68;
constexpr uint32_t kCharacterVectorType = 0x4000B;
constexpr uint32_t kCharacterMatrixType = 0x8000B;
constexpr uint32_t kNestedVectorType = 0x4000F;
constexpr uint32_t kIntegerScalarBytes = 16;
constexpr uint32_t kFloatScalarBytes = 20;
constexpr uint32_t kEmptyMatrixBytes = 20;
constexpr uint32_t kIntegerPairBytes = 24;
// The room a raw string leaves unused.
constexpr int64_t kRawStringMargin = 256;
}  // namespace xarray

// --- writers of a fixed size: the caller gives the room -----------------------
// The integer matrix of shape 0 0 (20 bytes).
int XArrayMakeEmptyMatrix(uint8_t* destination);
// The boolean scalar of a flag (16 bytes).
int XArrayMakeBool(uint8_t* destination, bool flag);
// The integer scalar v (16 bytes).
int XArrayMakeInt(uint8_t* destination, int32_t v);
// The integer vector a b (24 bytes).
int XArrayMakeIntPair(uint8_t* destination, int32_t a, int32_t b);
// The float scalar x (20 bytes).
int XArrayMakeFloat(uint8_t* destination, double x);

// --- writers within a room ----------------------------------------------------
// A float vector of n doubles as they are (null: empty): 4 unless its
// length, 16 + 8n, is less than the room; nothing is written then.
int XArrayMakeFloatVector(uint8_t* destination, const double* values, uint64_t n, int64_t room);
// An integer vector of n 32-bit integers (null: empty): 4 unless its
// length, 16 + 4n, fits the room; nothing is written then.
int XArrayMakeIntVector(uint8_t* destination, const int32_t* values, uint64_t n, int64_t room);
// A character vector of a NUL-terminated string's bytes as they are: 4,
// with nothing written, when the room is 256 or less or the string has room
// - 256 characters or more.
int XArrayMakeRawString(uint8_t* destination, const char* bytes, int64_t room);
// A character vector of n bytes as they are: 4 unless its length (16 + n
// rounded up to a multiple of 4) fits the room; nothing is written then.
// The bytes may already lie where the data goes (destination + 16), or
// overlap it.
int XArrayMakeBytes(uint8_t* destination, const uint8_t* bytes, uint32_t n, int64_t room);
// XArrayMakeString, XArrayGetString and XArrayGetStringAlloc read and write
// the legacy one-byte host set of a translation pair, where a NUL ends a
// text and ⍬ has no code: they serve the formats that keep that set (the
// function-key texts, the legacy host-call families) and words of ASCII.  A
// text that leaves for the host or the window system goes through
// host_text.h instead, and what comes back through its inverse.
//
// A character vector of the NUL-terminated host string (null: empty), each
// byte translated to the internal set, except that CR LF stays the two
// bytes 13 10.  4 when the room is below 16 (nothing written) or below the
// length (the header written, no data).
int XArrayMakeString(uint8_t* destination, const char* host, int64_t room,
                     int pair = kDefaultTranslationPair);

// The characters of a character scalar, vector or one-row matrix, with a
// NUL after them (the destination holds limit + 1 bytes): translated to the
// host's set, or as they are.  16 for another matrix or a higher rank, 12
// for anything not character, 20 for more than limit characters.
int XArrayGetString(const uint8_t* array, uint64_t available, char* destination, uint32_t limit,
                    int pair = kDefaultTranslationPair);
int XArrayGetRawString(const uint8_t* array, uint64_t available, uint8_t* destination,
                       uint32_t limit);
// The same characters as they are, every one (a NUL too), as a string of
// their count: the codes above, and 68 when memory runs out.  The result is
// replaced only when the answer is 0.
int XArrayGetRawText(const uint8_t* array, uint64_t available, std::string& out, uint32_t limit);
// Every character of a character scalar, vector or one-row matrix,
// translated to the host's set: 16 for a matrix of another number of rows,
// 12 for anything else (higher ranks too); 68 when memory runs out.  The
// result is emptied first.
int XArrayGetStringAlloc(const uint8_t* array, uint64_t available, std::string& out,
                         int pair = kDefaultTranslationPair);

// The same for a text in the screen set (char_translation.h), as a word a
// control's member compares with its own.  A program's text that goes into
// a control goes through InternalToScreenText, which refuses what would
// come back as another character.
int XArrayGetScreenStringAlloc(const uint8_t* array, uint64_t available, std::string& out,
                               int pair = kDefaultTranslationPair);

// Element `index` (from 0) of a numeric list (a scalar, vector or one-row
// matrix) as an integer: 12 for characters and nested arrays, 16 for
// another shape, 20 for an index outside the list, 12 for a float that is
// not within 0.000001 of an integer in range.
int XArrayGetIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t index);
// The same as a double: booleans, integers and floats as they are.
int XArrayGetFloatAt(const uint8_t* array, uint64_t available, double& value, int64_t index);
// Element [row; column] of a matrix as an integer: 12 for another rank, 20
// for a row or column outside it; in a nested matrix the item must be a
// scalar (16) of a numeric type (12); the integral-float rule.
int XArrayGetMatrixIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t row,
                         int64_t column);
// The one element of a scalar, a vector of one or a 1 x 1 matrix as an
// integer; every failure 12.
int XArrayGetInt(const uint8_t* array, uint64_t available, int32_t& value);
// The same, and the value 0 or 1 only: every failure 12.
int XArrayGetBool(const uint8_t* array, uint64_t available, bool& value);
// At most `most` elements of a list as integers, and their count: 16 for
// another shape, 20 for more than `most`; no elements is count 0 whatever
// the type; otherwise 12 at the first element that fails, those before it
// stored.
int XArrayGetIntVector(const uint8_t* array, uint64_t available, int32_t* values, uint32_t most,
                       uint32_t& count);
// The characters of a character vector (the interpreter's set, as they
// are) and their count: false for any other value, or for one whose
// length word or count runs past the bytes given.
bool XArrayCharacters(const uint8_t* array, uint64_t available, const uint8_t*& characters, uint32_t& count);
// The same as doubles: booleans, integers and floats as they are.
int XArrayGetFloatVector(const uint8_t* array, uint64_t available, double* values, uint32_t most,
                         uint32_t& count);

// Element `index` of the ravel of a numeric scalar, vector or matrix (any
// number of rows), or the one element of item `index` of a nested vector or
// matrix (a scalar, a vector of one or a 1 x 1 matrix): as a double, or as
// an integer of the wanted type (7 by the integral-float rule, 5 the same
// and 0 or 1 only, 11 a character's internal code, which only type 11
// takes).  Anything else sets `failed` (and gives 0).
double XArrayElementAsFloat(uint64_t index, const uint8_t* array, uint64_t available,
                            bool& failed);
int32_t XArrayElementAsInt(uint64_t index, const uint8_t* array, uint64_t available,
                           uint8_t wanted, bool& failed);

// --- in place -------------------------------------------------------------------
// On a character vector (nothing else is touched): with `removeAll` every
// byte 13 and 10 goes, else each pair 13 10 becomes one 13; the shape and
// length follow.
void XArrayStripLineEnds(uint8_t* array, uint64_t available, bool removeAll);
// On a nested vector: its item offsets reordered so that the items run in
// the order of CompareXArrayStrings; the items stay where they are.  Items
// that do not lie within the array leave it untouched.
void XArraySortStrings(uint8_t* array, uint64_t available);
// The order of two items: equal unless both are character vectors, which
// compare byte by byte without bit 7 (so without regard to case), a prefix
// first.  Negative, 0 or positive.  Both must lie whole where they are.
int CompareXArrayStrings(const uint8_t* a, const uint8_t* b);

}  // namespace zelk
