// The cursor context's analysis over a table of lines and caret positions:
// the token found, the name's class, and the flags the context menu is
// enabled from, in the session and in an editor.
#include "environment/windows/cursor_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "environment/editor_text_support.h"
#include "environment/fake_inspector.h"
#include "host/settings/settings.h"

namespace zelk::testing {
namespace {

using editor_test::Host;
using editor_test::StringPane;
using editor_test::Utf8;

// An exchange array's header and shape with `type` (data left out).
std::vector<uint8_t> ArrayHeader(uint32_t type, std::vector<uint32_t> shape) {
  std::vector<uint8_t> bytes;
  auto word = [&](uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
  };
  word(0);
  word(uint32_t(12 + 4 * shape.size() + 4));
  word(type);
  for (uint32_t s : shape) word(s);
  word(0x20202020);
  return bytes;
}

// The set flags as letters: Edit, Watch, Display, Properties, Function
// line, Help, Localise, Stop.
std::string Flags(const CursorContext& c) {
  std::string out;
  if (c.canEdit) out += 'E';
  if (c.canWatch) out += 'W';
  if (c.canDisplay) out += 'D';
  if (c.hasProperties) out += 'P';
  if (c.onFunctionLine) out += 'F';
  if (c.hasHelpTopic) out += 'H';
  if (c.canLocalise) out += 'L';
  if (c.lineHasStop) out += 'S';
  return out;
}

struct Case {
  const char* text;   // UTF-8, lines separated by "\r"
  const char* caret;  // the caret goes before the first occurrence of this
  int skip;           // ... moved right by this many characters
  const char* token;  // UTF-8
  int nameClass;
  const char* flags;
};

class CursorAnalysis : public ::testing::Test {
 public:
  CursorAnalysis() {
    fake.names["TEXT"] = {1, 3};
    fake.names["TEXT"].value = ArrayHeader(0x8000B, {1, 4});
    fake.names["NUMS"] = {2, 3};
    fake.names["NUMS"].value = ArrayHeader(0x40007, {1});
    fake.names["FN"] = {3, 2};
    fake.names["LOCKED"] = {4, 2};
    fake.names["LOCKED"].flags = 0x80;
    fake.names["GROUP"] = {5, 6};
    fake.names["GONE"] = {6, 15 | 0x80};
    fake.names["B"] = {7, 3};
    sources.inspector = &fake;
    sources.waitingForInput = true;
    sources.hasHelpTopic = [](const std::string& token) { return token == Host("⎕IO") || token == ")load"; };
  }
  void Check(const Case& c, int kind) {
    const std::string text = Host(c.text);
    const size_t at = text.find(Host(c.caret));
    ASSERT_NE(at, std::string::npos) << c.caret;
    const int32_t offset = int32_t(at) + c.skip;
    int32_t line = 0;
    for (int32_t i = 0; i < offset; ++i) line += text[size_t(i)] == '\r';
    context.AnalyseText(text, offset, line, kind, sources);
    const std::string where = std::string(c.text) + " at " + c.caret + "+" + std::to_string(c.skip);
    EXPECT_EQ(Utf8(context.token), c.token) << where;
    EXPECT_EQ(context.nameClass, c.nameClass) << where;
    EXPECT_EQ(Flags(context), c.flags) << where;
    EXPECT_EQ(context.line, line) << where;
  }

