// Packed integer comparisons and boolean word kernels.
#include "interpreter/scalar/boolean_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/element_types.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;

// Runs a comparison loop and returns the packed words it wrote.
std::vector<uint32_t> Compare(Workspace& ws, IntegerComparisonLoop loop,
                              const std::vector<int32_t>& left, const std::vector<int32_t>& right,
                              int64_t count) {
  std::vector<uint8_t> l(left.size() * 4), r(right.size() * 4);
  std::memcpy(l.data(), left.data(), l.size());
  std::memcpy(r.data(), right.data(), r.size());
  std::vector<uint32_t> out((count + 31) / 32 + 1, 0xDEADBEEF);
  uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
  const uint8_t* lp = l.data();
  const uint8_t* rp = r.data();
  EXPECT_EQ(loop(o, lp, rp, left.size() > 1, right.size() > 1, count, ws), 0);
  out.resize((count + 31) / 32);
  return out;
}

// The first n bits of a word as 0/1 characters.
std::string Bits(uint32_t word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += BooleanBitOfWord(word, uint64_t(i)) ? '1' : '0';
  return s;
}

TEST(IntegerComparisonLoops, Table) {
  auto ws = MakeClearWorkspace();
  struct Row {
    const char* name;
    IntegerComparisonLoop loop;
    std::vector<int32_t> left, right;
    const char* bits;
  } rows[] = {
      {"=", IntegerEqualLoop, {1, 2, 3}, {1, 5, 3}, "101"},
      {"≠", IntegerNotEqualLoop, {1, 2, 3}, {1, 5, 3}, "010"},
      {"< single left", IntegerLessLoop, {5}, {1, 6, 5}, "010"},
      {"≤ signed", IntegerLessEqualLoop, {-1}, {0}, "1"},
      {"> extremes", IntegerGreaterLoop, {2147483647}, {-2147483647 - 1}, "1"},
      {"≥ single right", IntegerGreaterEqualLoop, {1, 5, 3}, {3}, "011"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int64_t n = int64_t(std::max(row.left.size(), row.right.size()));
    std::vector<uint32_t> words = Compare(*ws, row.loop, row.left, row.right, n);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(Bits(words[0], int(n)), row.bits);
    EXPECT_EQ(words[0] << n, 0u) << "bits after the last element must be zero";
  }
}

TEST(IntegerComparisonLoops, ThirtyThreeElementsFillAWordAndTheTopBitOfTheNext) {
  auto ws = MakeClearWorkspace();
  std::vector<int32_t> left(33, 7);
  std::vector<uint32_t> words = Compare(*ws, IntegerEqualLoop, left, {7}, 33);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0x80000000u);
}

TEST(IntegerComparisonLoops, LongRunsTickTheAttentionCountdown) {
  auto ws = MakeClearWorkspace();
  ws->setU16(hdr::kPollCountdown, 10);
  std::vector<int32_t> left(200000, 1);
  std::vector<uint32_t> words = Compare(*ws, IntegerLessLoop, left, {2}, 200000);
  EXPECT_EQ(words[6249], 0xFFFFFFFFu);
  // 200000 elements: ticks at 200000, 134465, 68929 and 3393 elements to go.
  EXPECT_EQ(ws->u16(hdr::kPollCountdown), 6);
}

TEST(BooleanWordKernels, Table) {
  const uint32_t a = 0x30000000;  // 0 0 1 1
  const uint32_t b = 0x50000000;  // 0 1 0 1
  struct Row {
    const char* name;
    BooleanWordKernel kernel;
    const char* bits;
  } rows[] = {
      {"∨", BooleanWordOr, "0111"},      {"^", BooleanWordAnd, "0001"},
      {"⍲", BooleanWordNand, "1110"},    {"⍱", BooleanWordNor, "1000"},
      {"=", BooleanWordEqual, "1001"},   {"≠", BooleanWordNotEqual, "0110"},
      {"≥", BooleanWordGreaterEqual, "1011"}, {"<", BooleanWordLess, "0100"},
      {">", BooleanWordGreater, "0010"}, {"≤", BooleanWordLessEqual, "1101"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t word = a;
    row.kernel(word, b);
    EXPECT_EQ(Bits(word, 4), row.bits);
  }
  EXPECT_EQ(KeepFirstBits(0xFFFFFFFF, 4), 0xF0000000u);
  EXPECT_EQ(KeepFirstBits(0xFFFFFFFF, 32), 0xFFFFFFFFu);
  EXPECT_EQ(SpreadTopBit(0x80000000), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zelk
