// Header analysis: the roles of the header's names, its locals, invalid
// headers, the header label, labels and the role of a name.
#include "environment/editor/function_header.h"

#include <gtest/gtest.h>

#include "environment/editor/apl_text_scan.h"
#include "environment/editor_text_support.h"

namespace zelk {
namespace {

using editor_test::Host;

struct HeaderCase {
  const char* line;  // UTF-8
  // result, left argument, left operand, function, right operand, right argument
  const char* names[6];
  const char* locals;  // names joined by ";", or ""
  const char* label;   // UTF-8
};

std::string LocalsList(const char* locals) {
  if (!*locals) return {};
  std::string list = "\r";
  for (const char* c = locals; *c; ++c) list += *c == ';' ? '\r' : *c;
  return list + "\r";
}

TEST(FunctionHeaderTest, ValidHeaders) {
  const HeaderCase cases[] = {
      {"F", {"", "", "", "F", "", ""}, "", "Fn: F"},
      {"R←F", {"R", "", "", "F", "", ""}, "", "Fn: R←F"},
      {"F B", {"", "", "", "F", "", "B"}, "", "Fn: F B"},
      {"A F B", {"", "A", "", "F", "", "B"}, "", "Fn: A F B"},
      {"Z←A F B;X;Y ⍝ adds", {"Z", "A", "", "F", "", "B"}, "X;Y", "Fn: Z←A F B"},
      {"R←A (LO OP RO) B", {"R", "A", "LO", "OP", "RO", "B"}, "", "Op: R←A (LO OP RO) B"},
      {"R←A (LO OP RO) B;T", {"R", "A", "LO", "OP", "RO", "B"}, "T", "Op: R←A (LO OP RO) B"},
      {"R←(LO OP) B", {"R", "", "LO", "OP", "", "B"}, "", "Op: R←(LO OP) B"},
      {"(LO OP RO)", {"", "", "LO", "OP", "RO", ""}, "", "Op: (LO OP RO)"},
      {"  R ← F  ;  A ; B", {"R", "", "", "F", "", ""}, "A;B", "Fn: R←F"},
      {"F∆_1¯ ⍙x", {"", "", "", "F∆_1¯", "", "⍙x"}, "", "Fn: F∆_1¯ ⍙x"},
  };
  for (const HeaderCase& c : cases) {
    EditorHeader h;
    ASSERT_EQ(ParseEditorHeader(Host(c.line), h), 0) << c.line;
    EditorHeader expected{Host(c.names[0]), Host(c.names[1]), Host(c.names[2]), Host(c.names[3]),
                            Host(c.names[4]), Host(c.names[5]), LocalsList(c.locals)};
    EXPECT_EQ(h, expected) << c.line;
    bool invalid = true;
    EXPECT_EQ(HeaderLabelText(h, false, 100, invalid), Host(c.label)) << c.line;
    EXPECT_FALSE(invalid);
  }
}

TEST(FunctionHeaderTest, InvalidHeaders) {
  const char* lines[] = {
      "", "R←", "(LO OP B", "LO OP)", "A B←C", "A B C D", "F+B", "(A) F", "(A B C D) F", "(A B) (C D)",
      "A B (C D)", "(A B) C D", "R←←F", "1F", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE",
  };
  for (const char* line : lines) {
    EditorHeader h;
    h.functionName = "stale";
    EXPECT_EQ(ParseEditorHeader(Host(line), h), kHeaderInvalid) << line;
    EXPECT_EQ(h, EditorHeader{}) << line;
    bool invalid = false;
    EXPECT_EQ(HeaderLabelText(h, false, 100, invalid), "Fn?? (Header invalid)");
    EXPECT_TRUE(invalid);
  }
  // Thirty characters is the longest name.
  EditorHeader h;
  EXPECT_EQ(ParseEditorHeader("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", h), 0);
}

TEST(FunctionHeaderTest, LabelIsCutToTheCapacity) {
  EditorHeader h;
  ASSERT_EQ(ParseEditorHeader(Host("RESULT←LEFT FUNCTION RIGHT"), h), 0);
  bool invalid = false;
  const std::string whole = Host("Fn: RESULT←LEFT FUNCTION RIGHT");
  EXPECT_EQ(HeaderLabelText(h, false, int32_t(whole.size()), invalid), whole);
  std::string cut = HeaderLabelText(h, false, 12, invalid);
  EXPECT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut, Host("Fn: RESUL..."));
  EXPECT_EQ(HeaderLabelText(h, false, 2, invalid), "...");
  EXPECT_EQ(HeaderLabelText(h, true, 100, invalid), "Variable");
}

TEST(FunctionHeaderTest, LabelsOfTheBody) {
  std::vector<std::string> lines = {Host("R←F X"), "L1:R←1", "  Loop2: R←2", Host("X : 3"), Host("→L1"),
                                    Host("'A:' ⋄ B:")};
  EXPECT_EQ(CollectLabelList(lines), "\rL1\rLoop2\r");
  EXPECT_EQ(CollectLabelList({"F", "X"}), "");
}

TEST(FunctionHeaderTest, NameRoles) {
  EditorHeader h;
  ASSERT_EQ(ParseEditorHeader(Host("R←A (LO OP RO) B;T;U"), h), 0);
  const std::string labels = "\rL1\r";
  const struct {
    const char* name;
    int role;
  } cases[] = {
      {"R", token_kind::kResult},   {"A", token_kind::kArgument}, {"LO", token_kind::kArgument},
      {"RO", token_kind::kArgument}, {"B", token_kind::kArgument}, {"OP", token_kind::kFunction},
      {"T", token_kind::kLocal},    {"U", token_kind::kLocal},    {"L1", token_kind::kLabel},
      {"TU", 5},                    {"L", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderNameRole(h, labels, c.name, 5), c.role) << c.name;
  EXPECT_EQ(HeaderNameRole(h, labels, std::string(31, 'R'), 15), 15);
}

}  // namespace
}  // namespace zelk
