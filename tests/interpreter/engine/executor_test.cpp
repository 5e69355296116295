// The executor: its class and parse tables, whole lines run through the
// read-execute loop, vector notation's result structure, the statement-start
// keyword test, index vectors leaving an application, and attentions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/parse_tables.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "line_test_base.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

TEST(ExecutorTables, ClassesOfSymbolsAndKinds) {
  struct Row {
    uint8_t code;
    uint8_t cls;
  };
  const Row rows[] = {{0, syn::kLeftEnd},      {3, syn::kConstant},   {45, syn::kPrimitive},
                      {47, syn::kSlash},       {76, syn::kSystemVariable}, {33, syn::kEach},
                      {34, syn::kRightParen},  {39, syn::kRightBracket}, {46, syn::kDot},
                      {93, syn::kBranch},      {113, syn::kBranch},   {58, syn::kLeftParen},
                      {59, syn::kLeftBracket}, {60, syn::kSemicolon}, {91, syn::kAssign},
                      {28, syn::kForbidden},   {96, syn::kForbidden}, {55, syn::kForbidden}};
  const Vocabulary& vocabulary = InterpreterVocabulary();
  for (const Row& r : rows) EXPECT_EQ(vocabulary.classBySymbol[r.code], r.cls) << int(r.code);
  EXPECT_EQ(kClassByKind[3], syn::kValue);
  EXPECT_EQ(kClassByKind[15], syn::kValue);
  EXPECT_EQ(kClassByKind[8], syn::kForbidden);
  EXPECT_EQ(kClassByKind[10], syn::kDefinedFunction);
}

TEST(ExecutorTables, StrengthsAndActionsOfTheParse) {
  // A value binds to a function on its left more strongly than the function
  // to the value on its right: right to left evaluation.
  EXPECT_EQ(BindingStrength(syn::kPrimitive, syn::kValue), 2);
  EXPECT_EQ(BindingStrength(syn::kValue, syn::kPrimitive), 4);
  EXPECT_EQ(BindingStrength(syn::kLeftArgument, syn::kPrimitive), 8);
  EXPECT_EQ(BindingStrength(syn::kRightParen, syn::kDefinedFunction), 9);
  EXPECT_EQ(BindingStrength(syn::kLeftEnd, syn::kValue), 0);
  EXPECT_EQ(ReductionAction(syn::kValue, syn::kValue), handler::kStrand);
  EXPECT_EQ(ReductionAction(syn::kAssign, syn::kValue), handler::kAssignment);
  EXPECT_EQ(ReductionAction(syn::kAssign, syn::kDefinedFunction), handler::kNonce);
  EXPECT_EQ(ReductionAction(syn::kAssign, syn::kPrimitive), handler::kSyntaxNotValue);
  EXPECT_EQ(ReductionAction(syn::kLeftArgument, syn::kPrimitive), handler::kDyadicPrimitive);
  EXPECT_EQ(ReductionAction(syn::kSystemFunction, syn::kRightBracket), handler::kSyntaxNotFunction);
  EXPECT_EQ(ReductionAction(syn::kRightParen, syn::kBracketList), handler::kShiftAction);
  EXPECT_EQ(ReductionAction(syn::kRightParen, syn::kConstant), handler::kNonce);
  EXPECT_EQ(ReductionAction(syn::kDot, syn::kDefinedFunction), handler::kDotOperand);
  EXPECT_EQ(ReductionAction(syn::kDyadicOperator, syn::kSystemFunction),
            handler::kBindDyadicOperator);
}

TEST(ExecutorTables, EveryActionIsOneTheDispatchKnows) {
  const uint16_t known[] = {
      handler::kNonce,          handler::kSyntaxNotFunction, handler::kSyntaxNotValue,
      handler::kSyntaxOperand,  handler::kSyntaxWrongClass,  handler::kQuadMonadic,
      handler::kQuadDyadic,     handler::kCloseBracket,      handler::kApplyAxis,
      handler::kIndexValue,     handler::kBindMonadicOperator, handler::kBindDyadicOperator,
      handler::kEachDerived,    handler::kDotOperand,        handler::kProductDerived,
      handler::kSlashDerived,   handler::kMarkLeftArgument,  handler::kStrand,
      handler::kNamedMonadic,   handler::kNamedDyadic,       handler::kAssignment,
      handler::kShiftAction,    handler::kMonadicPrimitive,  handler::kDyadicPrimitive,
      handler::kControlKeyword};
  for (uint8_t top = 0; top < syn::kCount; ++top)
    for (uint8_t second = 0; second < 24; ++second) {
      const uint16_t code = ReductionAction(top, second);
      EXPECT_NE(std::find(std::begin(known), std::end(known), code), std::end(known))
          << int(top) << "," << int(second);
    }
}

