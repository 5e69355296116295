// Session output: folding at ⎕PW, the sinks chosen by the output flags, the
// capture buffer and its overflow, numbers as a unit and the listing writers.
#include "interpreter/engine/session_output.h"

#include <gtest/gtest.h>

#include <string>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/number_text.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

class SessionOutputTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace();
  test::RecordingTask task{*ws};

  void SetWidth(int width) { ws->setI16(sysvalue::kPrintWidth, int16_t(width)); }
  void Write(const std::string& text) {
    OutputChars(*ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  }
  uint16_t Column() { return ws->u16(hdr::kOutputColumn); }
  uint32_t Lines() { return ws->u32(hdr::kOutputLineCounter); }
  // Aims the capture pointer at the free space above the heap top.
  uint32_t StartCapture(uint8_t outputFlags, uint16_t execFlags) {
    const uint32_t at = ws->u32(hdr::kHeapTop) + 16;
    ws->setU32(hdr::kCapturePointer, at);
    ws->orU8(hdr::kOutputFlags, outputFlags);
    ws->orU16(hdr::kExecFlags, execFlags);
    return at;
  }
  std::string Captured(uint32_t from) {
    const uint32_t to = ws->u32(hdr::kCapturePointer);
    return std::string(reinterpret_cast<const char*>(ws->at(from, to - from)), to - from);
  }
  void SetNumberText(const std::string& text) {
    ws->setU16(hdr::kNumberTextLength, uint16_t(text.size()));
    for (size_t i = 0; i < text.size(); ++i) ws->setU8(hdr::kNumberText + int64_t(i), uint8_t(text[i]));
  }
};

const std::string kIndent(6, ' ');
const std::string kEnd(1, '\r');

TEST_F(SessionOutputTest, FoldsAtPrintWidthWithSixBlankIndent) {
  SetWidth(30);
  const std::string letters(40, 'a');
  Write(letters);
  EXPECT_EQ(task.written, std::string(30, 'a') + kEnd + kIndent + std::string(10, 'a'));
  EXPECT_EQ(Column(), 16);
  EXPECT_EQ(Lines(), 1u);
}

TEST_F(SessionOutputTest, ExactlyPrintWidthCharactersStayOnOneLine) {
  SetWidth(30);
  Write(std::string(30, 'b') + kEnd + "c");
  EXPECT_EQ(task.written, std::string(30, 'b') + kEnd + "c");
  EXPECT_EQ(Lines(), 1u);
}

TEST_F(SessionOutputTest, NoWrapFlagKeepsLongLines) {
  SetWidth(30);
  ws->orU8(hdr::kOutputFlags, outflag::kNoWrap);
  Write(std::string(45, 'a'));
  EXPECT_EQ(task.written, std::string(45, 'a'));
}

TEST_F(SessionOutputTest, CodeOneIsDroppedOutsideFormattingCapture) {
  Write("ab\x01");
  EXPECT_EQ(task.written, "ab");
  EXPECT_EQ(Column(), 2);
}

TEST_F(SessionOutputTest, DiscardKeepsOnlyTheColumn) {
  ws->orU8(hdr::kOutputFlags, outflag::kDiscard);
  Write(std::string("ab\x05") + "c");
  EXPECT_EQ(task.written, "");
  EXPECT_EQ(Column(), 3);  // codes below 16 move no column
  Write(kEnd);
  EXPECT_EQ(Column(), 0);
}

TEST_F(SessionOutputTest, LineSelectionPassesOnlyTheSelectedLine) {
  SetWidth(40);
  ws->orU8(hdr::kOutputFlags, outflag::kLineSelection);
  ws->setI16(hdr::kSelectedOutputLine, 2);
  // Line 0 folds: its continuation is line 1; line 2 is "third".  A line
  // end is counted before it is written, so it belongs to the next line.
  Write(std::string(45, 'x') + kEnd + "third" + kEnd + "fourth");
  EXPECT_EQ(task.written, kEnd + "third");
  EXPECT_EQ(Column(), 6);  // the discarded line still advanced the column
}

