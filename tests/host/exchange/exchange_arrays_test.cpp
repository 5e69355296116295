// The exchange-array writers and readers, and the memory family's blocks.
#include "host/exchange/exchange_arrays.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/calls/host_call_channel.h"
#include "support/exchange_array_builders.h"

namespace zelk {
namespace {

using test_arrays::Array;
using test_arrays::Chars;
using test_arrays::Data;

TEST(ExchangeArrays, IntegersReadByTheIntegralFloatRule) {
  struct Case {
    const char* name;
    std::vector<uint8_t> array;
    int64_t index;
    int code;
    int32_t value;
  };
  const Case cases[] = {
      {"just below 3", Array(xarray::kFloat, {1}, Data<double>({2.9999995})), 0, 0, 3},
      {"just above -3", Array(xarray::kFloat, {1}, Data<double>({-2.9999995})), 0, 0, -3},
      {"just above 2", Array(xarray::kFloat, {1}, Data<double>({2.0000005})), 0, 0, 2},
      {"a half", Array(xarray::kFloat, {1}, Data<double>({2.5})), 0, 12, 0},
      {"beyond 32 bits", Array(xarray::kFloat, {}, Data<double>({1e10})), 0, 12, 0},
      {"an integer", Array(xarray::kInteger, {3}, Data<int32_t>({4, -5, 6})), 1, 0, -5},
      {"a boolean", Array(xarray::kBoolean, {1, 3}, Data<uint32_t>({0x40000000})), 1, 0, 1},
      {"past the end", Array(xarray::kInteger, {3}, Data<int32_t>({4, 5, 6})), 3, 20, 0},
      {"negative index", Array(xarray::kInteger, {3}, Data<int32_t>({4, 5, 6})), -1, 20, 0},
      {"two rows", Array(xarray::kInteger, {2, 1}, Data<int32_t>({4, 5})), 0, 16, 0},
      {"characters", Array(xarray::kCharacter, {1}, Chars("a")), 0, 12, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(XArrayGetIntAt(c.array.data(), c.array.size(), value, c.index), c.code) << c.name;
    if (c.code == 0) EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(ExchangeArrays, OneIntegerAndListsOfThem) {
  int32_t value = 0;
  const auto minusOne = Array(xarray::kInteger, {}, Data<int32_t>({-1}));
  EXPECT_EQ(XArrayGetInt(minusOne.data(), minusOne.size(), value), 0);
  EXPECT_EQ(value, -1);
  const auto two = Array(xarray::kInteger, {2}, Data<int32_t>({1, 2}));
  EXPECT_EQ(XArrayGetInt(two.data(), two.size(), value), 12);
  const auto empty = Array(xarray::kInteger, {0}, {});
  EXPECT_EQ(XArrayGetInt(empty.data(), empty.size(), value), 12);

  int32_t values[4] = {};
  uint32_t count = 9;
  const auto noCharacters = Array(xarray::kCharacter, {0}, {});
  EXPECT_EQ(XArrayGetIntVector(noCharacters.data(), noCharacters.size(), values, 4, count), 0);
  EXPECT_EQ(count, 0u);
  const auto mixed = Array(xarray::kFloat, {3}, Data<double>({1, 2.5, 3}));
  EXPECT_EQ(XArrayGetIntVector(mixed.data(), mixed.size(), values, 4, count), 12);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(XArrayGetIntVector(mixed.data(), mixed.size(), values, 2, count), 20);
}

TEST(ExchangeArrays, StringsByShapeAndLimit) {
  char text[8] = {};
  const auto empty = Array(xarray::kCharacter, {0}, {});
  EXPECT_EQ(XArrayGetString(empty.data(), empty.size(), text, 4), 0);
  EXPECT_STREQ(text, "");
  const auto twoRows = Array(xarray::kCharacter, {2, 2}, Chars("abcd"));
  EXPECT_EQ(XArrayGetString(twoRows.data(), twoRows.size(), text, 4), 16);
  const auto cube = Array(xarray::kCharacter, {1, 1, 1}, Chars("a"));
  EXPECT_EQ(XArrayGetString(cube.data(), cube.size(), text, 4), 16);
  const auto five = Array(xarray::kCharacter, {5}, Chars("abcde"));
  EXPECT_EQ(XArrayGetString(five.data(), five.size(), text, 4), 20);
  const auto numbers = Array(xarray::kInteger, {1}, Data<int32_t>({1}));
  EXPECT_EQ(XArrayGetString(numbers.data(), numbers.size(), text, 4), 12);
  uint8_t raw[8] = {};
  const auto row = Array(xarray::kCharacter, {1, 3}, {200, 1, 2});
  EXPECT_EQ(XArrayGetRawString(row.data(), row.size(), raw, 4), 0);
  EXPECT_EQ(raw[0], 200);
  EXPECT_EQ(raw[3], 0);
}

// The raw text of a character list is every character, a NUL among them;
// the shape and limit codes are the raw string's, and a refused argument
// leaves the text as it was.
TEST(ExchangeArrays, RawTextKeepsEveryCharacter) {
  struct Case {
    const char* name;
    std::vector<uint8_t> array;
    uint32_t limit;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {"a NUL within", Array(xarray::kCharacter, {4}, {97, 0, 98, 0}), 4, 0, std::string("a\0b\0", 4)},
      {"one row", Array(xarray::kCharacter, {1, 3}, {200, 0, 2}), 3, 0, std::string("\xC8\0\x02", 3)},
      {"a scalar NUL", Array(xarray::kCharacter, {}, {0}), 1, 0, std::string(1, '\0')},
      {"empty", Array(xarray::kCharacter, {0}, {}), 0, 0, ""},
      {"over the limit", Array(xarray::kCharacter, {3}, {0, 0, 0}), 2, 20, "kept"},
      {"two rows", Array(xarray::kCharacter, {2, 1}, {0, 0}), 4, 16, "kept"},
      {"numbers", Array(xarray::kInteger, {1}, Data<int32_t>({0})), 4, 12, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "kept";
    EXPECT_EQ(XArrayGetRawText(c.array.data(), c.array.size(), text, c.limit), c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ExchangeArrays, ReadersStayWithinTheBytesTheyAreGiven) {
  // A length word or shape that claims more than the bytes given is refused.
  auto five = Array(xarray::kCharacter, {5}, Chars("abcde"));
  char text[8] = {};
  EXPECT_EQ(XArrayGetString(five.data(), five.size() - 4, text, 8), 12);
  const uint32_t longShape = 1000;
  std::memcpy(five.data() + 12, &longShape, 4);
  EXPECT_EQ(XArrayGetString(five.data(), five.size(), text, 8), 12);
  int32_t value = 0;
  EXPECT_EQ(XArrayGetInt(five.data(), 8, value), 12);
}

TEST(ExchangeArrays, CharactersOfAVectorOnlyWithinItsBytes) {
  auto five = Array(xarray::kCharacter, {5}, Chars("abcde"));
  const uint8_t* characters = nullptr;
  uint32_t count = 0;
  ASSERT_TRUE(XArrayCharacters(five.data(), five.size(), characters, count));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(characters), count), "abcde");
  auto none = Array(xarray::kCharacter, {0}, {});
  EXPECT_TRUE(XArrayCharacters(none.data(), none.size(), characters, count));
  EXPECT_EQ(count, 0u);
  // Refused: its length word past the bytes given, a count past its length
  // word, a number, a character matrix, too few bytes for a header.
  EXPECT_FALSE(XArrayCharacters(five.data(), five.size() - 4, characters, count));
  auto counted = five;
  const uint32_t longCount = 1000;
  std::memcpy(counted.data() + 12, &longCount, 4);
  EXPECT_FALSE(XArrayCharacters(counted.data(), counted.size(), characters, count));
  auto number = Array(xarray::kInteger, {1}, Data(std::vector<int32_t>{7}));
  EXPECT_FALSE(XArrayCharacters(number.data(), number.size(), characters, count));
  auto matrix = Array(xarray::kCharacter, {1, 5}, Chars("abcde"));
  EXPECT_FALSE(XArrayCharacters(matrix.data(), matrix.size(), characters, count));
  EXPECT_FALSE(XArrayCharacters(five.data(), 12, characters, count));
  EXPECT_FALSE(XArrayCharacters(nullptr, 64, characters, count));
}

TEST(ExchangeArrays, StringWritersKeepToTheRoom) {
  uint8_t area[64];
  std::memset(area, 0xEE, sizeof area);
  EXPECT_EQ(XArrayMakeString(area, "", 16), 0);
  uint32_t length = 0, count = 9;
  std::memcpy(&length, area + 4, 4);
  std::memcpy(&count, area + 12, 4);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(count, 0u);
  std::memset(area, 0xEE, sizeof area);
  EXPECT_EQ(XArrayMakeString(area, "abc", 15), 4);
  EXPECT_EQ(area[0], 0xEE);  // nothing written
  // CR LF stays as it is; a lone CR is translated.
  EXPECT_EQ(XArrayMakeString(area, "\r\n", 64), 0);
  EXPECT_EQ(area[16], 13);
  EXPECT_EQ(area[17], 10);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(XArrayMakeBytes(area, bytes, 5, 20), 4);
  EXPECT_EQ(XArrayMakeBytes(area, bytes, 5, 24), 0);
  EXPECT_EQ(area[20], 5);
}

// A nested vector or matrix of the items given, each placed after the
// offsets in turn.
std::vector<uint8_t> Nested(std::vector<uint32_t> shape, const std::vector<std::vector<uint8_t>>& items) {
  std::vector<uint8_t> offsets(4 * items.size());
  uint32_t at = uint32_t(12 + 4 * shape.size() + 4 * items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    std::memcpy(offsets.data() + 4 * i, &at, 4);
    at += uint32_t(items[i].size());
  }
  std::vector<uint8_t> bytes = Array(xarray::kNested, shape, offsets);
  for (const auto& item : items) bytes.insert(bytes.end(), item.begin(), item.end());
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

uint32_t Word(const uint8_t* bytes, size_t at) {
  uint32_t w;
  std::memcpy(&w, bytes + at, 4);
  return w;
}

TEST(ExchangeArrays, FixedSizeWriters) {
  struct Case {
    const char* name;
    std::vector<uint32_t> expected;  // the words written
    std::function<void(uint8_t*)> write;
  };
  const Case cases[] = {
      {"empty matrix", {0, 20, 0x80007, 0, 0}, [](uint8_t* d) { XArrayMakeEmptyMatrix(d); }},
      {"true", {0, 16, 5, 0x80000000}, [](uint8_t* d) { XArrayMakeBool(d, true); }},
      {"false", {0, 16, 5, 0}, [](uint8_t* d) { XArrayMakeBool(d, false); }},
      {"integer", {0, 16, 7, uint32_t(-9)}, [](uint8_t* d) { XArrayMakeInt(d, -9); }},
      {"pair", {0, 24, 0x40007, 2, 3, uint32_t(-4)}, [](uint8_t* d) { XArrayMakeIntPair(d, 3, -4); }},
  };
  for (const Case& c : cases) {
    uint8_t bytes[32];
    std::memset(bytes, 0xEE, sizeof bytes);
    c.write(bytes);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Word(bytes, 4 * i), c.expected[i]) << c.name << i;
    EXPECT_EQ(bytes[Word(bytes, 4)], 0xEE) << c.name;  // nothing past its length
  }
  uint8_t bytes[24];
  XArrayMakeFloat(bytes, 2.5);
  double x;
  std::memcpy(&x, bytes + 12, 8);
  EXPECT_EQ(Word(bytes, 4), 20u);
  EXPECT_EQ(Word(bytes, 8), 9u);
  EXPECT_EQ(x, 2.5);
}

TEST(ExchangeArrays, RoomWriters) {
  std::vector<uint8_t> bytes(64, 0xEE);
  const double values[] = {1.5, -2};
  EXPECT_EQ(XArrayMakeFloatVector(bytes.data(), values, 2, 32), 4);  // 32 is not less than 32
  EXPECT_EQ(bytes[0], 0xEE);
  EXPECT_EQ(XArrayMakeFloatVector(bytes.data(), values, 2, 33), 0);
  EXPECT_EQ(Word(bytes.data(), 4), 32u);
  EXPECT_EQ(Word(bytes.data(), 8), 0x40009u);
  EXPECT_EQ(XArrayMakeFloatVector(bytes.data(), nullptr, 5, 17), 0);
  EXPECT_EQ(Word(bytes.data(), 12), 0u);

  // A raw string needs 256 bytes to spare: 3 characters in a room of 260,
  // not 4, and nothing written when refused.
  std::vector<uint8_t> raw(300, 0xEE);
  EXPECT_EQ(XArrayMakeRawString(raw.data(), "abcd", 260), 4);
  EXPECT_EQ(raw[0], 0xEE);
  EXPECT_EQ(XArrayMakeRawString(raw.data(), "abc", 256), 4);
  EXPECT_EQ(XArrayMakeRawString(raw.data(), "\xDD" "bc", 260), 0);
  EXPECT_EQ(Word(raw.data(), 12), 3u);
  EXPECT_EQ(raw[16], 0xDD);  // untranslated
  EXPECT_EQ(XArrayMakeRawString(raw.data(), "", 257), 0);
  EXPECT_EQ(Word(raw.data(), 4), 16u);
}

TEST(ExchangeArrays, StringsAllocatedWhole) {
  std::string out = "old";
  const auto text = Array(xarray::kCharacter, {1, 3}, Chars("abc"));
  EXPECT_EQ(XArrayGetStringAlloc(text.data(), text.size(), out), 0);
  EXPECT_EQ(out, "ABC");  // 97 to 99 are the internal capitals
  const auto twoRows = Array(xarray::kCharacter, {2, 2}, Chars("abcd"));
  EXPECT_EQ(XArrayGetStringAlloc(twoRows.data(), twoRows.size(), out), 16);
  EXPECT_EQ(out, "");
  const auto cube = Array(xarray::kCharacter, {1, 1, 1}, Chars("a"));
  EXPECT_EQ(XArrayGetStringAlloc(cube.data(), cube.size(), out), 12);
  const auto numbers = Array(xarray::kInteger, {1}, Data<int32_t>({1}));
  EXPECT_EQ(XArrayGetStringAlloc(numbers.data(), numbers.size(), out), 12);
  const auto scalar = Array(xarray::kCharacter, {}, {97});
  EXPECT_EQ(XArrayGetStringAlloc(scalar.data(), scalar.size(), out), 0);
  EXPECT_EQ(out, "A");
}

TEST(ExchangeArrays, NumbersAsFloatsAndOneFlag) {
  double x = 0;
  const auto mixed = Array(xarray::kBoolean, {2}, Data<uint32_t>({0x40000000}));
  EXPECT_EQ(XArrayGetFloatAt(mixed.data(), mixed.size(), x, 1), 0);
  EXPECT_EQ(x, 1.0);
  const auto floats = Array(xarray::kFloat, {2}, Data<double>({2.5, 1e300}));
  EXPECT_EQ(XArrayGetFloatAt(floats.data(), floats.size(), x, 1), 0);
  EXPECT_EQ(x, 1e300);
  EXPECT_EQ(XArrayGetFloatAt(floats.data(), floats.size(), x, 2), 20);
  const auto chars = Array(xarray::kCharacter, {1}, Chars("a"));
  EXPECT_EQ(XArrayGetFloatAt(chars.data(), chars.size(), x, 0), 12);
  double values[3];
  uint32_t count = 0;
  EXPECT_EQ(XArrayGetFloatVector(floats.data(), floats.size(), values, 3, count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(values[0], 2.5);
  EXPECT_EQ(XArrayGetFloatVector(floats.data(), floats.size(), values, 1, count), 20);

  struct Case {
    const char* name;
    std::vector<uint8_t> array;
    int code;
    bool value;
  };
  const Case cases[] = {
      {"one as a vector", Array(xarray::kInteger, {1}, Data<int32_t>({1})), 0, true},
      {"zero as a float", Array(xarray::kFloat, {}, Data<double>({0})), 0, false},
      {"1 x 1", Array(xarray::kBoolean, {1, 1}, Data<uint32_t>({0x80000000})), 0, true},
      {"minus one", Array(xarray::kInteger, {}, Data<int32_t>({-1})), 12, false},
      {"two", Array(xarray::kInteger, {}, Data<int32_t>({2})), 12, false},
      {"empty", Array(xarray::kInteger, {0}, {}), 12, false},
      {"two rows", Array(xarray::kInteger, {2, 1}, Data<int32_t>({1, 1})), 12, false},
  };
  for (const Case& c : cases) {
    bool value = !c.value;
    EXPECT_EQ(XArrayGetBool(c.array.data(), c.array.size(), value), c.code) << c.name;
    if (c.code == 0) EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(ExchangeArrays, MatrixElements) {
  int32_t v = 0;
  const auto matrix = Array(xarray::kFloat, {2, 2}, Data<double>({1, 2, 3, 3.9999999}));
  EXPECT_EQ(XArrayGetMatrixIntAt(matrix.data(), matrix.size(), v, 1, 1), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(XArrayGetMatrixIntAt(matrix.data(), matrix.size(), v, 2, 0), 20);
  EXPECT_EQ(XArrayGetMatrixIntAt(matrix.data(), matrix.size(), v, 0, -1), 20);
  const auto vector = Array(xarray::kInteger, {2}, Data<int32_t>({1, 2}));
  EXPECT_EQ(XArrayGetMatrixIntAt(vector.data(), vector.size(), v, 0, 0), 12);
  const auto nested = Nested({1, 3}, {Array(xarray::kInteger, {}, Data<int32_t>({7})),
                                      Array(xarray::kInteger, {1}, Data<int32_t>({8})),
                                      Array(xarray::kCharacter, {}, Chars("a"))});
  EXPECT_EQ(XArrayGetMatrixIntAt(nested.data(), nested.size(), v, 0, 0), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(XArrayGetMatrixIntAt(nested.data(), nested.size(), v, 0, 1), 16);
  EXPECT_EQ(XArrayGetMatrixIntAt(nested.data(), nested.size(), v, 0, 2), 12);
}

TEST(ExchangeArrays, RavelElements) {
  const auto booleans = Array(xarray::kBoolean, {2, 3}, Data<uint32_t>({0xA4000000}));
  for (uint64_t k = 0; k < 6; ++k) {
    bool failed = true;
    const int expected = (0xA4000000u >> (31 - k)) & 1;
    EXPECT_EQ(XArrayElementAsInt(k, booleans.data(), booleans.size(), 7, failed), expected) << k;
    EXPECT_FALSE(failed);
    EXPECT_EQ(XArrayElementAsFloat(k, booleans.data(), booleans.size(), failed), expected) << k;
    EXPECT_FALSE(failed);
  }
  bool failed = false;
  XArrayElementAsFloat(6, booleans.data(), booleans.size(), failed);
  EXPECT_TRUE(failed);
  const auto big = Array(xarray::kFloat, {}, Data<double>({1e12}));
  XArrayElementAsInt(0, big.data(), big.size(), 7, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(XArrayElementAsFloat(0, big.data(), big.size(), failed), 1e12);
  EXPECT_FALSE(failed);
  const auto two = Array(xarray::kInteger, {}, Data<int32_t>({2}));
  XArrayElementAsInt(0, two.data(), two.size(), 5, failed);
  EXPECT_TRUE(failed);
  // Items of a nested array: one element each, of any simple type.
  const auto items = Nested({3}, {Array(xarray::kCharacter, {1, 1}, Chars("q")),
                                  Array(xarray::kFloat, {1}, Data<double>({2})),
                                  Array(xarray::kInteger, {2}, Data<int32_t>({1, 2}))});
  EXPECT_EQ(XArrayElementAsInt(0, items.data(), items.size(), 11, failed), 'q');
  EXPECT_FALSE(failed);
  XArrayElementAsInt(0, items.data(), items.size(), 7, failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(XArrayElementAsInt(1, items.data(), items.size(), 5, failed), 0);
  EXPECT_TRUE(failed);  // 2 is no flag
  EXPECT_EQ(XArrayElementAsFloat(1, items.data(), items.size(), failed), 2.0);
  EXPECT_FALSE(failed);
  XArrayElementAsFloat(2, items.data(), items.size(), failed);
  EXPECT_TRUE(failed);
  XArrayElementAsInt(0, two.data(), two.size(), 9, failed);
  EXPECT_TRUE(failed);
  // An offset that leads out of the array is refused.
  auto wild = items;
  const uint32_t outside = 4000;
  std::memcpy(wild.data() + 16, &outside, 4);
  XArrayElementAsFloat(0, wild.data(), wild.size(), failed);
  EXPECT_TRUE(failed);
}

TEST(ExchangeArrays, LineEndsStripped) {
  auto text = Array(xarray::kCharacter, {5}, {'a', 13, 10, 10, 13});
  XArrayStripLineEnds(text.data(), text.size(), false);
  EXPECT_EQ(Word(text.data(), 12), 4u);
  EXPECT_EQ(std::string(text.begin() + 16, text.begin() + 20), std::string("a\r\n\r"));
  EXPECT_EQ(Word(text.data(), 4), 20u);
  auto all = Array(xarray::kCharacter, {3}, {13, 10, 10});
  XArrayStripLineEnds(all.data(), all.size(), false);
  EXPECT_EQ(Word(all.data(), 12), 2u);  // 13 10 10 becomes 13 10
  XArrayStripLineEnds(all.data(), all.size(), true);
  EXPECT_EQ(Word(all.data(), 12), 0u);
  EXPECT_EQ(Word(all.data(), 4), 16u);
  auto matrix = Array(xarray::kCharacter, {1, 2}, {13, 10});
  XArrayStripLineEnds(matrix.data(), matrix.size(), true);
  EXPECT_EQ(Word(matrix.data(), 16), 2u);  // untouched
}

TEST(ExchangeArrays, StringsSortedWithoutRegardToCase) {
  // beta Alpha alp (internal codes: capitals 97-122, small letters + 128)
  auto word = [](const std::string& text) {
    std::vector<uint8_t> codes;
    for (char c : text) codes.push_back(uint8_t(std::isupper(uint8_t(c)) ? c + 32 : c - 97 + 225));
    return Array(xarray::kCharacter, {uint32_t(codes.size())}, codes);
  };
  auto list = Nested({3}, {word("beta"), word("Alpha"), word("alp")});
  const auto before = list;
  XArraySortStrings(list.data(), list.size());
  const uint8_t* base = list.data();
  std::vector<uint32_t> lengths;
  for (int k = 0; k < 3; ++k) lengths.push_back(Word(base + Word(base, 16 + 4 * k), 12));
  EXPECT_EQ(lengths, (std::vector<uint32_t>{3, 5, 4}));
  // Only the offsets moved.
  EXPECT_TRUE(std::equal(list.begin() + 28, list.end(), before.begin() + 28));
  // A number among them compares equal to everything; a wild offset leaves
  // the list alone.
  auto wild = before;
  const uint32_t outside = 9000;
  std::memcpy(wild.data() + 20, &outside, 4);
  XArraySortStrings(wild.data(), wild.size());
  EXPECT_EQ(Word(wild.data(), 16), Word(before.data(), 16));
  EXPECT_EQ(CompareXArrayStrings(word("ab").data(), word("AB").data()), 0);
  EXPECT_LT(CompareXArrayStrings(word("ab").data(), word("abc").data()), 0);
}

TEST(HostMemoryBlocks, ReachOnlyWhatTheyGave) {
  HostMemoryBlocks blocks;
  const int32_t handle = blocks.NewHandle(8);
  ASSERT_GT(handle, 0);
  EXPECT_NE(blocks.HandleBytes(handle, 4, 4), nullptr);
  EXPECT_EQ(blocks.HandleBytes(handle, 5, 4), nullptr);
  EXPECT_EQ(blocks.HandleBytes(handle, -1, 1), nullptr);
  EXPECT_EQ(blocks.HandleBytes(handle + 1, 0, 1), nullptr);
  const int32_t first = blocks.NewPointer(10);
  const int32_t second = blocks.NewPointer(10);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  EXPECT_NE(blocks.AddressBytes(first + 9, 1), nullptr);
  EXPECT_EQ(blocks.AddressBytes(first + 9, 2), nullptr);  // runs past the block
  EXPECT_EQ(blocks.AddressBytes(first - 1, 1), nullptr);
  EXPECT_EQ(blocks.AddressBytes(first + 12, 1), nullptr);  // between the blocks
  EXPECT_FALSE(blocks.DisposePointer(first + 1));
  EXPECT_TRUE(blocks.DisposePointer(first));
  EXPECT_EQ(blocks.AddressBytes(first, 1), nullptr);
  EXPECT_FALSE(blocks.DisposeHandle(first));
  // A resize keeps the bytes that fit; the budget bounds every block.
  std::memcpy(blocks.HandleBytes(handle, 0, 8), "ABCDEFGH", 8);
  EXPECT_EQ(blocks.Resize(handle, 3), 0);
  EXPECT_EQ(std::memcmp(blocks.HandleBytes(handle, 0, 3), "ABC", 3), 0);
  EXPECT_EQ(blocks.Resize(handle, int32_t(HostMemoryBlocks::kBudgetBytes)), 4);
  EXPECT_EQ(blocks.NewHandle(int32_t(HostMemoryBlocks::kBudgetBytes)), 0);
  EXPECT_EQ(blocks.NewHandle(-1), 0);
}

}  // namespace
}  // namespace zelk
