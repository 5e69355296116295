// Function definition mode as the tokenizer reaches it: lines typed while a
// definition is open, bracket commands, and the header after a ∇.
//
// Placeholder until function definition is built: each entry gives up the
// pending line, forgets the open definition and answers NONCE ERROR.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Takes the finished line in header word 372 for the open definition.
// Returns what ProcessInputLine answers (0 or 8).
int StoreDefinitionLine(Workspace& ws);

// A [ that opens a line in definition mode: a line number or edit request
// read from text[start].  Answers 5 (go on after it), 6 (return 0), 7 (return
// 8) or 8 (the rest is a system command); `consumed` tells how far it read.
int EditorCommand(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                  uint32_t& consumed);

// The bracket form ∇NAME[...]: reads the header and the bracket expression
// from text[start]; returns the index where tokenizing goes on.
uint32_t ParseFunctionHeader(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start);

}  // namespace zelk
