// Numeric literals: a strand of numbers such as 1 ¯2 3.5E¯2 read from text
// and written as one inline constant of the smallest element type that holds
// every number exactly (boolean, integer, float), each decimal number rounded
// to the nearest double.
#pragma once

#include <cstdint>

#include "interpreter/engine/line_markers.h"

namespace zelk {

class Workspace;

// Header fields the scan leaves for its callers.
namespace numhdr {
constexpr int64_t kElementCount = 56;  // u32
constexpr int64_t kDataStart = 60;     // u32, offset of the first data byte
constexpr int64_t kElementType = 64;   // u8: 5, 7 or 9
}  // namespace numhdr

// How a strand ended.
enum class NumberEnd : int {
  EndOfText = 0,   // the text ended inside or right after the strand
  BeforeChar = 1,  // `next` follows the strand and is tokenized next
  NotANumber = 2,  // `next` (a full stop or ¯) starts no number: a symbol
};

enum class NumberFault : int {
  None = 0,
  WsFull,       // no room for the next element
  SystemLimit,  // 65535 elements in a short-form line
  Overflow,     // a number beyond the double range (DOMAIN ERROR)
};

struct NumberScanResult {
  NumberEnd end = NumberEnd::EndOfText;
  uint8_t next = 0;          // the character handed back
  uint32_t nextIndex = 0;    // index of the text after `next` (or of the end)
  uint32_t bytesWritten = 0; // data, count and marker
  NumberFault fault = NumberFault::None;
  uint32_t faultIndex = 0;   // index of the text just after the number at fault
};

// Scans the strand starting at text[start] (a digit, ¯ or full stop) and
// writes its constant at writePosition: big-endian data, then the count
// (16-bit little-endian, or 32-bit followed by 0xFFFF) and the marker.
// Each element must stay more than 50 bytes below the name-allocation
// pointer (header 440).  In scan-only mode (mode flag 0x10) only the data is
// written and the element limit does not apply.  After a fault the
// constant holds the numbers read before it; the caller raises the error
// (the tokenizer as a lexical error, the system functions as WS FULL or
// DOMAIN ERROR).  Header 56, 60 and 64 tell the count, the data start and
// the type.
NumberScanResult ScanNumber(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t start,
                            int64_t writePosition, bool longForm);

// The nearest double to ±digits × 10^exponent10, where digits are ASCII
// decimal digits.  Values beyond the double range set `overflow`; values
// below the smallest normal double become the nearest subnormal, or 0.
double DecimalToNearestDouble(const char* digits, uint32_t digitCount, int64_t exponent10,
                              bool negative, bool& overflow);

// 64-by-32-bit division: stores the quotient (which must fit 32 bits: the
// high word below the divisor) through `low` and returns the remainder.
uint32_t DivideU64ByU32(uint32_t* low, uint32_t high, uint32_t divisor);

}  // namespace zelk
