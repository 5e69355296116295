// Session output: the one routine every character the engine shows passes
// through (OutputChar), its folding at ⎕PW with a six-blank continuation,
// the three sinks chosen by the output flags (host, capture in the free
// space, discard), and the small writers built on it: numbers as a unit,
// prompts, padding, and the inline constants of a stored line for listings.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Internal character codes the writers use.
namespace outchar {
constexpr uint8_t kDropped = 1;     // never shown outside formatting capture
constexpr uint8_t kLineEnd = 13;
constexpr uint8_t kBlank = 32;
constexpr uint8_t kQuote = 75;
constexpr uint8_t kDoubleQuote = 160;
constexpr uint8_t kLamp = 28;       // ⍝
constexpr int kContinuationIndent = 6;
constexpr int kPrecisionPadding = 8;  // number fields are ⎕PP + 8 wide
}  // namespace outchar

// An error report is written with attentions held off (its own INTERRUPT
// would start another report), and one of a long line (an executed text of
// millions of characters) is written for a long while.  While a
// ReportWriting lives the report's output asks the host for an attention
// every kReportCharsPerPoll characters, and the session's sink at every
// character it writes: the user's attention cuts it short where it has come
// to, by ReportCut, which the writer of the report catches, though not
// before its first kReportCharsPerPoll characters: a report no longer is
// always written whole (a key pressed twice does not take the report of the
// INTERRUPT its first press made).  The attention is spent on the cut.
constexpr int64_t kReportCharsPerPoll = 4096;
struct ReportCut {};
class ReportWriting {
 public:
  explicit ReportWriting(Workspace& ws);
  ~ReportWriting();
  ReportWriting(const ReportWriting&) = delete;
  ReportWriting& operator=(const ReportWriting&) = delete;

 private:
  Workspace& ws_;
  int64_t outer_;
  bool outerAsked_;
};

// Cuts the report being written short (throws ReportCut), the attention that
// asked for it forgotten by the host; does nothing while no report is being
// written.  For the host's poll that found an attention.
void CutReportForAttention(Workspace& ws);

// Writes one character: folds at ⎕PW, then routes it to a sink.
void OutputChar(Workspace& ws, uint8_t c);

// Routes one character to its sink without folding.
void OutputSink(Workspace& ws, uint8_t c);

// Writes count characters through OutputChar.
void OutputChars(Workspace& ws, const uint8_t* text, uint32_t count);

// Writes a length-prefixed string; returns the address of its first character.
const uint8_t* OutputPString(Workspace& ws, const uint8_t* string);

// Writes the number text buffer as one unit, moving it to a fresh indented
// line when it would reach ⎕PW.  Reports the buffer's length and the offset
// of its first character when asked.  Returns 0.
int OutputNumberBuffer(Workspace& ws, uint32_t* length = nullptr, int64_t* textOffset = nullptr);

// The six-blank input prompt (and continuation indent).
void PrintPrompt(Workspace& ws);

// A line end unless the output column is already 0.
void EndOutputLine(Workspace& ws);

void OutputBlanksAndNewline(Workspace& ws, uint16_t count);

// Pads the number text buffer with blanks to width (its length must not
// exceed it), then writes it as a unit.
void PadAndOutputNumber(Workspace& ws, uint16_t width);
// The same with width ⎕PP + 8, which it returns.
uint16_t PadToPrecisionAndOutputNumber(Workspace& ws);

void OutputBlank(Workspace& ws);
void OutputQuote(Workspace& ws);
void OutputDoubleQuote(Workspace& ws);
// Writes a blank when flag is not 0; returns 1.
int OutputBlankIf(Workspace& ws, uint16_t flag);

// The fold sequence: count a line, a line end to the sink, the indent.
void WrapOutputLine(Workspace& ws);

// Forgets a pending input line, ends the output line and restarts the
// read-execute loop.  Never returns.
[[noreturn]] void NewLineAndRestartLoop(Workspace& ws);

// Write an inline constant of a tokenized line back as text for a listing.
// endOffset points just past the constant's count field.
void ListQuotedString(Workspace& ws, uint16_t leadingBlank, int64_t endOffset);
void ListDoubleQuotedString(Workspace& ws, uint16_t leadingBlank, int64_t endOffset);
void ListComment(Workspace& ws, int64_t endOffset);

}  // namespace zelk
