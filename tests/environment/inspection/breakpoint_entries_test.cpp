// The breakpoints dialog's entries: built in line order, padded, cut at 200
// characters, on lines of any number; and read back for clearing.
#include "environment/inspection/breakpoint_entries.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(BreakpointEntries, OnePerStopInLineOrderPaddedAndCut) {
  const std::string definition = "R←FOO X\rA←1\rB←2\r\rC←3\rR←A+B+C";
  std::vector<uint8_t> stops(6, 0);
  stops[2] = stops[5] = stops[3] = 1;
  EXPECT_EQ(BreakpointEntriesOf("FOO", stops, definition),
            (std::vector<std::string>{"FOO[2]        B←2", "FOO[3]        ", "FOO[5]        R←A+B+C"}));

  // Lines past a thousand are listed like any other.
  std::string longFunction = "F";
  for (int k = 1; k <= 1200; ++k) longFunction += "\rL" + std::to_string(k);
  std::vector<uint8_t> far(1201, 0);
  far[1150] = 1;
  EXPECT_EQ(BreakpointEntriesOf("F", far, longFunction), std::vector<std::string>{"F[1150]       L1150"});

  // A name that fills the width is followed by the text at once; a long
  // line is cut at 200 characters.
  EXPECT_EQ(BreakpointEntry("LONGNAME12", 1, "H\rX"), "LONGNAME12[1] X");
  EXPECT_EQ(BreakpointEntry("G", 1, "G\r" + std::string(300, 'x')).size(), 200u);
  // A stop beyond the definition's last line shows no text.
  EXPECT_EQ(BreakpointEntry("G", 9, "G\rX"), "G[9]          ");
}

TEST(BreakpointEntries, ReadBack) {
  struct Row {
    std::string entry;
    bool ok;
    std::string name;
    int32_t line;
  };
  const Row rows[] = {
      {"FOO[2]        B←2", true, "FOO", 2},
      {"F[1150]       L1150", true, "F", 1150},
      {std::string(30, 'N') + "[7] x", true, std::string(30, 'N'), 7},
      {std::string(31, 'N') + "[7] x", false, "", 0},
      {"no bracket", false, "", 0},
      {"F[] x", false, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    std::string name;
    int32_t line = -1;
    ASSERT_EQ(ReadBreakpointEntry(row.entry, name, line), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(line, row.line);
  }
}

}  // namespace
}  // namespace zelk
