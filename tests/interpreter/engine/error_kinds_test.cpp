// The kind of error a faulty line raises: class, subcode and message code
// as ⎕ET and ⎕LER will show them, for the syntax, value, assignment and
// argument faults the executor, the dispatch and assignment find.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/tokenizer.h"
#include "line_test_base.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class ErrorKindTest : public test::LineTestBase {
 protected:
  // "class subcode code" of the last error.
  std::string LastError() const {
    return std::to_string(ws_->u16(hdr::kErrorClass)) + " " +
           std::to_string(ws_->u16(hdr::kErrorSubcode)) + " " +
           std::to_string(ws_->u16(hdr::kErrorCode));
  }

};

TEST_F(ErrorKindTest, EachFaultRaisesItsClassAndSubcode) {
  struct Case {
    const char* line;
    const char* error;  // class, subcode, code
  };
  const Case cases[] = {
      // SYNTAX ERROR 2 2: a statement that is no value, a list or a branch;
      // a parenthesis without its partner; nothing assigned; ()←.
      {"+", "2 2 8"},
      {"+ +", "2 2 8"},
      {"]", "2 2 8"},
      {"1 2)", "2 2 8"},
      {"(1 2", "2 2 8"},
      {"()←3", "2 2 8"},
      {"X←", "2 2 8"},
      // SYNTAX ERROR 2 1: an argument that is no value.
      {"1 +", "2 1 8"},
      // SYNTAX ERROR 2 3: no function behind the symbol; a target that is
      // no name (a constant is reduced as the target before it is read);
      // a constant among the names of a multiple assignment.
      {"∪ 1 2", "2 3 8"},
      {"1 ∩ 2", "2 3 8"},
      {"← 3", "2 3 8"},
      {"5←3", "2 3 8"},
      {"1 2←3", "2 3 8"},
      {"A←←1", "2 3 8"},
      {"(A 1)←1", "2 3 8"},
      {"{", "2 3 8"},
      // NONCE ERROR 2 4, code 24.
      {"1⌶2", "2 4 24"},
      {"⌶ 1", "2 4 24"},
      {"(A ¨)←1", "2 4 24"},
      // VALUE ERROR 3 1 for a name without a value, wherever it stands.
      {"UNDEFINED", "3 1 28"},
      {"A←UNDEFINED", "3 1 28"},
      {"1+UNDEFINED", "3 1 28"},
      {"UNDEFINED+1", "3 1 28"},
      {"-UNDEFINED", "3 1 28"},
      {"(UNDEFINED)", "3 1 28"},
      {"UNDEFINED 1 2", "3 1 28"},
      // Argument errors, class 5.
      {"⍱1", "5 1 92"},
      {"(2 2⍴1)+1 2 3 4", "5 2 16"},
      {"1 2 3[2]", "5 2 16"},
      {"(A B)←2 2⍴1", "5 2 16"},
      {"1 2 3+4 5", "5 3 20"},
      {"(A B)←1 2 3", "5 3 20"},
      {"(A B)←''", "5 3 20"},
      {"⍟'A'", "5 4 12"},
      {"'A'⍴1", "5 4 12"},
      {"(A +)←1", "5 4 12"},
      {"⎕IO[1]←0", "5 5 32"},
  };
  for (const Case& c : cases) {
    const std::string shown = Run(c.line);
    EXPECT_EQ(LastError(), c.error) << c.line << "\n" << shown;
    EXPECT_EQ(ws_->u32(hdr::kCurrentLine), 0u) << c.line;
    EXPECT_EQ(ws_->u32(hdr::kStackPointer), ws_->size() - 4) << c.line;
  }
}

// A report too long for the free space is still shown in full, straight to
// the session; the message object keeps its head.
TEST_F(ErrorKindTest, AReportLongerThanTheFreeSpaceIsShownAndItsHeadKept) {
  // Each 30-letter name lists as 31 characters but takes 2 bytes in the line.
  const std::string name(30, 'N');
  std::string line;
  for (int i = 0; i < 600; ++i) line += name + " ";
  line += "UNDEFINED";
  const int64_t free = int64_t(ws_->u32(hdr::kStackPointer)) - ws_->u32(hdr::kHeapTop);
  Run("B←" + std::to_string(free - 8000) + "⍴'a'");
  ASSERT_EQ(Run("⍴⍴B"), "1\n");
  const std::string shown = Run(line);
  std::string listed;
  for (int i = 0; i < 600; ++i) listed += name + " ";
  const std::string report = "VALUE ERROR\n      " + listed + "UNDEFINED\n" +
                             std::string(6 + listed.size(), ' ') + "∧\n";
  EXPECT_EQ(shown, report);
  EXPECT_EQ(LastError(), "3 1 28");
  // The message object holds the report's first 256 characters, in the
  // internal character set (capitals as small letters, the line end as 13).
  const uint32_t message = ws_->u32(hdr::kErrorMessage);
  ASSERT_NE(message, 0u);
  ASSERT_EQ(ws_->u32(message + obj::kShape), 256u);
  std::string kept(reinterpret_cast<const char*>(ws_->at(message + obj::kShape + 4, 256)), 256);
  std::string head = report.substr(0, 256);
  for (char& c : head) {
    if (c == '\n') c = 13;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  EXPECT_EQ(kept, head);
  EXPECT_EQ(Run("⍴⎕ERM"), "256\n");
  EXPECT_EQ(Run("⍴⎕EM"), "3 244\n");
  // The session goes on, and the next report is kept whole again.
  EXPECT_EQ(Run("1+1"), "2\n");
  Run("UNDEFINED");
  EXPECT_EQ(Run("⍴⎕ERM"), "35\n");
}

// With hardly any room left, no message object is kept: the room belongs
// to the statements that follow.
TEST_F(ErrorKindTest, ANearlyFullWorkspaceKeepsNoMessageObject) {
  const std::string name(30, 'N');
  std::string line;
  for (int i = 0; i < 100; ++i) line += name + " ";
  line += "UNDEFINED";
  const int64_t free = int64_t(ws_->u32(hdr::kStackPointer)) - ws_->u32(hdr::kHeapTop);
  Run("B←" + std::to_string(free - 1100) + "⍴'a'");
  ASSERT_EQ(Run("⍴⍴B"), "1\n");
  const std::string shown = Run(line);
  EXPECT_EQ(shown.substr(0, 12), "VALUE ERROR\n");
  EXPECT_EQ(ws_->u32(hdr::kErrorMessage), 0u);
  EXPECT_EQ(Run("1+1"), "2\n");
}

}  // namespace
}  // namespace zelk
