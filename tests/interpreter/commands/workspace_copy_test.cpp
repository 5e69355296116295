// COPY under faults: a damaged source, a failing read, objects that do not
// fit, a symbol table too small.  After each the workspace saves to the same
// bytes as before the command (the save time aside).  A crafted source
// whose function object lies under another function's name defines
// neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "support/workspace_file_tasks.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

using test::FaultyCalls;
using test::FileTask;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs lines one at a time; a command that clears the workspace restarts
// the loop, which the next line enters again.
void RunEach(test::LineTask& task, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    try {
      task.Run({line});
    } catch (const RestartInterpreterLoop&) {
    }
  }
}

// A saved workspace file with its save time and date cleared, and the
// count of session output lines, which every command that prints moves.
std::string WithoutTimeStamp(std::string file) {
  for (const int64_t field : {hdr::kSaveTime, hdr::kSaveDate, hdr::kOutputLineCounter})
    if (file.size() >= size_t(field) + 4) std::memset(file.data() + field, 0, 4);
  return file;
}

// Where two files first differ (their length when one is the other's
// start), or -1 when they are the same.
int64_t FirstDifference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return int64_t(i);
  return a.size() == b.size() ? -1 : int64_t(n);
}

TEST(WorkspaceCopyFaults, AFailedCopyLeavesTheWorkspaceToTheByte) {
  struct Case {
    const char* name;
    std::vector<std::string> source;  // lines run, then saved as SRC
    std::vector<std::string> active;  // the workspace copied into
    const char* copy;
    const char* expected;             // what the copy prints
    const char* fault = "";           // a file call failing during the copy
    int nth = 0;
    bool truncate = false;            // SRC cut to half its length
  };
  const std::vector<std::string> values = {"SMALL←'small'", "V←⍳5", "∇R←F X", "R←X+1", "∇",
                                           ")GROUP G V F"};
  const Case cases[] = {
      {"a damaged source", values, {"KEEP←1"}, ")SCOPY SRC", "WS INVALID\n", "", 0, true},
      // The lock check reads the header first; the fault hits the read of
      // the whole file.
      {"a failing read", values, {"KEEP←1"}, ")SCOPY SRC", "IO ERROR: Input/output error\n",
       "Read", 2},
      {"objects that do not fit",
       {"SMALL←'small'", "BIG←1.5×⍳60000"},
       {"MINE←1.5×⍳70000", "∇R←F X", "R←X", "∇"},
       ")SCOPY SRC SMALL F BIG",
       "NOT FOUND: F \nWS FULL\n"},
      {"a function that does not fit",
       {"Z←⎕FX (⊂'LONG'),300⍴⊂'⍝',800⍴'x'"},
       {"MINE←100000⍴1.5"},
       ")SCOPY SRC LONG",
       "WS FULL\n"},
      {"a symbol table too small",
       {"⍎¨'N',¨(⍕¨⍳40),¨⊂'←⍳3'"},
       {")CLEAR", ")SYMBOLS 27", "KEEP←1", "N1←'mine'"},
       ")SCOPY SRC",
       "SYMBOL TABLE FULL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyCalls calls("", 0);
    FileTask t(calls);
    t.task.Run(c.source);
    RunEach(t.task, {")SAVE SRC", ")CLEAR"});
    if (c.truncate) {
      const std::string whole = t.Contents("SRC");
      WriteFile(t.folder / "SRC", whole.substr(0, whole.size() / 2));
    }
    RunEach(t.task, c.active);
    t.task.Run({")WSID MINE", ")SAVE"});
    const std::string before = WithoutTimeStamp(t.Contents("MINE"));
    ASSERT_FALSE(before.empty());

    calls = FaultyCalls(c.fault, c.nth);
    const std::string copied = t.task.Run({c.copy});
    calls = FaultyCalls("", 0);
    EXPECT_EQ(copied.substr(0, copied.find('\n') + 1), std::string("      ") + c.copy + "\n");
    EXPECT_EQ(copied.substr(copied.find('\n') + 1), std::string(c.expected) + "      ");

    t.task.Run({")SAVE"});
    const std::string after = WithoutTimeStamp(t.Contents("MINE"));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(FirstDifference(after, before), -1);
  }
}

// Swaps what two names hold: each function object then lies under the
// other's name.
void SwapFunctions(std::vector<uint8_t>& image, int64_t first, int64_t second) {
  auto word = [&](int64_t at) {
    uint32_t v;
    std::memcpy(&v, image.data() + at, 4);
    return v;
  };
  auto setWord = [&](int64_t at, uint32_t v) { std::memcpy(image.data() + at, &v, 4); };
  const uint32_t a = word(first + symrec::kValue);
  const uint32_t b = word(second + symrec::kValue);
  setWord(first + symrec::kValue, b);
  setWord(second + symrec::kValue, a);
  setWord(a + obj::kBackPointer, uint32_t(second));
  setWord(b + obj::kBackPointer, uint32_t(first));
}

TEST(WorkspaceCopyFaults, AFunctionObjectUnderAnotherNameDefinesNothing) {
  FaultyCalls calls("", 0);
  FileTask t(calls);
  t.task.Run({"∇R←F X", "R←'F'", "∇", "∇R←G X", "R←'G'", "∇"});
  const int64_t f = FindNameRecord(t.task.ws(), NameText{uint8_t(ch::kCapitalA + 5)});
  const int64_t g = FindNameRecord(t.task.ws(), NameText{uint8_t(ch::kCapitalA + 6)});
  ASSERT_NE(f, 0);
  ASSERT_NE(g, 0);
  std::vector<uint8_t> image = test::SavedImage(t.task.ws());
  SwapFunctions(image, f, g);
  WriteFile(t.folder / "SRC", std::string(image.begin(), image.end()));

  RunEach(t.task, {")CLEAR"});
  const std::string copied = t.task.Run({")SCOPY SRC F", ")NMS"});
  EXPECT_EQ(copied, "      )SCOPY SRC F\nWS INVALID\n      )NMS\n      ");
}

}  // namespace
}  // namespace zelk
