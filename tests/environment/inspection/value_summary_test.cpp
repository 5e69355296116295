// The value summary of arrays of every element type and rank, in both
// forms: the description, the preview and the size, and the arrays it
// refuses (unknown types, ranks too high, arrays that do not lie whole in
// the bytes given).
#include "environment/inspection/value_summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& b, uint32_t w) {
  const size_t at = b.size();
  b.resize(at + 4);
  std::memcpy(b.data() + at, &w, 4);
}

// An exchange array: tag, length, type word, shape, data (padded to words).
Bytes MakeArray(uint8_t type, const std::vector<uint32_t>& shape, const Bytes& data) {
  Bytes b;
  PutWord(b, 0);
  PutWord(b, 0);
  PutWord(b, type | uint32_t(shape.size() * 4) << 16);
  for (uint32_t axis : shape) PutWord(b, axis);
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4 != 0) b.push_back(0);
  const uint32_t length = uint32_t(b.size());
  std::memcpy(b.data() + 4, &length, 4);
  return b;
}

Bytes Integers(const std::vector<int32_t>& values) {
  Bytes b;
  for (int32_t v : values) PutWord(b, uint32_t(v));
  return b;
}
Bytes Floats(const std::vector<double>& values) {
  Bytes b(values.size() * 8);
  std::memcpy(b.data(), values.data(), b.size());
  return b;
}
Bytes Bits(const std::vector<int>& bits) {
  Bytes b;
  for (size_t w = 0; w < (bits.size() + 31) / 32; ++w) {
    uint32_t word = 0;
    for (size_t i = 0; i < 32 && w * 32 + i < bits.size(); ++i)
      if (bits[w * 32 + i]) word |= 1u << (31 - i);
    PutWord(b, word);
  }
  return b;
}
Bytes Characters(const std::string& host) {
  const std::string internal = HostToInternalString(host);
  return Bytes(internal.begin(), internal.end());
}

Bytes MakeNested(const std::vector<uint32_t>& shape, const std::vector<Bytes>& items) {
  const size_t headerBytes = 12 + 4 * shape.size() + 4 * items.size();
  Bytes offsets;
  size_t at = headerBytes;
  for (const Bytes& item : items) {
    PutWord(offsets, uint32_t(at));
    at += item.size();
  }
  Bytes b = MakeArray(15, shape, offsets);
  for (const Bytes& item : items) b.insert(b.end(), item.begin(), item.end());
  const uint32_t length = uint32_t(b.size());
  std::memcpy(b.data() + 4, &length, 4);
  return b;
}

Bytes IntScalar(int32_t v) { return MakeArray(7, {}, Integers({v})); }

// Host text with ` for the high minus and # for the multiply sign.
std::string Host(std::string text) {
  for (char& c : text) {
    if (c == '`') c = char(InternalToHostChar(64));
    if (c == '#') c = char(InternalToHostChar(61));
  }
  return text;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  Bytes array;
  SummaryForm form;
  std::string description;
  std::string value;
  std::string size;
};

