// Session output: OutputChar with its folding and sinks, and the writers
// built on it.
#include "interpreter/engine/session_output.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/task_services.h"

namespace zelk {
namespace {

// The capture buffer may grow up to this many bytes below the stack pointer.
constexpr uint32_t kCaptureMargin = 100;

bool ExecFlag(const Workspace& ws, uint16_t bit) { return ws.u16(hdr::kExecFlags) & bit; }
bool OutputFlag(const Workspace& ws, uint8_t bit) { return ws.u8(hdr::kOutputFlags) & bit; }

void AddToColumn(Workspace& ws, int n) {
  ws.setU16(hdr::kOutputColumn, uint16_t(ws.u16(hdr::kOutputColumn) + n));
}
void CountLine(Workspace& ws) {
  ws.setU32(hdr::kOutputLineCounter, ws.u32(hdr::kOutputLineCounter) + 1);
}

// After a store at the capture pointer: when the buffer has reached the
// stack margin, the last byte stored is dropped and the overflow recorded.
// Formatting capture raises WS FULL then, unless quiet or sink capture.
void CheckCaptureRoom(Workspace& ws, bool raisingAllowed) {
  const uint32_t pointer = ws.u32(hdr::kCapturePointer);
  if (uint64_t(ws.u32(hdr::kStackPointer)) > uint64_t(pointer) + kCaptureMargin) return;
  ws.setU16(hdr::kOutputColumn, 0);
  ws.orU8(hdr::kOutputFlags, outflag::kCaptureOverflow);
  ws.setU32(hdr::kCapturePointer, pointer - 1);
  ws.orU16(hdr::kExecFlags, exec::kCaptureOverflow);
  if (raisingAllowed && !ExecFlag(ws, exec::kQuiet) && !OutputFlag(ws, outflag::kCaptureOnly)) {
    ws.clearU16(hdr::kExecFlags, exec::kCaptureOverflow | exec::kFormattingCapture);
    RaiseWsFull(ws);
  }
}

// Stores c (twice for a quote under quote doubling) at the capture pointer.
void StoreCaptured(Workspace& ws, uint8_t c, bool raisingAllowed) {
  uint32_t pointer = ws.u32(hdr::kCapturePointer);
  ws.setU8(pointer++, c);
  if (c == outchar::kQuote && OutputFlag(ws, outflag::kDoubleQuotes)) ws.setU8(pointer++, c);
  ws.setU32(hdr::kCapturePointer, pointer);
  AddToColumn(ws, 1);
  CheckCaptureRoom(ws, raisingAllowed);
}

enum class Sink { kDiscard, kSession, kCapture };

Sink ChosenSink(const Workspace& ws) {
  const uint8_t flags = ws.u8(hdr::kOutputFlags);
  const bool discard =
      (flags & outflag::kDiscard) ||
      ((flags & outflag::kLineSelection) &&
       ws.u32(hdr::kOutputLineCounter) != uint32_t(int32_t(ws.i16(hdr::kSelectedOutputLine))));
  if (discard) return Sink::kDiscard;
  return (flags & outflag::kCaptureOnly) ? Sink::kCapture : Sink::kSession;
}

// A line end through the sink; the column starts again at 0 (the capture sink
// then counts the stored line end, leaving 1).  The session sink polls for an
// attention before it writes: an INTERRUPT raised there must find the line
// still open, so that its report ends the line first.  The column is
// therefore reset only once the session has taken the line end.
void SinkLineEnd(Workspace& ws) {
  const bool toSession = ChosenSink(ws) == Sink::kSession;
  if (!toSession) ws.setU16(hdr::kOutputColumn, 0);
  OutputSink(ws, outchar::kLineEnd);
  if (toSession) ws.setU16(hdr::kOutputColumn, 0);
}

void WriteIndent(Workspace& ws) {
  for (int i = 0; i < outchar::kContinuationIndent; ++i) OutputChar(ws, outchar::kBlank);
}

// The count of an inline constant, read backwards from the end of its count
// field: a 16-bit count, or 0xFFFF and a 32-bit count before it.  Sets
// textEnd to where the constant's characters end.
uint32_t ConstantCount(Workspace& ws, int64_t endOffset, int64_t& textEnd) {
  uint32_t count = ws.u16(endOffset - 2);
  textEnd = endOffset - 2;
  if (count == 0xFFFF) {
    count = ws.u32(endOffset - 6);
    textEnd = endOffset - 6;
  }
  return count;
}

// A character of a listed string or comment.  Captured (⎕CR, ⎕TF), a line end
// among them is a character of the line like any other: counted as the end
// of the line instead, it was lost from the text that fixes the function
// again.
void OutputTextChar(Workspace& ws, uint8_t c) {
  if (c == outchar::kLineEnd && ExecFlag(ws, exec::kFormattingCapture)) {
    StoreCaptured(ws, c, true);
    return;
  }
  OutputChar(ws, c);
}

void ListDelimitedString(Workspace& ws, uint16_t leadingBlank, int64_t endOffset,
                         uint8_t delimiter) {
  if (leadingBlank) OutputBlank(ws);
  OutputChar(ws, delimiter);
  int64_t textEnd = 0;
  const uint32_t count = ConstantCount(ws, endOffset, textEnd);
  for (int64_t p = textEnd - count; p < textEnd; ++p) {
    const uint8_t c = ws.u8(p);
    OutputTextChar(ws, c);
    if (c == delimiter) OutputChar(ws, c);
  }
  OutputChar(ws, delimiter);
}

}  // namespace

void OutputChar(Workspace& ws, uint8_t c) {
  if (ExecFlag(ws, exec::kFormattingCapture)) {
    if (c == outchar::kLineEnd) {
      ws.setU16(hdr::kOutputColumn, 0);
      CountLine(ws);
      return;
    }
    StoreCaptured(ws, c, true);
    return;
  }
  if (c == outchar::kDropped) return;
  if (c == outchar::kLineEnd) {
    CountLine(ws);
    SinkLineEnd(ws);
    return;
  }
  if (!OutputFlag(ws, outflag::kNoWrap) &&
      int16_t(ws.u16(hdr::kOutputColumn)) >= PrintWidth(ws)) {
    WrapOutputLine(ws);
  }
  OutputSink(ws, c);
}

ReportWriting::ReportWriting(Workspace& ws)
    : ws_(ws), outer_(ws.reportChars), outerAsked_(ws.reportCutAsked) {
  ws_.reportChars = 0;
  ws_.reportCutAsked = false;
}

ReportWriting::~ReportWriting() {
  ws_.reportChars = outer_;
  ws_.reportCutAsked = outerAsked_;
}

void CutReportForAttention(Workspace& ws) {
  if (ws.reportChars < 0) return;
  if (ws.services) {
    // Forgotten, and the host's clearing as the attention mode has it.
    ws.services->SetTaskInterruptClearing(false);
    ws.services->SetTaskInterruptClearing((ws.u16(host::kAttentionMode) & 0x7F) != 0);
  }
  ws.reportCutAsked = true;
  if (ws.reportChars >= kReportCharsPerPoll) throw ReportCut{};
}

void OutputSink(Workspace& ws, uint8_t c) {
  // A report's characters ask the host now and then; those the session
  // takes ask at each (HostPutChar's poll).
  if (ws.reportChars >= 0 && ++ws.reportChars % kReportCharsPerPoll == 0) {
    if (ws.reportCutAsked) throw ReportCut{};
    if (ws.services && ws.services->PollInterpreter()) CutReportForAttention(ws);
  }
  switch (ChosenSink(ws)) {
    case Sink::kDiscard:
      DiscardOutputChar(ws, c);
      break;
    case Sink::kSession:
      HostPutChar(ws, c);
      break;
    case Sink::kCapture:
      StoreCaptured(ws, c, false);
      break;
  }
}

void OutputChars(Workspace& ws, const uint8_t* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) OutputChar(ws, text[i]);
}

