// The editor's line services: the token scanner, indentation of control
// structures, and stop lines following edits and numbered for the
// interpreter.
#include <gtest/gtest.h>

#include "environment/editor/apl_text_scan.h"
#include "environment/editor/control_indentation.h"
#include "environment/editor/stop_lines.h"
#include "environment/editor_text_support.h"

namespace zelk {
namespace {

using editor_test::Host;

std::vector<AplToken> Tokens(const std::string& line, const NameClassLookup* lookup = nullptr) {
  std::vector<AplToken> tokens;
  int32_t position = 0;
  while (position < int32_t(line.size())) {
    tokens.push_back(ScanAplToken(line, position, lookup));
    position = tokens.back().end;
  }
  return tokens;
}

TEST(EditorLinesTest, ScannerKinds) {
  std::vector<AplToken> t = Tokens(Host(":EndIf ⍝ done"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].kind, token_kind::kFlow);
  EXPECT_EQ(t[0].steps, (ControlSteps{-1, 0}));
  EXPECT_EQ(t[1].kind, token_kind::kBlanks);
  EXPECT_EQ(t[2].kind, token_kind::kComment);

  t = Tokens("3.5");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].kind, token_kind::kNumber);
  EXPECT_EQ(t[1].kind, token_kind::kPrimitive);
  EXPECT_EQ(t[2].kind, token_kind::kNumber);

  NameClassLookup lookup = [](std::string_view name) {
    if (name == "FN") return 2;
    if (name == "V") return 3;
    if (name == "LV") return 3 | 0x80;
    return -1;
  };
  t = Tokens(Host("R←FN V+LV×⎕IO,'it''s'⋄→L1:¯1.5E¯3"), &lookup);
  std::vector<int> kinds;
  for (const AplToken& token : t) kinds.push_back(token.kind);
  using namespace token_kind;
  EXPECT_EQ(kinds, (std::vector<int>{kUndefined, kPrimitive, kFunction, kBlanks, kGlobal, kPrimitive, kLocal,
                                     kPrimitive, kSystemName, kPrimitive, kString, kDiamond, kFlow, kUndefined,
                                     kLabel, kNumber, kPrimitive, kNumber}));
  // An unclosed string runs to the end.
  t = Tokens("'abc");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, kString);
}

