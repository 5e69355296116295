// The tokenizer: a typed line in internal characters becomes a tokenized line
// object at the heap top (owned by header word 372), with names turned into
// symbol tokens, numbers and strings stored inline, diamonds splitting it into
// line records, a label lifted out and comments kept.  Owns the token layout
// and the lexical errors, which leave for the reading recovery point.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

// Single-byte tokens: a symbol of internal code c is the byte 2c + 1.
namespace token {
constexpr uint8_t kLineStart = 1;
constexpr uint8_t SymbolByte(uint8_t code) { return uint8_t(2 * code + 1); }
constexpr uint8_t kColon = 125;        // 2 x 62 + 1
constexpr uint8_t kLeftBracket = 119;  // 2 x 59 + 1
constexpr uint8_t kQuad = 153;         // 2 x 76 + 1
constexpr uint8_t kQuoteQuad = 59;     // 2 x 29 + 1
constexpr uint32_t kFirstUserName = 32;  // name tokens below are fixed system variables
}  // namespace token

// The control keywords, in table order; the token of keyword k is
// 2 x ControlKeywordCode(k) + 1.
constexpr int kControlKeywordCount = 23;
constexpr uint8_t ControlKeywordCode(int k) {
  return uint8_t(k <= 4 ? k + 48 : k <= 10 ? k - 5 + 97 : k - 5 + 106);
}

// Editor flags (header u16 at 422) the tokenizer sets and clears.
namespace editflag {
constexpr uint16_t kDefinitionOpened = 0x01;  // a ∇ or ⍫ on this line
constexpr uint16_t kDefinitionClosed = 0x02;
constexpr uint16_t kLocked = 0x04;            // ⍫: a locked definition
constexpr uint16_t kBracketForm = 0x08;
constexpr uint16_t kClearedPerLine = 0x02 | 0x08 | 0x80;
}  // namespace editflag

// Execution flags the tokenizer reads beyond those of header.h.
namespace tokflag {
constexpr uint16_t kFixingText = 0x0400;  // ⎕FX and friends are tokenizing function text
}

// Whether the text read is an executed one: an execute runs, and its text
// is not the rows of a function fixed from text, which form one definition
// wherever the fixing runs (a definition opened by executed text closes
// with its line).
inline bool ReadingExecutedText(uint16_t execFlags) {
  constexpr uint16_t kBoth = exec::kExecuteInProgress | tokflag::kFixingText;
  return (execFlags & kBoth) == exec::kExecuteInProgress;
}

// Results of ProcessInputLine.
namespace lineresult {
constexpr int kNothing = 0;       // blank line, or consumed by definition mode
constexpr int kReady = 4;         // a line object waits in header word 372
constexpr int kPromptWritten = 8; // read the next line without writing a prompt
}  // namespace lineresult

// Tokenizes one typed line of `length` internal characters.  A line that
// starts with ")" is handed to ExecuteSystemCommand, whose answer is
// returned.  The text is copied first, so it may lie anywhere, the heap
// included.  Lexical errors print their report and throw
// RecoveryJump{Reading, 1}.  A ch::kUnreadable anywhere in the line (where
// the front end met what it could not read) refuses the whole line.
int ProcessInputLine(Workspace& ws, const uint8_t* text, uint32_t length);

// The same for the text of a character value (⍎, ⎕FX, ⎕TF): every code is a
// character the value holds, ch::kUnreadable too (it is ⎕AV's last but one),
// so a quoted string or a comment may hold any of them.
int ProcessValueText(Workspace& ws, const uint8_t* text, uint32_t length);

// Takes the line under construction out of header word 372 and releases it,
// giving back its name references.
void ReleasePendingLine(Workspace& ws);

// The element count of the inline constant whose marker lies at `cursor`:
// the 16-bit count before it, or the 32-bit count before a 0xFFFF.  Moves the
// cursor to the start of the count field.
uint32_t ReadCountBackward(const Workspace& ws, int64_t& cursor);

// Reports a lexical error found outside a line being built (the del editor,
// )GROUP): records the error, prints the message and, when `position` is
// above 0, the text of `length` characters with a caret below the character
// at `position`; then leaves for the reading recovery point.
[[noreturn]] void RaiseLexicalError(Workspace& ws, uint16_t errorClass, uint16_t subcode,
                                    uint16_t code, const uint8_t* text, uint32_t length,
                                    int64_t position);

}  // namespace zelk