const uint8_t* OutputPString(Workspace& ws, const uint8_t* string) {
  OutputChars(ws, string + 1, string[0]);
  return string + 1;
}

int OutputNumberBuffer(Workspace& ws, uint32_t* length, int64_t* textOffset) {
  const uint16_t count = ws.u16(hdr::kNumberTextLength);
  if (length) *length = count;
  if (textOffset) *textOffset = hdr::kNumberText;
  const bool noFold =
      ExecFlag(ws, exec::kAttentionPending | exec::kCaptureOverflow | exec::kFormattingCapture) ||
      OutputFlag(ws, outflag::kNoWrap);
  if (!noFold &&
      int16_t(ws.u16(hdr::kOutputColumn) + count) >= PrintWidth(ws)) {
    OutputChar(ws, outchar::kLineEnd);
    WriteIndent(ws);
  }
  // Read each character afresh: the buffer lies in the workspace header.
  for (uint16_t i = 0; i < count; ++i) OutputChar(ws, ws.u8(hdr::kNumberText + i));
  return 0;
}

void PrintPrompt(Workspace& ws) { WriteIndent(ws); }

void EndOutputLine(Workspace& ws) {
  if (ws.u16(hdr::kOutputColumn) != 0) OutputChar(ws, outchar::kLineEnd);
}