  FakeInspector fake;
  CursorSources sources;
  CursorContext context{nullptr};
};

TEST_F(CursorAnalysis, TokensAndClassesInTheSession) {
  const Case cases[] = {
      {"X←TEXT,1", "TEXT", 0, "TEXT", 3, "EWDP"},        // a character matrix can be edited
      {"X←TEXT,1", "TEXT", 2, "TEXT", 3, "EWDP"},        // inside the name
      {"X←TEXT,1", ",", 0, "TEXT", 3, "EWDP"},           // just after it: the name to the left
      {"NUMS×2", "NUMS", 0, "NUMS", 3, "WDP"},           // a numeric variable is not edited
      {"FN 3", "FN", 0, "FN", 2, "EP"},
      {"LOCKED 3", "LOCKED", 1, "LOCKED", 2, "P"},       // locked: no editor
      {"GROUP", "GROUP", 0, "GROUP", 6, "P"},
      {"GONE", "GONE", 0, "GONE", 15, "P"},              // localised and undefined
      {"NEWNAME←1", "NEWNAME", 3, "NEWNAME", 15, "EP"},  // unknown: a new function
      {"⎕IO←0", "⎕IO", 0, "⎕IO", 9, "PH"},               // a system name
      {"⎕IO←0", "IO", 0, "⎕IO", 9, "PH"},
      {"X←⍳5", "⍳", 0, "", 15, ""},                      // a primitive between delimiters
      {"25×3", "25", 1, "25", 15, ""},                   // a number is no name
      {"X←'abc'", "abc", 1, "abc", 15, "EP"},            // quoted text without ⎕WI: the bare word
      {"⎕WI 'Form1' 'caption'", "Form1", 2, "'Form1", 15, ""},
      {"⎕wi 'Form1' 'caption'", "Form1", 0, "'Form1", 15, ""},
      {"'Form1' ⎕WI 'x'", "Form1", 0, "Form1", 15, "EP"},  // ⎕WI right of it
      {"⎕WI 'Form1 x'", "Form1", 0, "Form1", 15, "EP"},    // not closed by a quote
      {"X←1 ⍝ note", "⍝", 0, "", 15, ""},                  // the lamp of a comment
      {")load ws", "load", 0, ")load", 15, "H"},           // a system command
      {"  )load ws", "load", 2, ")load", 15, "H"},
      {"X )load", "load", 0, "load", 15, "EP"},            // text before the parenthesis
      {"1+2\rFN 3", "FN", 0, "FN", 2, "EP"},               // the second line
      {"", "", 0, "", 15, ""},
  };
  for (const Case& c : cases) Check(c, window_kind::kSession);
}

// A selected name as the Edit menu's launches take it: strict (display
// and chart) takes variables and new names, lax (editing) functions and
// operators not locked, character matrices, undefined names not localised
// and new names.
TEST_F(CursorAnalysis, SelectedNamesStrictAndLax) {
  fake.names["EACH"] = {8, 12};
  fake.names["FREE"] = {9, 15};
  fake.names["QUAD"] = {10, 5};
  struct NameCase {
    const char* name;
    bool lax, strict;   // taken in each mode
    const char* flags;  // T text variable, O operator, V variable
  };
  const NameCase cases[] = {
      {"FN", true, false, ""},       {"LOCKED", false, false, ""}, {"EACH", true, false, "O"},
      {"TEXT", true, true, "TV"},    {"NUMS", false, true, "V"},   {"FREE", true, false, ""},
      {"GONE", false, false, ""},    {"GROUP", false, false, ""},  {"QUAD", false, false, ""},
      {"NEWNAME", true, true, ""},
  };
  for (const NameCase& c : cases) {
    for (const bool strict : {false, true}) {
      SelectedName out;
      const bool taken = ClassifySelectedName(fake, c.name, strict, out);
      EXPECT_EQ(taken, strict ? c.strict : c.lax) << c.name << (strict ? " strict" : " lax");
      if (!taken) {
        EXPECT_TRUE(out.name.empty()) << c.name;
        continue;
      }
      EXPECT_EQ(out.name, c.name);
      std::string flags;
      if (out.isTextVariable) flags += 'T';
      if (out.isOperator) flags += 'O';
      if (out.isVariable) flags += 'V';
      EXPECT_EQ(flags, c.flags) << c.name << (strict ? " strict" : " lax");
    }
  }
}

TEST_F(CursorAnalysis, ALongNameIsCutTo99Characters) {
  const std::string name(100, 'N');
  context.AnalyseText(name, 50, 0, window_kind::kSession, sources);
  EXPECT_EQ(context.token, std::string(99, 'N'));
  EXPECT_EQ(fake.lookedUp.back(), std::string(30, 'N')) << "names are looked up at 30 characters";
}

TEST_F(CursorAnalysis, ABusyOrRunningTaskOffersOnlyHelpAndStops) {
  const Case busy[] = {
      {"TEXT ⎕IO", "TEXT", 0, "TEXT", 3, ""},
      {"TEXT ⎕IO", "IO", 0, "⎕IO", 9, "H"},
  };
  for (uint16_t state : {0x0004, 0x2000, 0x4000}) {
    sources.executionState = state;
    for (const Case& c : busy) Check(c, window_kind::kSession);
  }
  // Not waiting for input: the name is not looked up at all.
  sources.executionState = 0;
  sources.waitingForInput = false;
  fake.lookedUp.clear();
  for (const Case& c : busy) {
    Case running = c;
    running.nameClass = 15;
    Check(running, window_kind::kSession);
  }
  EXPECT_TRUE(fake.lookedUp.empty());
  // In an editor the stop lines stay on offer.
  sources.isStopLine = [](int32_t line) { return line == 1; };
  Check({"R←F\rTEXT", "TEXT", 0, "TEXT", 15, "FS"}, window_kind::kFunctionEditor);
}

TEST_F(CursorAnalysis, HeaderNamesLocalsAndStopsInAnEditor) {
  SettingsBlock settings;
  StringPane pane;
  EditorDocument document(pane, settings);
  const char* function = "R←A F B;T\rT←B\rL1:R←T+NUMS+FN\rR←R+GLOBAL";
  ASSERT_EQ(document.Load(Host(function), false, "F"), 0);
  sources.document = &document;
  sources.isStopLine = [](int32_t line) { return line == 2; };
  const Case cases[] = {
      {function, "F", 0, "F", 15, "EPL"},                 // the function's own name, unknown to the task
      {function, "R←A", 0, "R", 3, ""},                   // the result, in the header line
      {function, "T←B", 0, "T", 3, "F"},                  // a local
      {function, "B\rL1", 0, "B", 3, "WDPF"},             // an argument the task knows as a variable
      {function, "L1", 0, "L1", 4, "PFS"},                // a label, on a line with a stop
      {function, "NUMS", 0, "NUMS", 3, "WDPFLS"},         // a global variable can be localised
      {function, "FN", 0, "FN", 2, "EPFS"},
      {function, "GLOBAL", 0, "GLOBAL", 15, "EPFL"},
  };
  for (const Case& c : cases) Check(c, window_kind::kFunctionEditor);
  // The same text in the session: no header, no function lines.
  Check({function, "T←B", 0, "T", 15, "EP"}, window_kind::kSession);
}

}  // namespace
}  // namespace zelk::testing
