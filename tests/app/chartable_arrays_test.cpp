// The chartable-data test: numeric vectors and matrices by shape, nested
// matrices of labels and values in two rows or two columns, and damaged
// arrays that are never chartable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/chartable_arrays.h"

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& b, uint32_t v) {
  const size_t at = b.size();
  b.resize(at + 4);
  std::memcpy(b.data() + at, &v, 4);
}

void Finish(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
  const uint32_t length = uint32_t(b.size());
  std::memcpy(b.data() + 4, &length, 4);
}

Bytes Header(uint8_t type, const std::vector<uint32_t>& shape) {
  Bytes b;
  Put(b, 0);
  Put(b, 0);
  Put(b, type | (uint32_t(shape.size()) * 4) << 16);
  for (uint32_t s : shape) Put(b, s);
  return b;
}

Bytes Integers(const std::vector<uint32_t>& shape) {
  Bytes b = Header(7, shape);
  uint64_t n = 1;
  for (uint32_t s : shape) n *= s;
  for (uint64_t i = 0; i < n; ++i) Put(b, uint32_t(i + 1));
  Finish(b);
  return b;
}

Bytes Characters(const std::string& text) {
  Bytes b = Header(11, {uint32_t(text.size())});
  b.insert(b.end(), text.begin(), text.end());
  Finish(b);
  return b;
}

Bytes Nested(uint32_t rows, uint32_t columns, const std::vector<Bytes>& items) {
  Bytes b = Header(15, {rows, columns});
  const size_t table = b.size();
  b.resize(table + 4 * items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const uint32_t offset = uint32_t(b.size());
    std::memcpy(b.data() + table + 4 * i, &offset, 4);
    b.insert(b.end(), items[i].begin(), items[i].end());
  }
  Finish(b);
  return b;
}

bool Chartable(const Bytes& b) { return IsChartableArray(b.data(), b.size()); }

TEST(ChartableArrays, ByShapeAndContent) {
  const Bytes one = Integers({});
  const Bytes a = Characters("a"), b = Characters("b"), c = Characters("c");
  const Bytes longLabel = Characters(std::string(100, 'x'));
  struct Case {
    const char* name;
    Bytes array;
    bool chartable;
  };
  const Case cases[] = {
      {"vector of 2", Integers({2}), true},
      {"vector of 1", Integers({1}), false},
      {"2 x 2", Integers({2, 2}), true},
      {"1 x 2", Integers({1, 2}), false},
      {"1 x 3", Integers({1, 3}), true},
      {"3 x 1", Integers({3, 1}), true},
      {"2 x 1", Integers({2, 1}), false},
      {"rank 3", Integers({2, 2, 2}), false},
      {"characters", Characters("abc"), false},
      {"values over labels", Nested(2, 3, {one, one, one, a, b, c}), true},
      {"labels over values", Nested(2, 3, {a, b, c, one, Integers({1}), one}), true},
      {"a label of 100 characters", Nested(2, 3, {one, one, one, a, longLabel, c}), false},
      {"a value of two elements", Nested(2, 3, {a, b, c, one, Integers({2}), one}), false},
      {"labels and values in columns", Nested(3, 2, {a, one, b, one, c, one}), true},
      {"no rows of two columns", Nested(0, 2, {}), true},
      {"three columns of three rows", Nested(3, 3, {a, one, b, one, c, one, a, one, b}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Chartable(c.array), c.chartable) << c.name;
}

TEST(ChartableArrays, DamagedArraysAreNot) {
  Bytes truncated = Integers({2, 2});
  EXPECT_FALSE(IsChartableArray(truncated.data(), truncated.size() - 4));
  Bytes nested = Nested(2, 1, {Characters("a"), Integers({})});
  // An item offset beyond the array.
  const uint32_t far = 100000;
  std::memcpy(nested.data() + 20, &far, 4);
  EXPECT_FALSE(Chartable(nested));
  // The offset table itself longer than the array.
  Bytes table = Header(15, {1000, 2});
  Finish(table);
  EXPECT_FALSE(Chartable(table));
  EXPECT_FALSE(IsChartableArray(nullptr, 0));
}

}  // namespace
}  // namespace zelk
