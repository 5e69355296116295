// The editor's text logic over a plain text: loading, colouring when the
// text opens and after edits, indentation while typing and cleaning up,
// stops following edits, and the text handed to be fixed.
#include "environment/editor/editor_document.h"

#include <gtest/gtest.h>

#include "environment/editor_text_support.h"
#include "host/settings/settings.h"

namespace zelk {
namespace {

using editor_test::Host;
using editor_test::StringPane;

struct EditorDocumentTest : ::testing::Test {
  EditorDocumentTest() {
    settings.syntax_color_on = true;
    // A colour of its own for each kind: the kind itself.
    settings.syntax_unknown_color = 0;
    settings.syntax_primitive_color = 1;
    settings.syntax_flow_color = 2;
    settings.syntax_quadname_color = 3;
    settings.syntax_function_color = 4;
    settings.syntax_globalvar_color = 5;
    settings.syntax_localvar_color = 6;
    settings.syntax_label_color = 7;
    settings.syntax_argument_color = 8;
    settings.syntax_result_color = 9;
    settings.syntax_string_color = 10;
    settings.syntax_numeric_color = 11;
    settings.syntax_comment_color = 12;
    settings.syntax_diamond_color = 14;
    settings.syntax_undefined_color = 15;
  }
  // The colour of the first character of `what` (UTF-8) on a line.
  int32_t ColourOf(int32_t line, const char* what) {
    std::string l = pane.PaneLine(line);
    size_t at = l.find(Host(what));
    EXPECT_NE(at, std::string::npos) << what;
    return pane.colours[size_t(pane.PaneLineStart(line)) + at];
  }
  int32_t Offset(int32_t line, int32_t column) { return pane.PaneLineStart(line) + column; }

