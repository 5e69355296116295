// How the elements of each type are stored: the bytes of one element (a
// traits table by element type), the data bytes of n elements, and the
// reading and writing of packed booleans, 32 to a big-endian-ordered word
// whose top bit is the first element.
#pragma once

#include <array>
#include <cstdint>

#include "base/words.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

struct ElementTraits {
  uint8_t bytes = 4;    // of one element: 4 for booleans (their word) and nested items
  int8_t shift = -1;    // base-2 logarithm of the bytes where the stride is a power of 2
};

namespace element_detail {
constexpr std::array<ElementTraits, 256> BuildTraits() {
  std::array<ElementTraits, 256> t{};
  t[etype::kInteger] = {4, 2};
  t[etype::kNested] = {4, 2};
  t[etype::kFloat] = {8, 3};
  t[etype::kCharacter] = {1, 0};
  t[etype::kCell16] = {16, 4};
  return t;
}
inline constexpr std::array<ElementTraits, 256> kTraits = BuildTraits();
}  // namespace element_detail

constexpr const ElementTraits& TraitsOf(uint8_t type) { return element_detail::kTraits[type]; }

// Bytes of one element: 1 character, 8 float, 16 for a 16-byte cell, else 4
// (booleans by their word, nested items by their offset, index vectors).
constexpr uint32_t ElementSizeOfType(uint8_t type) { return TraitsOf(type).bytes; }
// Base-2 logarithm of the element size: 2 for integers and nested items, 3
// for floats, 0 for characters, 4 for 16-byte cells; -1 for the others.
constexpr int ElementSizeShift(uint8_t type) { return TraitsOf(type).shift; }

// Data bytes of n elements of a type (booleans packed 32 to a word).  For
// nested arrays this is the item-offset table alone.
constexpr uint64_t ElementDataBytes(uint8_t type, uint64_t count) {
  if (type == etype::kBoolean) return 4 * ((count + 31) / 32);
  return ElementSizeOfType(type) * count;
}

// The element types an array may have once it is stored: in a variable, a
// saved image or a file.  Index vectors never leave the primitive that made
// them.
constexpr bool IsStoredElementType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kCharacter || type == etype::kCell16 || type == etype::kNested;
}

// --- packed booleans ---------------------------------------------------------
// A word of packed booleans is read and written as it lies in memory
// (LoadWord, StoreWord).

// The mask of boolean element i within its word.
constexpr uint32_t BooleanBitMask(uint64_t i) { return uint32_t(1) << (31 - i % 32); }
// Boolean element i of the word that holds it.
constexpr uint32_t BooleanBitOfWord(uint32_t word, uint64_t i) { return (word >> (31 - i % 32)) & 1; }

// Boolean element i of the packed data at `data`.
inline uint32_t BooleanAt(const uint8_t* data, uint64_t i) {
  return BooleanBitOfWord(LoadWord(data + 4 * (i / 32)), i);
}
inline uint32_t BooleanAt(const Workspace& ws, int64_t data, uint64_t i) {
  return BooleanBitOfWord(ws.u32(data + 4 * int64_t(i / 32)), i);
}

}  // namespace zelk
