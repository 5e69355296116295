// Control structures where a session transcript cannot reach: the nesting
// levels the closing of a definition gives a function's lines, statements
// whose first byte only looks like a keyword, and attentions that stop
// endless loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/control_frames.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "line_test_base.h"
#include "scripted_session.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

using ControlTest = test::LineTestBase;

// The text of the character whose internal code is `code`.
std::string CharacterOfCode(uint8_t code) { return InternalToUtf8(std::string(1, char(code))); }

TEST_F(ControlTest, ClosingADefinitionGivesEachLineItsNestingLevel) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after the header
    std::vector<int16_t> levels;
    std::vector<bool> whole;         // the line holds a whole structure
    int16_t deepest;
  };
  const std::string keywordLike = "'" + CharacterOfCode(ctltoken::kIf) + "'";
  const Case cases[] = {
      {"no structure", {"A←1", "A"}, {0, 0}, {false, false}, 0},
      {"if else",
       {":If A", "B", ":Else", "C", ":EndIf", "D"},
       {0, 1, 0, 1, 0, 0},
       {false, false, false, false, false, false},
       1},
      {"nested",
       {":For I :In V", ":While A", ":If B", "C", ":EndIf", ":EndWhile", ":EndFor"},
       {0, 1, 2, 3, 2, 1, 0},
       {false, false, false, false, false, false, false},
       3},
      {"one line", {":If A ⋄ B ⋄ :EndIf", ":While A ⋄ B ⋄ :Until C"}, {0, 0}, {true, true}, 0},
      {"opened on a line of statements",
       {":If A ⋄ B", "C", ":EndIf"},
       {0, 1, 0},
       {false, false, false},
       1},
      {"labels and comments",
       {"L::Repeat", "⍝ a comment", ":Leave", ":EndRepeat"},
       {0, 1, 1, 0},
       {false, false, false, false},
       1},
      {"stray closing line", {":EndIf", "A", ":If B", ":EndIf"}, {-1, -1, -1, -1},
       {false, false, false, false}, 0},
      {"a string whose first character is a keyword's token", {keywordLike, "A"}, {0, 0},
       {false, false}, 0},
  };
  int defined = 0;
  for (const Case& c : cases) {
    const std::string name = "F" + std::to_string(++defined);
    std::vector<std::string> typed = {"∇" + name};
    typed.insert(typed.end(), c.lines.begin(), c.lines.end());
    typed.push_back("∇");
    Type(typed);
    const uint32_t function = ValueOf(name);
    ASSERT_NE(function, 0u) << c.name;
    EXPECT_TRUE(ws_->u8(function + line::kFlagsByte) & fnobj::kDepthsKnown) << c.name;
    EXPECT_EQ(ws_->i16(function + line::kNestingLevel), c.deepest) << c.name;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      const uint32_t line = LineOfFunction(*ws_, function, int32_t(i + 1));
      ASSERT_NE(line, 0u) << c.name;
      EXPECT_EQ(ws_->i16(line + line::kNestingLevel), c.levels[i]) << c.name << " line " << i + 1;
      EXPECT_EQ(bool(ws_->u8(line + line::kFlagsByte) & fnobj::kWholeStructure), c.whole[i])
          << c.name << " line " << i + 1;
    }
  }
}

TEST_F(ControlTest, AStatementIsAKeywordStatementOnlyWhenAKeywordLeadsIt) {
  // A string whose first character has the code of :ElseIf's or :OrIf's
  // token, after a branch was chosen: it runs, it is not passed over.
  for (uint8_t token : {ctltoken::kElseIf, ctltoken::kOrIf}) {
    const std::string text = CharacterOfCode(token);
    EXPECT_EQ(Run(":If 1 ⋄ 'a' ⋄ '" + text + "' ⋄ :EndIf"), "a\n" + text + "\n") << int(token);
  }
  // A string that looks like an opening keyword is no structure inside one.
  const std::string opening = CharacterOfCode(ctltoken::kWhile);
  EXPECT_EQ(Run(":If 0 ⋄ '" + opening + "' ⋄ :Else ⋄ 'else' ⋄ :EndIf"), "else\n");
  EXPECT_EQ(Run("X←0 ⋄ '" + opening + "' ⋄ :While X<2 ⋄ X←X+1 ⋄ :EndWhile ⋄ X"),
            opening + "\n2\n");
}

// A session that types `lines` and reports an attention at the given polls.
std::string RunWithAttentions(const std::vector<std::string>& lines, std::vector<long> polls) {
  test::ScriptedSession s;
  s.attentionPolls = std::move(polls);
  return test::RunScriptedSession(lines, &s);
}

TEST(ControlAttention, AnAttentionStopsAnEndlessLoopInAFunction) {
  // The attention marks the line that runs; at the next line boundary the
  // function suspends, reporting the interrupt and where it stopped, and
  // the session goes on.
  const std::string shown = RunWithAttentions(
      {"∇F", ":While 1", "X←1", ":EndWhile", "∇", "F", "1≤⍴⎕LC", "→", "'after'"}, {20000});
  const size_t report = shown.find("      F\nINTERRUPT\nF[");
  ASSERT_NE(report, std::string::npos) << shown;
  EXPECT_NE(shown.find("      1≤⍴⎕LC\n1\n", report), std::string::npos) << shown;
  EXPECT_NE(shown.find("      'after'\nafter\n", report), std::string::npos) << shown;
}

TEST(ControlAttention, TwoAttentionsStopAnEndlessLoopOnOneLine) {
  // The line never ends: the first attention only marks it, the second acts.
  for (const char* loop : {":While 1 ⋄ :EndWhile", ":Repeat ⋄ :EndRepeat",
                           ":For I :In ⍳1E8 ⋄ :Continue ⋄ :EndFor"}) {
    const std::string shown = RunWithAttentions({loop, "'after'"}, {20000, 20001});
    const size_t report = shown.find("INTERRUPT\n");
    ASSERT_NE(report, std::string::npos) << loop << "\n" << shown;
    EXPECT_NE(shown.find("      'after'\nafter\n", report), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace zelk
