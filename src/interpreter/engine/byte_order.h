// Byte order: reversing words in place, moving big-endian words in and out
// of native order, and converting a stored array object from the other byte
// order.  Component files keep their engine words big-endian and each stored
// array in its writer's order; workspace files keep the writer's order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace zelk {

constexpr bool kNativeIsBigEndian = std::endian::native == std::endian::big;

// Reverses the 4 bytes at p; returns the address after them.
uint8_t* SwapWord32(uint8_t* p);
// Reverses the 2 bytes at p; returns the address after them.
uint8_t* SwapWord16(uint8_t* p);

// Turns `count` words read from big-endian storage into native order, or
// native words into their big-endian form (the same operation both ways).
void BigEndianWords(uint32_t* words, size_t count);

// Whether an array object, as its first bytes lie (at least 12), is in the
// byte order opposite to this machine's, judged from the object alone: the
// shape-length field (4 x rank, rank at most 63) or, for a scalar, the length
// word (below 256) never has a zero low byte in the order it was written in.
// Used only when the store recorded no order of its own.
bool ArrayLooksForeign(const uint8_t* object);

// Results of TakeStoredArray and ConvertForeignArray.
enum class ArrayConversion {
  kDone,         // in native order and sound
  kMalformed,    // a size, shape, type, offset or value no array can have
  kUnsupported,  // an overlay package from the other order: it holds definitions
};

// Takes a stored array object (tag word first, no back pointer) of
// `available` bytes as the workspace may hold it: converted from the other
// byte order first when `foreign`, items and inline prototypes included.
// Every length, rank, shape, element type and item offset is checked against
// the bytes it lives in before it is followed (sizes whole words, ranks up
// to 63, counts below 2^31, items word-aligned and apart), floats must be
// finite, and the bits after the last boolean are cleared.  Nested items are
// walked without recursion, so a damaged object never leads outside the
// buffer nor into a loop; the object may be partly converted on failure.
ArrayConversion TakeStoredArray(uint8_t* object, uint32_t available, bool foreign);

// TakeStoredArray of an exchange array a host service or a processor wrote
// (native order): only boolean, integer, float, character and nested
// arrays cross, with the byte after the type zero, and its items' tag
// words are cleared.
ArrayConversion TakeExchangeArray(uint8_t* object, uint32_t available);

// TakeStoredArray from the other byte order.
ArrayConversion ConvertForeignArray(uint8_t* object, uint32_t available);

}  // namespace zelk