TEST(ValueSummary, DescribesPreviewsAndSizesEachKindOfValue) {
  const std::string letters50 = Repeat("ABCDEFGHIJ", 5);
  const std::vector<Case> cases = {
      {"integer scalar", IntScalar(5), SummaryForm::kCompact, "Integer scalar ", "5  \r\n",
       "1 element, total size 16 bytes"},
      {"empty vector", MakeArray(7, {0}, {}), SummaryForm::kCompact, "Integer vector, length 0", "",
       "Empty, total size 16 bytes"},
      {"empty under a leading 0 axis", MakeArray(9, {0, 2, 3}, {}), SummaryForm::kCompact,
       Host("Float array, dimensions 0#2#3"), "", "Empty, total size 24 bytes"},
      {"overlay", MakeArray(7, {0}, Bytes(88)), SummaryForm::kCompact, "Overlay", "",
       "Total size 104 bytes"},
      {"boolean vector", MakeArray(5, {3}, Bits({1, 0, 1})), SummaryForm::kCompact,
       "Binary vector, length 3", "1 0 1  \r\n", "3 elements, total size 20 bytes"},
      {"integer matrix aligned", MakeArray(7, {3, 4}, Integers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
       SummaryForm::kCompact, Host("Integer matrix, dimensions 3#4"),
       " 1  2  3  4  \r\n 5  6  7  8  \r\n 9 10 11 12  \r\n", "12 elements, total size 68 bytes"},
      {"negative numbers", MakeArray(7, {2}, Integers({-3, 4})), SummaryForm::kCompact,
       "Integer vector, length 2", Host("`3 4  \r\n"), "2 elements, total size 24 bytes"},
      {"negative exponents", MakeArray(9, {1}, Floats({-1.5e-20})), SummaryForm::kCompact,
       "Float vector, length 1", Host("`1.5E`20  \r\n"), "1 element, total size 24 bytes"},
      {"character matrix cut", MakeArray(11, {10, 80}, Characters(Repeat(letters50 + Repeat("x", 30), 10))),
       SummaryForm::kCompact, Host("Character matrix, dimensions 10#80"),
       Repeat(letters50 + " ...\r\n", 5) + "...\r\n", "800 elements, total size 820 bytes"},
      {"floats four to a row", MakeArray(9, {20}, Floats(std::vector<double>(20, 1234.56789))),
       SummaryForm::kCompact, "Float vector, length 20", Repeat("1234.57 ", 4) + " ...\r\n",
       "20 elements, total size 176 bytes"},
      {"floats too wide", MakeArray(9, {2}, Floats({1e60, 1})), SummaryForm::kCompact,
       "Float vector, length 2", " ...\r\n", "2 elements, total size 32 bytes"},
      {"nested vectors", MakeNested({3}, {MakeArray(7, {2}, Integers({1, 2})),
                                          MakeArray(7, {1}, Integers({3})),
                                          MakeArray(7, {0}, {})}),
       SummaryForm::kCompact, "Nested vector, length 3", Repeat("<IntVector> ", 3) + " \r\n",
       "3 elements, total size 88 bytes"},
      {"mixed scalars", MakeNested({3}, {IntScalar(1), MakeArray(11, {}, Characters("A")),
                                         MakeArray(9, {}, Floats({2.5}))}),
       SummaryForm::kCompact, "Mixed vector, length 3", "1 A 2.5  \r\n",
       "3 elements, total size 80 bytes"},
      {"items of every rank", MakeNested({3}, {MakeArray(11, {2, 2}, Characters("abcd")),
                                               MakeArray(9, {1, 1, 1}, Floats({1})),
                                               MakeArray(5, {}, Bits({1}))}),
       SummaryForm::kLarge, "Nested vector, length 3", "<ChrMatrix> <FltRank3>  1  \r\n",
       "3 elements, total size 100 bytes"},
      {"rank three", MakeArray(7, {2, 2, 3}, Integers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
       SummaryForm::kCompact, Host("Integer array, dimensions 2#2#3"), "1 2 3  \r\n4 5 6  \r\n...\r\n",
       "12 elements, total size 72 bytes"},
      {"complex rows are empty", MakeArray(13, {2}, Bytes(32)), SummaryForm::kCompact,
       "Complex vector, length 2", " ...\r\n", "2 elements, total size 48 bytes"},
      {"unprintable characters", MakeArray(11, {3}, Bytes{0x61, 0, 0x62}), SummaryForm::kCompact,
       "Character vector, length 3", "A B \r\n", "3 elements, total size 20 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueSummary summary;
    ASSERT_TRUE(FormatValueSummary(c.array.data(), c.array.size(), summary, c.form));
    EXPECT_EQ(summary.description, c.description);
    EXPECT_EQ(summary.value, c.value);
    EXPECT_EQ(summary.size, c.size);
  }
}

// The large form shows a row of wide floats whole, however long it runs.
TEST(ValueSummary, LargeFormKeepsWideRowsWhole) {
  std::vector<double> values(2 * 100, 1e300);
  values[0] = -1e300;
  const Bytes array = MakeArray(9, {2, 100}, Floats(values));
  ValueSummary summary;
  ASSERT_TRUE(FormatValueSummary(array.data(), array.size(), summary, SummaryForm::kLarge));
  const size_t firstRowEnd = summary.value.find("\r\n");
  ASSERT_NE(firstRowEnd, std::string::npos);
  // 100 cells aligned to the width of -1e300 in fixed form (309
  // characters) plus a blank each, then the row's closing blank.
  EXPECT_EQ(firstRowEnd, 100u * 310 + 1);
  EXPECT_EQ(summary.value.substr(0, 310), std::string(302, ' ') + Host("`1E+300 "));
}

TEST(ValueSummary, RefusesWhatItCannotRead) {
  const Bytes good = MakeArray(7, {3}, Integers({1, 2, 3}));
  ValueSummary summary;
  // Cut short: the data does not lie within the bytes given.
  EXPECT_FALSE(FormatValueSummary(good.data(), good.size() - 4, summary, SummaryForm::kCompact));
  EXPECT_FALSE(FormatValueSummary(good.data(), 8, summary, SummaryForm::kCompact));
  // An element type without a word.
  const Bytes unknown = MakeArray(3, {1}, Integers({1}));
  EXPECT_FALSE(FormatValueSummary(unknown.data(), unknown.size(), summary, SummaryForm::kCompact));
  // A rank byte above 252.
  Bytes tooHigh = good;
  tooHigh[10] = 253;
  EXPECT_FALSE(FormatValueSummary(tooHigh.data(), tooHigh.size(), summary, SummaryForm::kCompact));
  // A shape whose product overflows.
  const Bytes huge = MakeArray(7, {0xFFFFFFFF, 0xFFFFFFFF}, Integers({1}));
  EXPECT_FALSE(FormatValueSummary(huge.data(), huge.size(), summary, SummaryForm::kLarge));
  // A nested item whose offset points outside the array.
  Bytes nested = MakeNested({1}, {IntScalar(1)});
  const uint32_t outside = 4000;
  std::memcpy(nested.data() + 16, &outside, 4);
  EXPECT_FALSE(FormatValueSummary(nested.data(), nested.size(), summary, SummaryForm::kCompact));
  EXPECT_TRUE(summary.description.empty());
  EXPECT_FALSE(FormatValueSummary(nullptr, 0, summary, SummaryForm::kCompact));
}

}  // namespace
}  // namespace zelk
