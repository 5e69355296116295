// What system-variable assignments tell the host, what a refused one leaves
// behind, and shared variables with no processor to serve them.
#include "interpreter/engine/system_variables.h"

#include <gtest/gtest.h>

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class SystemVariablesTest : public ::testing::Test {
 protected:
  // Runs the typed lines in a fresh session whose workspace stays for
  // inspection; returns the transcript.
  std::string Run(const std::vector<std::string>& typed) {
    for (const std::string& line : typed) session_.lines.push_back(Utf8LineToInternal(line));
    ws_.services = &session_;
    session_.ws = &ws_;
    ws_.heapCheck = true;
    session_.output.clear();
    RunInterpreterTask(ws_, TaskStartSettings{});
    return test::TranscriptOf(session_.output);
  }

  std::vector<int32_t> HostTabColumns() {
    std::vector<int32_t> columns;
    const int64_t block = HostTabStops(ws_);
    for (int32_t k = 1; k <= 160; ++k)
      if (ws_.u32(block + 4 + 4 * ((k - 1) / 32)) & (1u << ((k - 1) % 32))) columns.push_back(k);
    return columns;
  }

  Workspace ws_{1 << 20, InterpreterVocabulary()};
  test::ScriptedSession session_;
};

// Each Run starts a new task, whose host block starts afresh.
TEST_F(SystemVariablesTest, PrintWidthAndPromptReplacementReachTheHost) {
  Run({"⎕PW←120", "⎕PR←'*'", "⎕PW←39"});
  EXPECT_EQ(ws_.u16(host::kPrintWidth), 120);  // the refused width changed nothing
  constexpr uint16_t kStar = 80;  // * in the internal character set
  EXPECT_EQ(ws_.u16(host::kPromptReplacement), kStar);
  EXPECT_EQ(ws_.u16(sysvar::RecordOffset(sysvar::kPromptReplacement) + 4), kStar);
  Run({"⎕PR←''"});
  EXPECT_EQ(ws_.u16(host::kPromptReplacement), sysvar::kNoPromptReplacement);
}

TEST_F(SystemVariablesTest, TabStopsReachTheHostOnlyWhenAllAreGood) {
  Run({"⎕HT←8 16 200 0", "⎕HT←3 ¯1"});
  EXPECT_EQ(HostTabColumns(), (std::vector<int32_t>{8, 16}));
  EXPECT_NE(ws_.u8(HostTabStops(ws_)), 0);
  Run({"⎕HT←5", "⎕HT←''"});
  EXPECT_TRUE(HostTabColumns().empty());
  EXPECT_EQ(ws_.u8(HostTabStops(ws_)), 0);
}

TEST_F(SystemVariablesTest, ComparisonToleranceIsStoredExactly) {
  Run({"⎕CT←0.5"});
  const ExtendedValue half = ReadExtended(ws_, hdr::kComparisonTolerance);
  EXPECT_EQ(half.signExponent, 0x3FFE);
  EXPECT_EQ(half.high, 0x80000000u);
  EXPECT_EQ(half.low, 0u);
  Run({"⎕CT←0"});
  const ExtendedValue zero = ReadExtended(ws_, hdr::kComparisonTolerance);
  EXPECT_EQ(zero.signExponent, 0);
  EXPECT_EQ(zero.high, 0u);
  EXPECT_EQ(zero.low, 0u);
}

TEST_F(SystemVariablesTest, LatentExpressionAndFormatControlOwnTheirCopies) {
  Run({"A←'text'", "⎕LX←A", "⎕FC←A", "A←0", "⎕LX", "⎕FC", "⎕LX←'x'"});
  EXPECT_EQ(VerifyHeap(ws_), "");
  const uint32_t lx = ws_.u32(sysvar::RecordOffset(sysvar::kLatentExpression) + 4);
  ASSERT_NE(lx, 0u);
  EXPECT_EQ(ws_.u32(lx + obj::kBackPointer),
            uint32_t(sysvar::RecordOffset(sysvar::kLatentExpression)));
  EXPECT_EQ(ws_.u8(lx + obj::kTag) & obj::kOwnerKindMask, obj::kOwnerSymbol);
}

// A shared variable (kind 7) whose processor nobody serves: reading and
// assigning both raise VALUE ERROR, and the assigned value stays on the stack.
TEST_F(SystemVariablesTest, UnservedSharedVariableIsValueError) {
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  constexpr uint16_t kToken = 2 * 20;
  const int64_t record = RecordOfToken(kToken);
  ws->setU8(record + symrec::kKind, symkind::kSystemClassVariable);
  ws->setU8(record + symrec::kNameLength, 1);
  const uint32_t share = AllocateRawObject(*ws, 8);
  ws->setU32(share + obj::kBackPointer, uint32_t(record));
  ws->setU8(share + obj::kTag, obj::kOwnerSymbol);
  ws->setU32(record + symrec::kValue, share);
  ws->setU32(share + 8, 3);   // processor
  ws->setU32(share + 12, 1);  // handle

  WriteStackEntry(*ws, uint32_t(hdr::kResultRegister), StackEntry{syn::kSystemVariable, 0, kToken});
  EXPECT_EQ(test::RaisedCode(*ws, [&] { ReadSystemVariable(*ws); }), errc::kValue);

  const uint32_t value = AllocateArray(*ws, 1, 0, etype::kInteger);
  ws->setI32(value, 5);
  WriteStackEntry(*ws, uint32_t(hdr::kResultRegister), StackEntry{syn::kSystemVariable, 0, kToken});
  EXPECT_EQ(test::RaisedCode(*ws, [&] { AssignFixedSystemVariable(*ws); }), errc::kValue);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

}  // namespace
}  // namespace zelk
