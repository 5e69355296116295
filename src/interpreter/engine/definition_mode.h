// Function definition mode: the session's line editor.  A line that opens
// with ∇ starts a new function or opens an existing one; while the mode is
// on, each typed line is stored under the bracketed line number of the
// prompt, bracket commands show, delete, renumber or edit lines, and ∇ (or
// ⍫, which also locks) closes the definition: control depths are computed,
// the time of the change is stamped, and suspended uses of the function on
// the state indicator are reported as damaged.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Editor flags (header u16 at 422) beyond those the tokenizer sets.
namespace editflag {
constexpr uint16_t kRunningEdited = 0x0100;   // the function running at this level
constexpr uint16_t kOnStateIndicator = 0x0200;
constexpr uint16_t kRunningHeaderReplaced = 0x0400;
}  // namespace editflag

// Answers of the editor entries, as the tokenizer takes them.
namespace editanswer {
constexpr int kGoOn = 5;          // the rest of the text is a line to store
constexpr int kDone = 6;          // the line is done
constexpr int kLineShown = 7;     // a line was shown for editing: read without a prompt
constexpr int kSystemCommand = 8; // the rest of the text is a system command
}  // namespace editanswer

// Line numbers are binary-coded decimals: four integer digits in the high
// half, four fraction digits in the low half (line 3.25 is 0x00032500).
namespace bcd {
constexpr uint32_t kOne = 0x00010000;
constexpr uint32_t kOverflow = 0x99999999;
// Digit-wise decimal sum; a carry out of the top digit gives kOverflow.
uint32_t Add(uint32_t a, uint32_t b);
// The unit of the last non-zero digit of n, at most 1 (after 3 it is 1,
// after 3.2 it is 0.1, after 3.25 it is 0.01).
uint32_t IncrementAfter(uint32_t n);
}  // namespace bcd

// Takes the finished line under construction (header word 372): outside
// definition mode it is the header after a ∇; inside, it is stored at the
// current number (0 replaces the header).  `text` is the typed line, for
// the caret of a DEFN ERROR.  Returns what ProcessInputLine answers.
int StoreDefinitionLine(Workspace& ws, const uint8_t* text, uint32_t length);

// A [ that opens a line in definition mode: one or more bracket commands
// read from text[start]; `consumed` is where the text goes on.  Returns an
// editanswer.
int EditorCommand(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                  uint32_t& consumed);

// The bracket form ∇NAME[...]: the header so far is the line under
// construction; the function is opened and the bracket commands from
// text[start] are run.  Returns an editanswer and where the text goes on.
int ParseFunctionHeader(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                        uint32_t& consumed);

// The prompt of definition mode: the bracketed number of the next line,
// padded to six columns with the blank after it.
void PrintDefinitionPrompt(Workspace& ws);

// Closes the open definition (depths, time stamp, lock, state-indicator
// damage) and leaves definition mode.
void ReportSiDamage(Workspace& ws);

}  // namespace zelk
