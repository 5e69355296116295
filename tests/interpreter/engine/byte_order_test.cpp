// Byte order: words and blocks of words, judging an array's order from the
// array, and converting stored arrays from the other order.
#include "interpreter/engine/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteOrder, WordsAndBlocks) {
  uint8_t word[4] = {1, 2, 3, 4};
  EXPECT_EQ(SwapWord32(word), word + 4);
  EXPECT_EQ(Bytes(word, word + 4), (Bytes{4, 3, 2, 1}));
  uint8_t half[2] = {1, 2};
  EXPECT_EQ(SwapWord16(half), half + 2);
  EXPECT_EQ(Bytes(half, half + 2), (Bytes{2, 1}));
  // "MDIR" stored big-endian reads as its tag in native order.
  uint32_t words[2];
  const uint8_t stored[8] = {'M', 'D', 'I', 'R', 0, 0, 1, 2};
  std::memcpy(words, stored, 8);
  BigEndianWords(words, 2);
  EXPECT_EQ(words[0], 0x4D444952u);
  EXPECT_EQ(words[1], 0x102u);
}

// Objects in little-endian order (this system's) and the same objects as a
// big-endian machine lays them out.
struct Pair {
  const char* name;
  Bytes little;
  Bytes big;
};

std::vector<Pair> Pairs() {
  return {
      {"integer vector",
       {0, 0, 0, 0, 24, 0, 0, 0, 7, 0, 4, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 24, 7, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 1, 2}},
      {"floating vector: all eight bytes reversed",
       {0, 0, 0, 0, 24, 0, 0, 0, 9, 0, 4, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0xF0, 0x3F},
       {0, 0, 0, 0, 0, 0, 0, 24, 9, 0, 0, 4, 0, 0, 0, 1, 0x3F, 0xF0, 6, 5, 4, 3, 2, 1}},
      {"character vector: the characters stay",
       {0, 0, 0, 0, 20, 0, 0, 0, 11, 0, 4, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0},
       {0, 0, 0, 0, 0, 0, 0, 20, 11, 0, 0, 4, 0, 0, 0, 3, 'a', 'b', 'c', 0}},
      {"boolean matrix: whole words",
       {0, 0, 0, 0, 24, 0, 0, 0, 5, 0, 8, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0xA0},
       {0, 0, 0, 0, 0, 0, 0, 24, 5, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 3, 0xA0, 0, 0, 0}},
      {"nested vector: offsets, then each item",
       {0, 0, 0, 0, 56, 0, 0, 0, 15, 0, 4, 0, 2, 0, 0, 0, 24, 0, 0, 0, 40, 0, 0, 0,
        0, 0, 0, 0, 16, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0,
        0, 0, 0, 0, 16, 0, 0, 0, 11, 0, 0, 0, 'z', 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 56, 15, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 24, 0, 0, 0, 40,
        0, 0, 0, 0, 0, 0, 0, 16, 7, 0, 0, 0, 0, 0, 0, 5,
        0, 0, 0, 0, 0, 0, 0, 16, 11, 0, 0, 0, 'z', 0, 0, 0}},
      {"empty nested vector: the prototype after the shape",
       {0, 0, 0, 0, 32, 0, 0, 0, 15, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0, 32, 15, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 7, 0, 0, 0, 0, 0, 0, 9}},
  };
}

TEST(ByteOrder, ArraysFromTheOtherOrder) {
  static_assert(!kNativeIsBigEndian, "the pairs are written for a little-endian machine");
  for (const Pair& p : Pairs()) {
    Bytes object = p.big;
    EXPECT_TRUE(ArrayLooksForeign(object.data())) << p.name;
    EXPECT_FALSE(ArrayLooksForeign(p.little.data())) << p.name;
    EXPECT_EQ(ConvertForeignArray(object.data(), uint32_t(object.size())), ArrayConversion::kDone) << p.name;
    EXPECT_EQ(object, p.little) << p.name;
  }
}

TEST(ByteOrder, AScalarWhoseLengthIsAMultipleOf256LooksForeign) {
  // Why a store records the order: the guess misreads this one.
  Bytes scalar(256, 0);
  scalar[5] = 1;  // length 256, little-endian
  scalar[8] = 15;
  EXPECT_TRUE(ArrayLooksForeign(scalar.data()));
}

