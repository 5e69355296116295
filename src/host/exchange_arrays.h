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
constexpr uint32_t kCharacterVectorType = 0x4000B;
constexpr uint32_t kIntegerScalarBytes = 16;
}  // namespace xarray

// The integer scalar v (16 bytes; the caller gives the room).
int XArrayMakeInt(uint8_t* destination, int32_t v);
// A character vector of n bytes as they are: 4 unless its length (16 + n
// rounded up to a multiple of 4) fits the room; nothing is written then.
int XArrayMakeBytes(uint8_t* destination, const uint8_t* bytes, uint32_t n, int64_t room);
// A character vector of the NUL-terminated host string (null: empty), each
// byte translated to the internal set, except that CR LF stays the two
// bytes 13 10.  4 when the room is below 16 (nothing written) or below the
// length (the header written, no data).
int XArrayMakeString(uint8_t* destination, const char* host, int64_t room);

// The characters of a character scalar, vector or one-row matrix, with a
// NUL after them (the destination holds limit + 1 bytes): translated to the
// host's set, or as they are.  16 for another matrix or a higher rank, 12
// for anything not character, 20 for more than limit characters.
int XArrayGetString(const uint8_t* array, uint64_t available, char* destination, uint32_t limit);
int XArrayGetRawString(const uint8_t* array, uint64_t available, uint8_t* destination,
                       uint32_t limit);

// Element `index` (from 0) of a numeric list (a scalar, vector or one-row
// matrix) as an integer: 12 for characters and nested arrays, 16 for
// another shape, 20 for an index outside the list, 12 for a float that is
// not within 0.000001 of an integer in range.
int XArrayGetIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t index);
// The one element of a scalar, a vector of one or a 1 x 1 matrix as an
// integer; every failure 12.
int XArrayGetInt(const uint8_t* array, uint64_t available, int32_t& value);
// At most `most` elements of a list as integers, and their count: 16 for
// another shape, 20 for more than `most`; no elements is count 0 whatever
// the type; otherwise 12 at the first element that fails, those before it
// stored.
int XArrayGetIntVector(const uint8_t* array, uint64_t available, int32_t* values, uint32_t most,
                       uint32_t& count);

}  // namespace zelk