TEST(EditorLinesTest, LineSteps) {
  const struct {
    const char* line;
    ControlSteps steps;
  } cases[] = {
      {":If X", {0, 1}},        {"  :ELSEIF Y", {-1, 1}}, {":EndIf", {-1, 0}},  {":If X ⋄ :EndIf", {0, 0}},
      {"L1: X", {0, 0}},        {"'  :If' ⋄ 1", {0, 0}},  {"⍝ :If", {0, 0}},    {":For I :In ⍳3", {0, 1}},
      {":Case 2", {-1, 1}},     {":Until X", {-1, 0}},    {":Leave", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(LineControlSteps(Host(c.line)), c.steps) << c.line;
}

std::vector<std::string> HostLines(std::initializer_list<const char*> lines) {
  std::vector<std::string> out;
  for (const char* l : lines) out.push_back(Host(l));
  return out;
}

TEST(EditorLinesTest, CleanUpIndentation) {
  IndentationPlan plan = PlanIndentation(
      HostLines({"  R←F X", ":If X", "R←1", "  :Else", "R←2", "", " :While 1", ":Leave", ":EndWhile", ":EndIf"}));
  EXPECT_EQ(plan.indents, (std::vector<int32_t>{0, 0, 2, 0, 2, -1, 2, 4, 2, 0}));
  EXPECT_EQ(plan.unexpectedLine, -1);
  EXPECT_FALSE(plan.unterminated);

  plan = PlanIndentation(HostLines({"F", ":If X ⋄ :EndIf", "Y"}));
  EXPECT_EQ(plan.indents, (std::vector<int32_t>{0, 0, 0}));

  plan = PlanIndentation(HostLines({"F", "X", ":EndIf", ":EndIf", "Y"}));
  EXPECT_EQ(plan.unexpectedLine, 2);
  EXPECT_FALSE(plan.unterminated);

  plan = PlanIndentation(HostLines({"F", ":If X", "Y"}));
  EXPECT_EQ(plan.unexpectedLine, -1);
  EXPECT_TRUE(plan.unterminated);

  EXPECT_EQ(WithLeadingBlanks(" \t X", 3), "   X");
  EXPECT_EQ(WithLeadingBlanks("  X", -4), "X");
}

TEST(EditorLinesTest, NewLineIndent) {
  // Return at the end of "  :While X" under an ordinary line of 2 blanks.
  NewLineIndent plan = PlanNewLineIndent(HostLines({"F", "  A", "  :While X", ""}), 3);
  EXPECT_EQ(plan.finishedLine, 2);
  EXPECT_EQ(plan.finishedBlanks, 2);
  EXPECT_EQ(plan.newBlanks, 4);
  // Return after ":EndWhile" typed at the body's level moves it back.
  plan = PlanNewLineIndent(HostLines({"F", "  :While X", "    B", "    :EndWhile", ""}), 4);
  EXPECT_EQ(plan.finishedBlanks, 2);
  EXPECT_EQ(plan.newBlanks, 2);
  // Blank lines between are passed over.
  plan = PlanNewLineIndent(HostLines({"F", ":If X", "", "", ""}), 4);
  EXPECT_EQ(plan.finishedLine, 1);
  EXPECT_EQ(plan.newBlanks, 2);
  // Text carried onto the new line counts with its own step.
  plan = PlanNewLineIndent(HostLines({"F", ":If X", "  Y", ":Else"}), 3);
  EXPECT_EQ(plan.newBlanks, 0);
}

TEST(EditorLinesTest, StopsFollowEdits) {
  StopLineList stops;
  stops.Add(3);
  stops.Add(5);
  // Line 3 deleted whole: the stop on it goes, the one on 5 moves to 4.
  stops.FollowEdit(-1, 3, 1, true, 8, 7);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{4}));

  stops.Clear();
  stops.Add(5);
  stops.Add(2);
  // A line inserted above line 5.
  stops.FollowEdit(1, 5, 0, true, 7, 8);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{2, 6}));
  // Return at the end of line 2: the stop stays on 2.
  stops.FollowEdit(1, 2, 0, false, 8, 9);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{2, 7}));
  // An edit within line 7.
  stops.FollowEdit(0, 7, 1, true, 9, 9);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{2}));
  // Lines 2 and 3 joined onto line 1: the stop on line 2 goes, the rest move up.
  stops.Add(8);
  stops.FollowEdit(-2, 1, 2, false, 9, 7);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{6}));
  // A stop never moves onto the header.
  stops.Clear();
  stops.Add(1);
  stops.FollowEdit(-1, 0, 1, true, 5, 4);
  EXPECT_EQ(stops.Lines(), (std::vector<int32_t>{}));
}

TEST(EditorLinesTest, ToggleStops) {
  StopLineList stops;
  EXPECT_EQ(stops.Toggle(0, 5), 0);
  EXPECT_EQ(stops.Toggle(5, 5), 0);
  EXPECT_EQ(stops.Toggle(4, 5), 1);
  EXPECT_TRUE(stops.Holds(4));
  EXPECT_EQ(stops.Toggle(4, 5), 0);
  EXPECT_FALSE(stops.Holds(4));
}

// The margin and a fix number a stop alike, as the interpreter numbers the
// lines it keeps: blank lines are not kept, so they are not counted.
TEST(EditorLinesTest, StopsSentAfterAFixNumberLinesAsTheMarginDoes) {
  std::vector<std::string> lines = HostLines({"F", "A←1", "  ", "B←2", "", "C←3"});
  StopLineList stops;
  stops.Add(3);
  stops.Add(2);
  stops.Add(5);
  EXPECT_EQ(StopStatementsToSend(lines, stops), (std::vector<int32_t>{2, 3}));
  const struct {
    int32_t display, statement;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 3}, {6, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(StopStatementOfLine(lines, c.display), c.statement) << c.display;
  EXPECT_EQ(DisplayLineOfStatement(lines, 2), 3);
  EXPECT_EQ(DisplayLineOfStatement(lines, 3), 5);
  EXPECT_EQ(DisplayLineOfStatement(lines, 4), -1);
  EXPECT_EQ(DisplayLineOfStatement(lines, 0), -1);
}

}  // namespace
}  // namespace zelk