TEST_F(SessionOutputTest, FormattingCaptureStoresNoLineEndsAndDoesNotFold) {
  SetWidth(30);
  const uint32_t from = StartCapture(0, exec::kFormattingCapture);
  Write(std::string(35, 'a') + kEnd + "b\x01");
  EXPECT_EQ(Captured(from), std::string(35, 'a') + "b\x01");
  EXPECT_EQ(Lines(), 1u);
  EXPECT_EQ(Column(), 2);
  EXPECT_EQ(task.written, "");
}

TEST_F(SessionOutputTest, SinkCaptureFoldsAndStoresLineEnds) {
  SetWidth(30);
  const uint32_t from = StartCapture(outflag::kCaptureOnly, 0);
  Write(std::string(32, 'a') + kEnd);
  EXPECT_EQ(Captured(from), std::string(30, 'a') + kEnd + kIndent + "aa" + kEnd);
  EXPECT_EQ(Column(), 1);  // a stored line end counts as a character
}

TEST_F(SessionOutputTest, QuoteDoublingAndOverflowDropsTheSecondCopy) {
  const uint32_t from = StartCapture(outflag::kCaptureOnly | outflag::kDoubleQuotes, 0);
  Write("it\x4b");
  EXPECT_EQ(Captured(from), "it\x4b\x4b");
  // Bring the stack pointer down so that only one more byte fits.
  const uint32_t pointer = ws->u32(hdr::kCapturePointer);
  ws->setU32(hdr::kStackPointer, pointer + 101 + 1);
  Write("\x4b");
  EXPECT_EQ(Captured(from), "it\x4b\x4b\x4b");
  EXPECT_TRUE(ws->u8(hdr::kOutputFlags) & outflag::kCaptureOverflow);
  EXPECT_TRUE(ws->u16(hdr::kExecFlags) & exec::kCaptureOverflow);
  EXPECT_EQ(Column(), 0);
}

TEST_F(SessionOutputTest, FormattingCaptureOverflowRaisesWsFullUnlessQuiet) {
  const uint32_t from = StartCapture(0, exec::kFormattingCapture);
  ws->setU32(hdr::kStackPointer, from + 103);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { Write("abcd"); }), errc::kWsFull);
  EXPECT_FALSE(ws->u16(hdr::kExecFlags) & exec::kFormattingCapture);

  StartCapture(0, exec::kFormattingCapture | exec::kQuiet);
  ws->setU32(hdr::kStackPointer, from + 103);
  EXPECT_EQ(test::RaisedCode(*ws, [&] { Write("abcd"); }), 0);
  EXPECT_TRUE(ws->u16(hdr::kExecFlags) & exec::kCaptureOverflow);
  // Output after the overflow keeps overwriting the last byte before the limit.
  EXPECT_EQ(ws->u32(hdr::kCapturePointer), from + 2);
  EXPECT_EQ(ws->u8(from + 2), 'd');
}

TEST_F(SessionOutputTest, NumberMovesToANewLineWhenItWouldReachTheWidth) {
  SetWidth(30);
  Write(std::string(27, 'a'));
  SetNumberText("123");
  OutputNumberBuffer(*ws);
  EXPECT_EQ(task.written, std::string(27, 'a') + kEnd + kIndent + "123");

  task.written.clear();
  Write(kEnd + std::string(27, 'a'));
  SetNumberText("12");
  uint32_t length = 0;
  int64_t text = 0;
  EXPECT_EQ(OutputNumberBuffer(*ws, &length, &text), 0);
  EXPECT_EQ(task.written, kEnd + std::string(27, 'a') + "12");
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(text, hdr::kNumberText);
}

