// The exchange-array writers and readers, and the memory family's blocks.
#include "host/exchange_arrays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_call_channel.h"

namespace zelk {
namespace {

// An exchange array built word by word: header, shape, then data words.
std::vector<uint8_t> Array(uint8_t type, std::vector<uint32_t> shape,
                           const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes(12 + 4 * shape.size());
  const uint32_t typeWord = type | uint32_t(4 * shape.size()) << 16;
  std::memcpy(bytes.data() + 8, &typeWord, 4);
  for (size_t i = 0; i < shape.size(); ++i) std::memcpy(bytes.data() + 12 + 4 * i, &shape[i], 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}
template <typename T>
std::vector<uint8_t> Data(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(sizeof(T) * values.size());
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}
std::vector<uint8_t> Chars(const std::string& text) { return {text.begin(), text.end()}; }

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