  SettingsBlock settings;
  StringPane pane;
  EditorDocument document{pane, settings};
};

TEST_F(EditorDocumentTest, LoadsAndColoursAFunction) {
  ASSERT_EQ(document.Load(Host("R←A F B;T\r\rL1:T←'s'⋄R←A+B+⎕IO ⍝ sum\r→L1"), false, "F"), 0);
  EXPECT_EQ(pane.text, Host("R←A F B;T\r \rL1:T←'s'⋄R←A+B+⎕IO ⍝ sum\r→L1"));
  EXPECT_TRUE(document.HeaderValid());
  bool invalid = true;
  EXPECT_EQ(document.HeaderLabel(100, invalid), Host("Fn: R←A F B"));
  EXPECT_EQ(ColourOf(2, "L1"), 7);
  EXPECT_EQ(ColourOf(2, "T←"), 6);
  EXPECT_EQ(ColourOf(2, "'s'"), 10);
  EXPECT_EQ(ColourOf(2, "⋄"), 14);
  EXPECT_EQ(ColourOf(2, "R←A+"), 9);
  EXPECT_EQ(ColourOf(2, "A+B"), 8);
  EXPECT_EQ(ColourOf(2, "⎕IO"), 3);
  EXPECT_EQ(ColourOf(2, "⍝"), 12);
  EXPECT_EQ(ColourOf(3, "→"), 2);
  EXPECT_EQ(ColourOf(3, "L1"), 7);
  EXPECT_EQ(ColourOf(0, "F"), 4);
}

TEST_F(EditorDocumentTest, LoadsNewObjectsAndRefusesWideLines) {
  EXPECT_EQ(document.Load("", false, "NEWFN"), 0);
  EXPECT_EQ(pane.text, "NEWFN\r");
  EXPECT_EQ(pane.PaneLineCount(), 2);
  EXPECT_EQ(document.Load("", true, "V"), 0);
  EXPECT_EQ(pane.text, "");
  EXPECT_EQ(document.Load("F\r" + std::string(2000, 'A') + "\rB", false, "F"), 104);
  EXPECT_EQ(pane.text, "F");
  // A variable is not coloured.
  EXPECT_EQ(document.Load("X+1", true, "V"), 0);
  EXPECT_EQ(pane.colours, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(EditorDocumentTest, TypingReturnIndentsControlStructures) {
  document.Load(Host("F X\r  A←1\r  :While X"), false, "F");
  // Return at the end of ":While X".
  int32_t end = pane.PaneTextLength();
  pane.UserEdit(document, end, end, "\r");
  EXPECT_EQ(pane.PaneLine(3), "    ");
  EXPECT_EQ(pane.selectionStart, pane.PaneTextLength());
  pane.UserEdit(document, pane.selectionStart, pane.selectionStart, Host(":EndWhile"));
  pane.UserEdit(document, pane.selectionStart, pane.selectionStart, "\r");
  EXPECT_EQ(pane.PaneLine(3), Host("  :EndWhile"));
  EXPECT_EQ(pane.PaneLine(4), "  ");
  // The keyword typed is coloured as it was typed.
  EXPECT_EQ(ColourOf(3, ":EndWhile"), 2);
}

// A keyword that ends or divides a block takes its level as it is typed,
// key by key, before any Return; other lines keep the indentation Return
// gave them.
TEST_F(EditorDocumentTest, AClosingKeywordTakesItsIndentAsItIsTyped) {
  struct Case {
    const char* text;   // the function, the caret at its end
    const char* typed;  // key by key
    const char* line;   // the last line after typing
  };
  const Case cases[] = {
      {"F X\r:For i :In X\r  A←i", ":EndFor", ":EndFor"},
      {"F X\r  :For i :In X\r    :If i\r      A←i", ":Else", "    :Else"},
      {"F X\r:While X\r  :If X\r    X←0\r  :EndIf", ":EndWhile", ":EndWhile"},
      {"F X\r:For i :In X\r  A←i", "B←1", "  B←1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    document.Load(Host(c.text), false, "F");
    int32_t end = pane.PaneTextLength();
    pane.UserEdit(document, end, end, "\r");
    const std::string typed = Host(c.typed);
    for (char key : typed) pane.UserEdit(document, pane.selectionStart, pane.selectionStart, std::string(1, key));
    const int32_t last = pane.PaneLineCount() - 1;
    EXPECT_EQ(pane.PaneLine(last), Host(c.line));
    EXPECT_EQ(pane.selectionStart, pane.PaneTextLength()) << "the caret stays after the text typed";
  }
}

TEST_F(EditorDocumentTest, RenamingALocalRecoloursOnlyLinesWithTheNames) {
  document.Load(Host("F;X\rX←1\rQ←2\rY←3\rQ←X"), false, "F");
  EXPECT_EQ(ColourOf(1, "X"), 6);
  EXPECT_EQ(ColourOf(3, "Y"), 15);
  pane.coloured.clear();
  pane.UserEdit(document, 2, 3, "Y");  // the header's local X becomes Y
  EXPECT_EQ(pane.ColouredLines(), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(ColourOf(1, "X"), 15);
  EXPECT_EQ(ColourOf(3, "Y"), 6);
  EXPECT_EQ(ColourOf(4, "X"), 15);

  // An edit inside a body line recolours that line alone.
  pane.coloured.clear();
  pane.UserEdit(document, Offset(2, 2), Offset(2, 3), "5");
  EXPECT_EQ(pane.ColouredLines(), (std::vector<int32_t>{2}));
}

TEST_F(EditorDocumentTest, ANewLabelIsColouredEverywhere) {
  document.Load(Host("F\r→L\rA←1"), false, "F");
  EXPECT_EQ(ColourOf(1, "L"), 15);
  pane.UserEdit(document, Offset(2, 0), Offset(2, 0), "L:");
  EXPECT_EQ(ColourOf(1, "L"), 7);
  EXPECT_EQ(ColourOf(2, "L"), 7);
}

TEST_F(EditorDocumentTest, InvalidHeaderGivesNoRoles) {
  document.Load(Host("R←A (LO OP\rR←A"), false, "F");
  EXPECT_FALSE(document.HeaderValid());
  EXPECT_EQ(ColourOf(1, "R"), 15);
  bool invalid = false;
  EXPECT_EQ(document.HeaderLabel(100, invalid), "Fn?? (Header invalid)");
  EXPECT_TRUE(invalid);
  // Mending the header gives the names their roles again.
  pane.UserEdit(document, int32_t(Host("R←A (LO OP").size()), int32_t(Host("R←A (LO OP").size()), ")");
  EXPECT_TRUE(document.HeaderValid());
  EXPECT_EQ(ColourOf(1, "R"), 9);
}

TEST_F(EditorDocumentTest, StopsFollowTheUsersEdits) {
  document.Load("F\rA\rB\rC\rD\rE", false, "F");
  document.Stops().Add(3);
  document.Stops().Add(5);
  // Line 3 deleted whole.
  pane.UserEdit(document, Offset(3, 0), Offset(4, 0), "");
  EXPECT_EQ(document.Stops().Lines(), (std::vector<int32_t>{4}));
  // A line inserted above line 4.
  pane.UserEdit(document, Offset(4, 0), Offset(4, 0), "N\r");
  EXPECT_EQ(document.Stops().Lines(), (std::vector<int32_t>{5}));
  EXPECT_EQ(pane.PaneLine(5), "E");
}

TEST_F(EditorDocumentTest, CleanUpIndentationKeepsTheCaret) {
  document.Load(Host("  F X\r:If X\rA←1\r:Else\rA←2\r:EndIf"), false, "F");
  pane.PaneSelect(Offset(2, 1), Offset(2, 1));  // after the A of line 2
  IndentationPlan plan = document.CleanUpIndentation();
  EXPECT_EQ(pane.text, Host("F X\r:If X\r  A←1\r:Else\r  A←2\r:EndIf"));
  EXPECT_EQ(plan.unexpectedLine, -1);
  EXPECT_FALSE(plan.unterminated);
  EXPECT_EQ(pane.selectionStart, Offset(2, 3));
}

TEST_F(EditorDocumentTest, FixTextAndStopsToSend) {
  document.Load("F\rA\r\rC", false, "F");
  EXPECT_EQ(document.FixText(), "F\rA\r \rC");
  pane.text += "\r";
  pane.colours.push_back(0);
  EXPECT_EQ(document.FixText(), "F\rA\r \rC");
  document.Stops().Add(2);
  document.Stops().Add(3);
  // The blank line 2 is no line of the fixed function: line 3 is its second.
  EXPECT_EQ(document.StopsToSend(), (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace zelk
