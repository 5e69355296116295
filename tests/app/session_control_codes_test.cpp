// The session control codes on a session text: cursor placement (capped
// column, lines and blanks added), moves, erasing, inserting, the bell and
// the output colours.
#include <gtest/gtest.h>

#include "app/session_control_codes.h"

namespace zelk {
namespace {

SessionCursorText Text(std::vector<std::string> lines, int32_t line, int32_t column) {
  SessionCursorText text;
  text.lines = std::move(lines);
  text.line = line;
  text.column = column;
  return text;
}

std::string Shown(const SessionCursorText& text) {
  std::string out;
  for (const std::string& line : text.lines) out += line + "|";
  return out + " @" + std::to_string(text.line) + "," + std::to_string(text.column);
}

TEST(SessionCursorPlacement, LinesAndBlanksAreAdded) {
  struct Case {
    const char* name;
    int32_t column, line;
    std::string shown;
  };
  const Case cases[] = {
      {"within the text", 2, 0, "abcde|xy| @0,2"},
      {"past the line's end", 8, 0, "abcde   |xy| @0,8"},
      {"line 5 of a 2-line text", 0, 5, "abcde|xy||||| @5,0"},
      {"the caret's line", 1, -1, "abcde|xy| @1,1"},
      {"column 300 is 254", 300, 1, "abcde|xy" + std::string(252, ' ') + "| @1,254"},
  };
  for (const Case& c : cases) {
    SessionCursorText text = Text({"abcde", "xy"}, 1, 2);
    PlaceSessionCursor(text, c.column, c.line);
    EXPECT_EQ(Shown(text), c.shown) << c.name;
  }
}

TEST(SessionControlCodes, Table) {
  struct Case {
    int code;
    const char* shown;
  };
  // From "abcde" / "xyz" with the caret at line 1, column 1.
  const Case cases[] = {
      {1, "| @0,0"},           {2, "abcde|xyz| @0,0"},   {3, "abcde|xyz| @1,0"},
      {4, "abcde|xyz| @0,1"},  {5, "abcde|xyz| | @2,1"}, {6, "abcde|xyz| @1,0"},
      {7, "abcde|xyz| @1,2"},  {10, "abcde|x| @1,1"},     {11, "abcde|x| @1,1"},
      {16, "abcde|xyz| @1,1"}, {17, "abcde| |xyz| @1,1"}, {18, "abcde|xz| @1,1"},
      {19, "abcde|x yz| @1,1"}, {35, "abcde|xyz| @1,1"},  {99, "abcde|xyz| @1,1"},
  };
  for (const Case& c : cases) {
    SessionCursorText text = Text({"abcde", "xyz"}, 1, 1);
    ApplySessionControl(text, c.code);
    EXPECT_EQ(Shown(text), c.shown) << c.code;
  }
  SessionCursorText text;
  EXPECT_TRUE(ApplySessionControl(text, 35).beep);
  EXPECT_TRUE(ApplySessionControl(text, 1).clearedAll);
  EXPECT_EQ(ApplySessionControl(text, 101).colour, 0x000000u);
  EXPECT_EQ(ApplySessionControl(text, 103).colour, 0x0000FFu);
  EXPECT_EQ(ApplySessionControl(text, 108).colour, 0x00FFFFu);
  EXPECT_FALSE(ApplySessionControl(text, 109).colour.has_value());
  // Erasing to the end of the text from line 0 drops the lines below.
  SessionCursorText three = Text({"abc", "def", "ghi"}, 0, 1);
  ApplySessionControl(three, 11);
  EXPECT_EQ(Shown(three), "a| @0,1");
  // One column left of column 0 stays at 0.
  SessionCursorText left = Text({"abc"}, 0, 0);
  ApplySessionControl(left, 6);
  EXPECT_EQ(Shown(left), "abc| @0,0");
}

}  // namespace
}  // namespace zelk