void OutputBlanksAndNewline(Workspace& ws, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) OutputChar(ws, outchar::kBlank);
  OutputChar(ws, outchar::kLineEnd);
}

void PadAndOutputNumber(Workspace& ws, uint16_t width) {
  uint16_t length = ws.u16(hdr::kNumberTextLength);
  while (length < width) ws.setU8(hdr::kNumberText + length++, outchar::kBlank);
  ws.setU16(hdr::kNumberTextLength, length);
  OutputNumberBuffer(ws);
}

uint16_t PadToPrecisionAndOutputNumber(Workspace& ws) {
  const uint16_t width = uint16_t(PrintPrecision(ws) + outchar::kPrecisionPadding);
  PadAndOutputNumber(ws, width);
  return width;
}

void OutputBlank(Workspace& ws) { OutputChar(ws, outchar::kBlank); }
void OutputQuote(Workspace& ws) { OutputChar(ws, outchar::kQuote); }
void OutputDoubleQuote(Workspace& ws) { OutputChar(ws, outchar::kDoubleQuote); }

int OutputBlankIf(Workspace& ws, uint16_t flag) {
  if (flag) OutputBlank(ws);
  return 1;
}

void WrapOutputLine(Workspace& ws) {
  CountLine(ws);
  // The fold starts a new line as a line end written through OutputChar does.
  // (Sink capture does not reset the column itself, and would otherwise fold
  // again at every following character.)
  SinkLineEnd(ws);
  WriteIndent(ws);
}

void NewLineAndRestartLoop(Workspace& ws) {
  ws.setU32(hdr::kPendingLine, 0);
  OutputChar(ws, outchar::kLineEnd);
  throw RestartInterpreterLoop{};
}

void ListQuotedString(Workspace& ws, uint16_t leadingBlank, int64_t endOffset) {
  ListDelimitedString(ws, leadingBlank, endOffset, outchar::kQuote);
}

void ListDoubleQuotedString(Workspace& ws, uint16_t leadingBlank, int64_t endOffset) {
  ListDelimitedString(ws, leadingBlank, endOffset, outchar::kDoubleQuote);
}

void ListComment(Workspace& ws, int64_t endOffset) {
  // A comment that is the first token of its line record follows the start
  // marker 1; it gets no separating blank.
  constexpr uint8_t kLineStartMarker = 1;
  constexpr int kIndentRecordBytes = 3;
  int64_t textEnd = 0;
  const int64_t count = ConstantCount(ws, endOffset, textEnd);
  int64_t text = textEnd - count;
  int64_t remaining = count;
  const bool firstToken = ws.u8(text - 1) == kLineStartMarker;
  if (count >= 1 && ws.u8(text) == 0) {
    // Indentation record: 0, then the blank count, big-endian.
    const int16_t blanks = int16_t(ws.u8(text + 1) << 8 | ws.u8(text + 2));
    if (!(firstToken && !ExecFlag(ws, exec::kFormattingCapture)))
      for (int i = 0; i < blanks; ++i) OutputBlank(ws);
    text += kIndentRecordBytes;
    remaining -= kIndentRecordBytes;
  } else if (!firstToken) {
    OutputBlank(ws);
  }
  OutputChar(ws, outchar::kLamp);
  for (int64_t i = 0; i < remaining; ++i) OutputTextChar(ws, ws.u8(text + i));
}

}  // namespace zelk