TEST(ByteOrder, DamagedArraysAreRefusedWithinTheirBytes) {
  const Bytes nested = Pairs()[4].big;
  auto with = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  struct Case {
    const char* name;
    Bytes object;
    uint32_t available;
    ArrayConversion result;
  };
  const std::vector<Case> cases = {
      {"longer than its bytes", nested, 40, ArrayConversion::kMalformed},
      {"length below its header", with(nested, 4, {0, 0, 0, 8}), 56, ArrayConversion::kMalformed},
      {"shape length not whole words", with(nested, 10, {0, 5}), 56, ArrayConversion::kMalformed},
      {"more items than room for offsets", with(nested, 12, {0, 0, 0, 9}), 56, ArrayConversion::kMalformed},
      {"an item in the offset table", with(nested, 16, {0, 0, 0, 20}), 56, ArrayConversion::kMalformed},
      {"an item past the end", with(nested, 20, {0, 0, 0, 52}), 56, ArrayConversion::kMalformed},
      {"overlapping items", with(nested, 20, {0, 0, 0, 32}), 56, ArrayConversion::kMalformed},
      {"an item longer than its container", with(nested, 44, {0, 0, 1, 0}), 56, ArrayConversion::kMalformed},
      {"the same item twice", with(nested, 20, {0, 0, 0, 24}), 56, ArrayConversion::kDone},
      {"an overlay package", {0, 0, 0, 0, 0, 0, 0, 24, 7, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 24,
       ArrayConversion::kUnsupported},
  };
  for (const Case& c : cases) {
    Bytes object = c.object;
    object.resize(std::max<size_t>(object.size(), c.available));
    EXPECT_EQ(ConvertForeignArray(object.data(), c.available), c.result) << c.name;
  }
}

TEST(ByteOrder, ArraysInThisOrderAreTakenAsTheyLie) {
  for (const Pair& p : Pairs()) {
    Bytes object = p.little;
    EXPECT_EQ(TakeStoredArray(object.data(), uint32_t(object.size()), false), ArrayConversion::kDone)
        << p.name;
    EXPECT_EQ(object, p.little) << p.name;
  }
}

TEST(ByteOrder, UnsoundArraysAreRefusedInEitherOrder) {
  const std::vector<Pair> pairs = Pairs();
  const Pair& integers = pairs[0];
  const Pair& floats = pairs[1];
  const Pair& characters = pairs[2];
  const Pair& booleans = pairs[3];
  const Pair& nested = pairs[4];
  auto with = [](Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  struct Case {
    const char* name;
    Bytes object;
    bool foreign;
  };
  const std::vector<Case> cases = {
      {"an index vector", with(integers.little, 8, {19}), false},
      {"an index vector, other order", with(integers.big, 8, {19}), true},
      {"no element type", with(integers.little, 8, {3}), false},
      {"a length that is no whole word", with(characters.little, 4, {18}), false},
      {"more characters than bytes", with(characters.little, 12, {5}), false},
      {"more integers than bytes", with(integers.little, 12, {3}), false},
      {"more integers than bytes, other order", with(integers.big, 12, {0, 0, 0, 3}), true},
      {"a count of 2^31", with(integers.little, 12, {0, 0, 0, 0x80}), false},
      {"an empty matrix with a row count of 2^31",
       with(booleans.little, 12, {2, 0, 0, 0x80, 0, 0, 0, 0}), false},
      {"rank 64", with(integers.little, 10, {0, 1}), false},
      {"rank 64, other order", with(integers.big, 10, {1, 0}), true},
      {"an infinity", with(floats.little, 16, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}), false},
      {"a NaN", with(floats.little, 16, {1, 0, 0, 0, 0, 0, 0xF0, 0x7F}), false},
      {"a NaN, other order", with(floats.big, 16, {0x7F, 0xF0, 0, 0, 0, 0, 0, 1}), true},
      {"an item off a word boundary", with(nested.little, 16, {25}), false},
      {"an item off a word boundary, other order", with(nested.big, 16, {0, 0, 0, 25}), true},
      {"an item of an unknown type", with(nested.little, 32, {3}), false},
  };
  for (const Case& c : cases) {
    Bytes object = c.object;
    EXPECT_EQ(TakeStoredArray(object.data(), uint32_t(object.size()), c.foreign),
              ArrayConversion::kMalformed)
        << c.name;
  }
}

TEST(ByteOrder, BitsAfterTheLastBooleanAreCleared) {
  // Shape 2 3: six booleans 101 000, with the rest of the word set.
  Bytes object = {0, 0, 0, 0, 24, 0, 0, 0, 5, 0, 8, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xA3};
  ASSERT_EQ(TakeStoredArray(object.data(), 24, false), ArrayConversion::kDone);
  EXPECT_EQ(Bytes(object.begin() + 20, object.end()), (Bytes{0, 0, 0, 0xA0}));
}

}  // namespace
}  // namespace zelk
