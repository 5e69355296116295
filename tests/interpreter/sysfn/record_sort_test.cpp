// Sorting fixed-width records: ascending by unsigned bytes, equal records kept
// together, and what is too few or too wide left alone.
#include "interpreter/sysfn/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_workspace.h"

namespace zelk {
namespace {

// The records of `rows` (each `width` bytes) after the sort.
std::vector<std::string> Sorted(std::vector<std::string> rows, uint32_t width) {
  std::string bytes;
  for (const std::string& row : rows) bytes += row;
  SortFixedRecords(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(rows.size()), width);
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.size(); ++i) out.push_back(bytes.substr(i * width, width));
  return out;
}

TEST(SortFixedRecords, Cases) {
  using Rows = std::vector<std::string>;
  struct Case {
    const char* name;
    Rows rows;
    uint32_t width;
    Rows expected;
  } cases[] = {
      {"three one-byte rows", {"B", "A", "C"}, 1, {"A", "B", "C"}},
      {"one record", {"Z"}, 1, {"Z"}},
      {"the first differing byte decides", {"AB", "AA", "BA", "A\x01"}, 2,
       {"A\x01", "AA", "AB", "BA"}},
      {"bytes compare unsigned: 200 after 100", {"\xC8", "\x64", "\x01"}, 1,
       {"\x01", "\x64", "\xC8"}},
      {"equal rows stay together", {"BX", "AX", "BX", "AX"}, 2, {"AX", "AX", "BX", "BX"}},
      {"rows of 101 bytes stay unchanged",
       {std::string(101, 'b'), std::string(101, 'a')}, 101,
       {std::string(101, 'b'), std::string(101, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(c.rows, c.width), c.expected) << c.name;
}

TEST(SortFixedRecords, EveryGapIsUsedOnALongList) {
  // Longer than the widest gap (9): reversed, shuffled and repeated names of
  // the width a name list has come out as a plain sort puts them.
  std::vector<std::string> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(std::string(1, char('a' + (i * 7) % 26)) + "     ");
  std::vector<std::string> expected = rows;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Sorted(rows, 6), expected);
}

TEST(SortFixedRecords, RecordsInTheWorkspace) {
  auto ws = test::MakeClearWorkspace();
  const int64_t at = ws->u32(hdr::kHeapTop) + 16;
  std::memcpy(ws->at(at, 6), "CCAABB", 6);
  SortFixedRecords(*ws, 3, 2, at);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ws->at(at, 6)), 6), "AABBCC");
}

}  // namespace
}  // namespace zelk
