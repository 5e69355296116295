// Values formatted as character matrices for the front end, and ⍞ input
// answered with lines of different lengths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using Lines = std::vector<std::string>;

// A session runs the typed lines; the value left in ⎕LX is then formatted.
class FormatMatrixTest : public ::testing::Test {
 protected:
  void Run(const std::vector<std::string>& typed, bool heapCheck = true) {
    for (const std::string& line : typed) session_.lines.push_back(Utf8LineToInternal(line));
    ws_.services = &session_;
    session_.ws = &ws_;
    ws_.heapCheck = heapCheck;
    RunInterpreterTask(ws_, TaskStartSettings{});
  }

  static constexpr int64_t kLatentHolder =
      sysvar::RecordOffset(sysvar::kLatentExpression) + symrec::kValue;

  CharacterMatrix Format(bool compact = false) {
    return FormatValueAsMatrix(ws_, kLatentHolder, compact);
  }

  // The matrix's lines, blanks shown as ·.
  static std::vector<std::string> Rows(const CharacterMatrix& m) {
    std::vector<std::string> lines;
    for (uint32_t r = 0; r < m.lines; ++r) {
      std::string line;
      for (uint32_t c = 0; c < m.width; ++c) {
        const char code = char(m.text[size_t(r) * m.width + c]);
        line += code == ' ' ? std::string("·") : InternalToUtf8(std::string_view(&code, 1));
      }
      lines.push_back(line);
    }
    return lines;
  }

  Workspace ws_{1 << 20, InterpreterVocabulary()};
  test::ScriptedSession session_;
};


