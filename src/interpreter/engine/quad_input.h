// Input through ⎕ and ⍞ inside a statement: ⍞ reads a line of characters
// (after whatever prompt the statement wrote with ⍞←), ⎕ asks for a line
// and evaluates it.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

namespace quadio {
constexpr uint8_t kQuadToken = 153;       // ⎕ as a symbol token
constexpr uint8_t kQuoteQuadToken = 59;   // ⍞
constexpr uint16_t kCharacterInput = 0x2000;  // execution flag: ⍞ input in progress
constexpr uint32_t kMaxCharacterInput = 30000;
constexpr uint32_t kCharacterInputMargin = 130;  // bytes kept free below the stack
}  // namespace quadio

// ⍞: reads one line and leaves it in the result register (tag 0x81) as a
// character vector, or a scalar when it has one character.  Returns state 10.
// An interrupted read is INTERRUPT; too little room is WS FULL.
int ReadQuoteQuadInput(Workspace& ws);

// ⎕: evaluated input.  Returns the state to go on in.
int ReadQuadInput(Workspace& ws);

}  // namespace zelk