// --- whole lines ---------------------------------------------------------------

// Runs typed lines in one workspace and keeps it for inspection.
class LineTest : public test::LineTestBase {
 protected:
  // A value's structure: "n" for a number, "c" for a character, brackets
  // for vectors, parentheses around nested vectors' items.
  std::string Describe(uint32_t value) {
    const uint8_t type = ws_->u8(value + obj::kType);
    const uint32_t rank = ArrayRank(*ws_, value);
    const uint64_t count = ElementCount(*ws_, value);
    std::string out = rank == 0 ? "" : "[";
    for (uint64_t i = 0; i < count; ++i) {
      if (i) out += " ";
      if (type == etype::kNested)
        out += "(" + Describe(NestedItem(*ws_, value, i)) + ")";
      else if (type == etype::kCharacter)
        out += "c";
      else
        out += std::to_string(IntegerElement(*ws_, value, i));
    }
    return rank == 0 ? out : out + "]";
  }

};

// A scalar function on two single numbers takes a short way past the array
// drivers; its result (type, value, shape) and its errors are those of the
// same function on two-element vectors of the same numbers, which go the
// whole way.
TEST_F(LineTest, ScalarFunctionsOnSingleNumbersAgreeWithTheirArrays) {
  ws_->heapCheck = false;  // many lines: the heap is verified after each anyway
  const char* functions[] = {"+", "-", "×", "÷", "⌈", "⌊", "|", "*", "!", "○", "⍟", "<", "≤",
                             "=", "≥", ">", "≠", "∧", "∨", "⍲", "⍱"};
  const char* numbers[] = {"0", "1", "¯1", "3", "2147483647", "¯2147483648", "0.5", "¯2.5",
                           "1E300", "(1-1E¯15)"};
  // "error name" or "type rank value" of a result's first element.
  auto outcome = [&](const std::string& line, uint32_t rankOfSingle) -> std::string {
    const std::string shown = Run("R←" + line);
    if (!shown.empty()) return shown.substr(0, shown.find('\n'));
    const uint32_t r = ValueOf("R");
    const uint8_t type = ws_->u8(r + obj::kType);
    const uint32_t rank = ArrayRank(*ws_, r);
    const uint32_t data = r + obj::kShape + 4 * rank;
    char text[64];
    if (type == etype::kFloat)
      std::snprintf(text, sizeof text, "%.17g", ws_->f64(data));
    else if (type == etype::kBoolean)
      std::snprintf(text, sizeof text, "%u", ws_->u32(data) >> 31);
    else
      std::snprintf(text, sizeof text, "%d", ws_->i32(data));
    const uint32_t shownRank = rankOfSingle == 0 ? rank : rank == rankOfSingle ? 0 : 99;
    return std::to_string(type) + " " + std::to_string(shownRank) + " " + text;
  };
  // Comparisons read ⎕CT afresh: (1-1E¯15)=1 holds only while it is not 0.
  for (const char* tolerance : {"", "⎕CT←0"}) {
    if (*tolerance) {
      EXPECT_EQ(Run(tolerance), "");
    }
    for (const char* f : functions) {
      for (const char* a : numbers) {
        for (const char* b : numbers) {
          const std::string single = std::string(a) + f + b;
          const std::string whole = "(2⍴" + std::string(a) + ")" + f + "2⍴" + b;
          const std::string expected = outcome(whole, 1);
          EXPECT_EQ(outcome(single, 0), expected) << single << tolerance;
          // One-element arrays give the shape of the one of higher rank.
          EXPECT_EQ(outcome("(1 1⍴" + std::string(a) + ")" + f + "," + b, 2), expected)
              << single << tolerance;
        }
      }
    }
  }
}