TEST_F(FormatMatrixTest, LayoutsOfSimpleAndNestedValues) {
  struct Case {
    const char* name;
    const char* value;
    bool compact;
    Lines lines;
  } cases[] = {
      {"vector", "1 22 333", false, {"1·22·333"}},
      {"matrix by columns", "2 2⍴1 22 333 4", false, {"··1·22", "333··4"}},
      {"nested vector keeps its trailing gap", "(1 2 3) 'ab'", false, {"·1·2·3··ab·"}},
      {"planes get a blank line as wide as a row", "⎕IO←0 ⋄ ⎕LX←2 2 2⍴⍳8", false,
       {"0·1", "2·3", "···", "4·5", "6·7"}},
      {"row with a matrix item", "2 2⍴(2 2⍴1 2 3 4) 5 'abc' (6 7)", false,
       {"·1·2·····5·", "·3·4·······", "···········", "·abc···6·7·"}},
      {"compact layout", "2 2⍴(2 2⍴1 2 3 4) 5 'abc' (6 7)", true,
       {"·1·2····5·", "·3·4······", "·abc··6·7·"}},
      {"mixed column aligns points", "3 1⍴1.5 7 'ab'", false, {"·1.5·", "·7···", "··ab·"}},
      {"nested planes", "2 1 2⍴(1 2) 'a'", false, {"·1·2··a·", "········", "·1·2··a·"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = c.value;
    Run({value.find("⎕") == std::string::npos ? "⎕LX←" + value : value});
    EXPECT_EQ(Rows(Format(c.compact)), c.lines);
  }
}

TEST_F(FormatMatrixTest, FlagsOfTheBlock) {
  Run({"⎕LX←3.25"});
  CharacterMatrix m = Format();
  EXPECT_EQ(Rows(m), Lines{"3.25"});
  EXPECT_EQ(m.rank, 0);
  EXPECT_TRUE(m.nonCharacter);
  EXPECT_TRUE(m.numericScalar);

  Run({"⎕LX←1 22 333"});
  m = Format();
  EXPECT_EQ(m.width, 8u);
  EXPECT_EQ(m.rank, 1);
  EXPECT_TRUE(m.nonCharacter);
  EXPECT_FALSE(m.numericScalar);

  Run({"⎕LX←'abc'"});
  m = Format();
  EXPECT_FALSE(m.nonCharacter);
}

TEST_F(FormatMatrixTest, EmptyValuesGiveOneLineOfNoWidth) {
  for (const char* value : {"⎕LX←''", "⎕LX←0 3⍴0", "⎕LX←3 0⍴'a'", "⎕LX←0⍴(1 2)(3 4)"}) {
    SCOPED_TRACE(value);
    Run({value});
    const CharacterMatrix m = Format();
    EXPECT_EQ(m.lines, 1u);
    EXPECT_EQ(m.width, 0u);
    EXPECT_TRUE(m.text.empty());
  }
}

TEST_F(FormatMatrixTest, ControlCharactersShowAsBlanks) {
  Run({"⎕LX←'abc'"});
  const uint32_t text = ws_.u32(kLatentHolder) + obj::kShape + 4;
  ws_.setU8(text + 1, 13);  // a line end inside the value
  EXPECT_EQ(Rows(Format()), Lines{"a·c"});
}

TEST_F(FormatMatrixTest, LeavesTheDisplayStateAsItWas) {
  Run({"⎕LX←2 2⍴(1 2)(3 4 5)'ab' 7"});
  ws_.setU16(hdr::kOutputColumn, 7);
  const uint32_t lines = ws_.u32(hdr::kOutputLineCounter);
  const uint32_t heapTop = ws_.u32(hdr::kHeapTop);
  Format(true);
  EXPECT_EQ(ws_.u16(hdr::kOutputColumn), 7);
  EXPECT_EQ(ws_.u32(hdr::kOutputLineCounter), lines);
  EXPECT_EQ(ws_.u8(hdr::kStatusFlags) & (status::kControlsAsBlanks | status::kCompactLayout), 0);
  EXPECT_EQ(ws_.u16(hdr::kExecFlags) & exec::kFormattingCapture, 0);
  EXPECT_EQ(ws_.u8(hdr::kModeFlags) & mode::kScratchAllocation, 0);
  EXPECT_EQ(ws_.u16(host::kAttentionMode), ws_.u16(hdr::kAttentionMode));
  EXPECT_EQ(ws_.u32(hdr::kHeapTop), heapTop);
  EXPECT_EQ(VerifyHeap(ws_), "");
}

TEST_F(FormatMatrixTest, NoRoomIsWsFull) {
  Run({"⎕LX←2 2⍴(1 2)(3 4 5)'ab' 7"});
  // Leave less free space than the cells need.
  const uint32_t savedStack = ws_.u32(hdr::kStackPointer);
  ws_.setU32(hdr::kStackPointer, ws_.u32(hdr::kHeapTop) + 120);
  EXPECT_EQ(test::RaisedCode(ws_, [&] { Format(); }), errc::kWsFull);
  ws_.setU32(hdr::kStackPointer, savedStack);
  EXPECT_EQ(ws_.u8(hdr::kStatusFlags) & status::kControlsAsBlanks, 0);
  EXPECT_EQ(ws_.u16(hdr::kExecFlags) & exec::kFormattingCapture, 0);
}

// The display compacts the heap before it formats: the value shown is found
// again where compaction moved it.  (Heap checking would close the hole at
// once, so it is off here.)
TEST_F(FormatMatrixTest, SessionDisplayFollowsAValueThatCompactionMoves) {
  Run({"A←3000⍴1.5", "B←(1 2)(3 4)", "C←5000⍴2.5", "A←0 ⋄ B"}, false);
  EXPECT_NE(test::TranscriptOf(session_.output).find("\n 1 2  3 4 \n"), std::string::npos);
  EXPECT_EQ(VerifyHeap(ws_), "");
}

TEST_F(FormatMatrixTest, StatementListReleasesTheValueCompactionMoved) {
  Run({"A←3000⍴1.5", "C←5000⍴2.5", "A←0 ⋄ 7;(1 2)(3 4)", "C←0 ⋄ 1+1"}, false);
  const std::string transcript = test::TranscriptOf(session_.output);
  EXPECT_NE(transcript.find("\n7 1 2  3 4 \n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\n2\n"), std::string::npos) << transcript;
  EXPECT_EQ(session_.clears, 1);
  EXPECT_EQ(VerifyHeap(ws_), "");
}

// ⍞ through a task without a prompt on the session line.
TEST(QuoteQuadInputTest, LineLengthGivesScalarVectorOrEmpty) {
  const std::string transcript = test::RunScriptedSession(
      {"X←⍞", "q", "⍴⍴X", "X", "X←⍞", "", "⍴X", "X←⍞", "ab", "⍴X", "X"});
  EXPECT_EQ(transcript,
            "      X←⍞\nq\n      ⍴⍴X\n0\n      X\nq\n"
            "      X←⍞\n\n      ⍴X\n0\n"
            "      X←⍞\nab\n      ⍴X\n2\n      X\nab\n      ");
}

// An attention while ⎕ waits for its line (met as the prompt is written)
// asks for the line again; it is no error.
TEST(QuadInputTest, AttentionAtThePromptAsksAgain) {
  test::ScriptedSession s;
  s.attentionWhenOutputHas = Utf8LineToInternal("⎕:");
  s.attentions = 1;
  const std::string transcript = test::RunScriptedSession({"1+⎕", "5"}, &s);
  EXPECT_EQ(s.attentions, 0);
  EXPECT_EQ(transcript.find("INTERRUPT"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("      1+⎕\n⎕:\n⎕:\n      5\n6\n"), std::string::npos)
      << transcript;
}

}  // namespace
}  // namespace zelk
