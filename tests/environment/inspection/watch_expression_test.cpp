// A watch window's expression (trimmed, refused when it is a system command
// or a definition), its title, and its output compared across evaluations.
#include "environment/inspection/watch_expression.h"

#include <gtest/gtest.h>

#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

std::string HostOf(uint8_t internal) { return std::string(1, char(InternalToHostChar(internal))); }

TEST(WatchExpression, TrimsRefusesAndTitles) {
  const std::string del = HostOf(71), delta = HostOf(0x7B), highMinus = HostOf(0x40);
  struct Row {
    std::string field;
    std::string trimmed;
    bool refused;
    std::string title;
  };
  const Row rows[] = {
      {"  Abc2\t ", "Abc2", false, "Watch Window: Abc2"},
      {delta + "x_1" + highMinus, delta + "x_1" + highMinus, false, "Watch Window: " + delta + "x_1" + highMinus},
      {"A+1", "A+1", false, "Watch window (Expression)"},
      {"2A", "2A", false, "Watch window (Expression)"},
      {"A B", "A B", false, "Watch window (Expression)"},
      {"   ", "", false, "Watch window"},
      {" )SI", ")SI", true, "Watch window (Expression)"},
      {del + "F", del + "F", true, "Watch window (Expression)"},
      {"X)", "X)", false, "Watch window (Expression)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    const std::string trimmed = TrimWatchExpression(row.field);
    EXPECT_EQ(trimmed, row.trimmed);
    EXPECT_EQ(WatchExpressionRefusal(trimmed).has_value(), row.refused);
    EXPECT_EQ(WatchWindowTitle(trimmed), row.title);
  }
  EXPECT_EQ(WatchWindowTitle(std::nullopt), "Watch window");
  EXPECT_EQ(*WatchExpressionRefusal(")CLEAR"), kWatchRefusedMessage);
}

TEST(WatchExpression, OutputIsNewChangedOrUnchanged) {
  WatchOutput output;
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kNothing);

  output.Append("1 2 3\r\n      ");
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kNew);
  EXPECT_EQ(*output.Shown(), "1 2 3");

  output.Reset();
  output.Append("1 2");
  output.Append(" 3\r      ");  // the session's own line end: CR alone
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kUnchanged);

  output.Reset();
  output.Append("1 2 3 4\r\n");  // another ending stays as it is
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kChanged);
  EXPECT_EQ(*output.Shown(), "1 2 3 4\r\n");
  EXPECT_FALSE(output.HasCollected());

  // The prompt alone, after an empty line: nothing.
  output.Reset();
  output.Append("      ");
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kChanged);
  EXPECT_EQ(*output.Shown(), "");

  // Forgotten (the window was resized and evaluates again): new, not changed.
  output.ForgetShown();
  output.Append("1 2 3 4\r\n");
  EXPECT_EQ(output.Finish(), WatchOutput::Result::kNew);
}

}  // namespace
}  // namespace zelk