TEST_F(LineTest, VectorNotationBuildsItsItems) {
  struct Case {
    const char* line;
    const char* structure;
  };
  Run("S←5 ⋄ V←8 9");
  const Case cases[] = {
      {"R←'A' 1 2", "[(c) (1) (2)]"},
      {"R←1 2 'A'", "[(1) (2) (c)]"},
      {"R←'AB' 'C'", "[([c c]) (c)]"},
      {"R←(1 2) 3", "[([1 2]) (3)]"},
      {"R←1 2 V", "[(1) (2) ([8 9])]"},
      {"R←S 1 2 3", "[5 1 2 3]"},
      {"R←V 3", "[([8 9]) (3)]"},
      {"R←1 (2 3) 4", "[(1) ([2 3]) (4)]"},
      {"R←S S", "[5 5]"},
      {"R←'A' 'B'", "[c c]"},
      {"R←(1 2) (3 4)", "[([1 2]) ([3 4])]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(Describe(ValueOf("R")), c.structure) << c.line;
  }
}

TEST_F(LineTest, MultipleAssignmentTakesItemsOfANestedValue) {
  EXPECT_EQ(Run("(A B)←(1 2) 'X'"), "");
  EXPECT_EQ(Describe(ValueOf("A")), "[1 2]");
  EXPECT_EQ(Describe(ValueOf("B")), "c");
  EXPECT_EQ(Run("(A B)←2 2"), "");
  EXPECT_EQ(Run("A B"), "2 2\n");
}

// A statement starting with a constant whose first data byte equals the
// token of :ElseIf (197) or :OrIf (201) is no keyword statement, even while a
// branch of an :If has been taken.
TEST_F(LineTest, AStatementIsAKeywordOnlyByItsLeadingToken) {
  constexpr int64_t kFrame = hdr::kImmediateFrame;
  ws_->setU8(kFrame, 254);
  ws_->setU8(kFrame + 1, 48);  // an :If frame
  ws_->setU32(kFrame + 8, 1);  // whose branch has been taken
  EXPECT_EQ(Run("¯989855744"), "¯989855744\n");  // big-endian 0xC5000000: byte 197
  EXPECT_EQ(Run("¯922746880"), "¯922746880\n");  // 0xC9000000: byte 201
  EXPECT_EQ(Run("1 ⋄ ¯922746880 ⋄ 2"), "1\n¯922746880\n2\n");
  // A real :OrIf is passed over without evaluating its condition.
  EXPECT_EQ(Run(":OrIf UNDEFINED ⋄ 3"), "3\n");
}

// Releasing A's old value leaves a hole below the running line; the next
// allocation compacts (heap-check mode compacts at every allocation) and moves
// the line, and reading goes on at the same token.
TEST_F(LineTest, TheRunningLineMayMoveUnderTheReader) {
  Run("A←1 2 3");
  const uint32_t before = ws_->u32(hdr::kHeapTop);
  EXPECT_EQ(Run("A←4 ⋄ 5 6 7 ⋄ 'XY' ⋄ A"), "5 6 7\nXY\n4\n");
  EXPECT_LE(ws_->u32(hdr::kHeapTop), before + 64);
}

TEST_F(LineTest, TheReportIsKeptAsTheErrorMessageObject) {
  EXPECT_EQ(Run("1 2 3+4 5"), "LENGTH ERROR\n      1 2 3+4 5\n      ∧\n");
  const uint32_t message = ws_->u32(hdr::kErrorMessage);
  ASSERT_NE(message, 0u);
  EXPECT_EQ(ws_->u8(message + obj::kType), etype::kCharacter);
  const uint32_t length = ws_->u32(message + obj::kShape);
  const std::string text(reinterpret_cast<const char*>(ws_->at(message + 16, length)), length);
  EXPECT_EQ(test::TranscriptOf(text), "LENGTH ERROR\n      1 2 3+4 5\n      ∧");
  // The next error replaces it.
  Run("UNDEFINED");
  EXPECT_NE(ws_->u32(hdr::kErrorMessage), 0u);
  EXPECT_EQ(VerifyHeap(*ws_), "");
}

TEST_F(LineTest, AnIndexVectorLeavesAnApplicationAsIntegers) {
  // An application frame whose result is an index vector 5 6 7.
  const uint32_t right = AllocateArray(*ws_, 1, 0, etype::kInteger);
  ws_->setI32(right, 0);
  PushStackEntry(*ws_, StackEntry{syn::kPrimitive, 0, 2 * 82 + 1});
  PushEmptyEntry(*ws_);
  const uint32_t shape = AllocateArray(*ws_, 3, 4, etype::kIndexVector);
  ws_->setU32(shape, 3);
  ws_->setI32(shape + 4, 5);
  EXPECT_EQ(CompleteApplication(*ws_), xstate::kParse);
  const StackEntry top = ReadStackEntry(*ws_, ws_->u32(hdr::kStackPointer));
  EXPECT_EQ(ws_->u8(top.value + obj::kType), etype::kInteger);
  EXPECT_EQ(Describe(top.value), "[5 6 7]");
  EXPECT_EQ(VerifyHeap(*ws_), "");
}

TEST_F(LineTest, ErrorsLeaveTheWorkspaceSoundAndTheNamesAsTheyWere) {
  Run("A←1 2 3");
  const char* bad[] = {"A+1 2",   "(A B)←1 2 3", "A←'X'+1", "A←B",  "(A",   "A)",
                       "A←(1 2", "¯",           "1 2 3 4⌶5", "←",   "A←←1", "A A←"};
  for (const char* line : bad) {
    const std::string shown = Run(line);
    EXPECT_NE(shown.find("ERROR"), std::string::npos) << line << ": " << shown;
  }
  EXPECT_EQ(Run("A"), "1 2 3\n");
  EXPECT_EQ(ws_->u32(hdr::kCurrentLine), 0u);
  EXPECT_EQ(ws_->u32(hdr::kStackPointer), ws_->size() - 4) << "the stack is empty again";
}

// --- attentions ----------------------------------------------------------------

TEST(Attention, TheFirstStopsTheDisplayAndTheSecondIsInterrupt) {
  test::ScriptedSession s;
  s.attentionWhenOutputHas = "3\r4";  // the second statement's display has begun
  s.attentions = 2;
  const std::string shown = test::RunScriptedSession({"1 2 3 ⋄ 4 5 6 ⋄ 7", "8"}, &s);
  // The display stops at the first attention; the second ends the line with
  // the report, the caret under the interrupted statement; the session goes on.
  EXPECT_EQ(shown.rfind("      1 2 3 ⋄ 4 5 6 ⋄ 7\n1 2 3\n4", 0), 0u) << shown;
  const size_t shownFrom = shown.find('\n');
  EXPECT_EQ(shown.substr(shownFrom, shown.find("INTERRUPT") - shownFrom).find("5 6"),
            std::string::npos)
      << shown;
  const std::string report =
      "INTERRUPT\n"
      "      1 2 3 ⋄ 4 5 6 ⋄ 7\n"
      "              ∧\n"
      "      8\n"
      "8\n";
  EXPECT_NE(shown.find(report), std::string::npos) << shown;
  EXPECT_EQ(s.clears, 1);
}

TEST(Attention, OneAttentionEndsTheImmediateLineWithInterruptWhereItsStatementEnds) {
  // The attention stops the display; the statement after it does not run,
  // and the line ends with the report, the caret under the interrupted
  // statement, instead of quietly.
  test::ScriptedSession s;
  s.attentionWhenOutputHas = "\r1";
  s.attentions = 1;
  const std::string shown = test::RunScriptedSession({"1 2 3 ⋄ A←4", "A", "5"}, &s);
  const std::string report =
      "INTERRUPT\n"
      "      1 2 3 ⋄ A←4\n"
      "      ∧\n"
      "      A\n"
      "VALUE ERROR\n";
  EXPECT_NE(shown.find(report), std::string::npos) << shown;
  EXPECT_NE(shown.find("      5\n5\n"), std::string::npos) << shown;
}

TEST(Attention, AttentionsKeptUpDuringAnErrorReportEndInOneInterrupt) {
  // A front end that reports an attention at every poll from the failing
  // line on: the report polls as it writes, and each attention met there
  // must not start a report of its own.
  test::ScriptedSession s;
  s.attentionWhenOutputHas = Utf8LineToInternal("1÷0") + "\r";
  s.attentions = 50000;
  const std::string shown = test::RunScriptedSession({"1÷0", "8"}, &s, false);
  EXPECT_EQ(s.attentions, 0);
  const size_t first = shown.find("INTERRUPT");
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_EQ(shown.find("INTERRUPT", first + 1), std::string::npos) << shown;
  EXPECT_NE(shown.find("      8\n8\n"), std::string::npos) << shown;
}

TEST(Attention, AnInterruptAtALineEndKeepsTheLineEnd) {
  // The first attention comes at the 3, the second at the poll made before
  // the line end after it reaches the session.
  test::ScriptedSession s;
  s.attentionWhenOutputHas = "\r1 2 ";
  s.attentions = 2;
  const std::string shown = test::RunScriptedSession({"1 2 3 ⋄ 4", "8"}, &s);
  EXPECT_EQ(shown.rfind("      1 2 3 ⋄ 4\n1 2 3\nINTERRUPT\n", 0), 0u) << shown;
}

// Reports an attention at each of the first two (or `toSend`) polls made
// where the running function's line has left nothing on the stack: before a
// line is fetched, and when a branch restarts the line it is on.  The second
// is taken there.
struct AttentionsAtLineBoundaries : test::ScriptedSession {
  int sent = 0;
  int toSend = 2;
  int PollInterpreter() override {
    if (sent < toSend && ws && FunctionFramesExist(*ws) && ws->u32(hdr::kStackPointer) == LevelStackBase(*ws)) {
      ++sent;
      return 1;
    }
    return ScriptedSession::PollInterpreter();
  }
};

TEST(Attention, AnInterruptAtALineBoundaryLeavesTheFunctionsFramesWhole) {
  // A locked function is left and the interrupt surfaces in its caller; an
  // unlocked one stops.  Either way the level's own frame stays for the
  // function's exit, and the workspace is kept.
  const struct {
    std::vector<std::string> lines;
    const char* shown;
  } cases[] = {
      {{"1 ⎕FX 'Z←L X' '→1'", "L 3"}, "      L 3\nINTERRUPT\n      L 3\n      ∧\n      ⎕LC\n\n"},
      {{"1 ⎕FX 'Z←L X' 'Z←X' '→2'", "L 3"}, "      L 3\nINTERRUPT\n      L 3\n      ∧\n      ⎕LC\n\n"},
      {{"1 ⎕FX 'Z←L X' '→1'", "⎕FX 'Z←M X' 'Z←L X'", "M 3"},
       "      M 3\nINTERRUPT\nM[1] Z←L X\n       ∧\n      ⎕LC\n1\n"},
      {{"⎕FX 'Z←U X' '→1'", "U 3"}, "      U 3\nINTERRUPT\nU[1] →1\n     ∧\n      ⎕LC\n1\n"},
  };
  for (const auto& c : cases) {
    AttentionsAtLineBoundaries s;
    std::vector<std::string> typed = c.lines;
    typed.insert(typed.end(), {"⎕LC", "V←8", "V"});
    const std::string shown = test::RunScriptedSession(typed, &s);
    EXPECT_EQ(s.sent, 2) << shown;
    EXPECT_EQ(s.clears, 1) << shown;
    const std::string tail = std::string(c.shown) + "      V←8\n      V\n8\n      ";
    ASSERT_GE(shown.size(), tail.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
  }
}

TEST(Attention, ASingleAttentionBetweenTheLinesOfALoopReportsInterrupt) {
  // One attention, taken where the running function stands between lines
  // (before a line is fetched, or where →1 starts its line again): the
  // report names the interrupt and shows the function's line, without a
  // caret since the line has not begun.
  const struct {
    std::vector<std::string> lines;
    const char* shown;
  } cases[] = {
      {{"⎕FX 'SPIN' '→1'", "SPIN"}, "      SPIN\nINTERRUPT\nSPIN[1] →1\n      ⎕LC\n1\n"},
      {{"⎕FX 'Z←U X' 'Z←X' '→2'", "U 3"}, "      U 3\nINTERRUPT\nU[2] →2\n      ⎕LC\n2\n"},
  };
  for (const auto& c : cases) {
    AttentionsAtLineBoundaries s;
    s.toSend = 1;
    std::vector<std::string> typed = c.lines;
    typed.insert(typed.end(), {"⎕LC", "V←8", "V"});
    const std::string shown = test::RunScriptedSession(typed, &s);
    EXPECT_EQ(s.sent, 1) << shown;
    const std::string tail = std::string(c.shown) + "      V←8\n      V\n8\n      ";
    ASSERT_GE(shown.size(), tail.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
  }
}

TEST(Attention, ALevelInterruptedBetweenItsLinesShowsNoCaret) {
  // The first attention, before line 1, only marks the line typed; the
  // second, before line 2 is fetched, stops the function there.  The level
  // has not begun line 2: the state indicator shows the line without a
  // caret, as for a stop, not one placed where line 1 ended.
  const struct {
    std::vector<std::string> lines;
    const char* shown;
  } cases[] = {
      {{"⎕FX 'Z←U X' 'Z←X+1+2+3+4' 'Z←Z×2'", "U 3"},
       "      )SIS\nU[2]    Z←Z×2\n*       U 3\n        ∧\n"},
      {{"⎕FX 'Z←U X' 'Z←X' 'Z←Z+1+2+3+4+5+6+7+8+9' '→0'", "U 3"},
       "      )SIS\nU[2]    Z←Z+1+2+3+4+5+6+7+8+9\n*       U 3\n        ∧\n"},
  };
  for (const auto& c : cases) {
    AttentionsAtLineBoundaries s;
    std::vector<std::string> typed = c.lines;
    typed.insert(typed.end(), {")SIS", "→⎕LC", ")SI"});
    const std::string shown = test::RunScriptedSession(typed, &s);
    EXPECT_EQ(s.sent, 2) << shown;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_NE(shown.find("      →⎕LC\n"), std::string::npos) << shown;
    const std::string end = "      )SI\n      ";
    ASSERT_GE(shown.size(), end.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  }
}

TEST(Attention, AnInterruptKeepsItsClassInTheCallerItSurfacesIn) {
  // A locked function, or one called under ⎕EC, is left when interrupted;
  // leaving gives the caller back its error state of before the call, but
  // the interrupt keeps its own class and subcode (1 1).
  // ⎕EC takes a single attention (a second one pressed while the first
  // waits for its line to end would be beyond its trap).
  const struct {
    std::vector<std::string> lines;
    int attentions;
    const char* shown;
  } cases[] = {
      {{"1 ⎕FX 'L' '→1'", "1÷0", "L", "⎕ET"}, 2, "      ⎕ET\n1 1\n"},
      {{"⎕FX 'U' 'L:X←1' '→L'", "1÷0", "R←⎕EC 'U'", "2⊃R", "⎕ET"}, 1,
       "      2⊃R\n1 1\n      ⎕ET\n5 4\n"},
  };
  for (const auto& c : cases) {
    AttentionsAtLineBoundaries s;
    s.toSend = c.attentions;
    const std::string shown = test::RunScriptedSession(c.lines, &s);
    EXPECT_EQ(s.sent, c.attentions) << shown;
    const std::string tail = std::string(c.shown) + "      ";
    ASSERT_GE(shown.size(), tail.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
  }
}

// Reports one attention at the first poll after an error message was built:
// the poll made just before the message is shown.
struct AttentionOnceTheMessageIsBuilt : test::ScriptedSession {
  bool sent = false;
  int PollInterpreter() override {
    if (!sent && ws && ws->u32(hdr::kErrorMessage) != 0) {
      sent = true;
      return 1;
    }
    return ScriptedSession::PollInterpreter();
  }
};

TEST(Attention, AnAttentionBeforeAnErrorIsShownIsReportedInItsPlace) {
  AttentionOnceTheMessageIsBuilt s;
  const std::string shown = test::RunScriptedSession({"1÷0", "8"}, &s);
  EXPECT_TRUE(s.sent);
  EXPECT_EQ(shown,
            "      1÷0\n"
            "INTERRUPT\n"
            "      1÷0\n"
            "      ∧\n"
            "      8\n"
            "8\n"
            "      ") << shown;
}

}  // namespace
}  // namespace zelk