TEST_F(SessionOutputTest, NumberIsNotMovedWhileAnAttentionIsPending) {
  SetWidth(30);
  Write(std::string(28, 'a'));
  ws->orU16(hdr::kExecFlags, exec::kAttentionPending);
  SetNumberText("123");
  OutputNumberBuffer(*ws);
  EXPECT_EQ(task.written, std::string(28, 'a') + "12" + kEnd + kIndent + "3");
}

TEST_F(SessionOutputTest, PaddedNumbersAndSmallWriters) {
  ws->setU16(sysvalue::kPrintPrecision, 2);
  SetNumberText("7");
  EXPECT_EQ(PadToPrecisionAndOutputNumber(*ws), 10);
  EXPECT_EQ(task.written, "7" + std::string(9, ' '));
  task.written.clear();
  EndOutputLine(*ws);
  EndOutputLine(*ws);  // the column is 0 now: nothing more
  PrintPrompt(*ws);
  OutputBlankIf(*ws, 0);
  EXPECT_EQ(OutputBlankIf(*ws, 5), 1);
  OutputQuote(*ws);
  OutputDoubleQuote(*ws);
  OutputBlanksAndNewline(*ws, 2);
  const uint8_t pstring[] = {3, 'x', 'y', 'z'};
  EXPECT_EQ(OutputPString(*ws, pstring), pstring + 1);
  EXPECT_EQ(task.written, kEnd + kIndent + " " + "\x4b" + "\xa0" + "  " + kEnd + "xyz");
}

TEST_F(SessionOutputTest, NewLineAndRestartLoopForgetsThePendingLine) {
  ws->setU32(hdr::kPendingLine, 4);
  Write("a");
  EXPECT_THROW(NewLineAndRestartLoop(*ws), RestartInterpreterLoop);
  EXPECT_EQ(ws->u32(hdr::kPendingLine), 0u);
  EXPECT_EQ(task.written, "a" + kEnd);
}

// Stores an inline constant [text][count u16] at `at`; returns the end offset.
int64_t StoreConstant(Workspace& ws, int64_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) ws.setU8(at + int64_t(i), uint8_t(text[i]));
  ws.setU16(at + int64_t(text.size()), uint16_t(text.size()));
  return at + int64_t(text.size()) + 2;
}

TEST_F(SessionOutputTest, ListedStringsDoubleTheirDelimiter) {
  const int64_t end = StoreConstant(*ws, 30000, "it\x4bs");
  ListQuotedString(*ws, 0, end);
  EXPECT_EQ(task.written, "\x4bit\x4b\x4bs\x4b");
  task.written.clear();
  const int64_t end2 = StoreConstant(*ws, 30100, "a\xa0");
  ListDoubleQuotedString(*ws, 1, end2);
  EXPECT_EQ(task.written, " \xa0" "a\xa0\xa0\xa0");
}

TEST_F(SessionOutputTest, ListedCommentsAndTheirIndentation) {
  const std::string lamp(1, char(outchar::kLamp));
  // Old form, first token of its line (start marker 1 before it): no blank.
  ws->setU8(30999, 1);
  ListComment(*ws, StoreConstant(*ws, 31000, "note"));
  EXPECT_EQ(task.written, lamp + "note");
  // Old form after other tokens: one blank.
  task.written.clear();
  ws->setU8(31099, 9);
  ListComment(*ws, StoreConstant(*ws, 31100, "x"));
  EXPECT_EQ(task.written, " " + lamp + "x");
  // Indentation record of 3 blanks, first token: none on the session...
  const std::string indented = std::string("\0\0\x03", 3) + "hi";
  task.written.clear();
  ws->setU8(31199, 1);
  ListComment(*ws, StoreConstant(*ws, 31200, indented));
  EXPECT_EQ(task.written, lamp + "hi");
  // ...but its blanks in formatting capture.
  const uint32_t from = StartCapture(0, exec::kFormattingCapture);
  ListComment(*ws, StoreConstant(*ws, 31200, indented));
  EXPECT_EQ(Captured(from), "   " + lamp + "hi");
}

}  // namespace
}  // namespace zelk
