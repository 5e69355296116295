// The value summary: one APL value, given as an exchange array, turned into
// the three texts the properties window and the workspace explorer show of
// a variable: what it is (type and shape), a preview of its first elements
// laid out by rows, and how many elements it has and how many bytes it takes.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The three texts, in host characters.
struct ValueSummary {
  std::string description;  // "Integer matrix, dimensions 3×4"
  std::string value;        // the preview, each row ended by CR LF
  std::string size;         // "12 elements, total size 64 bytes"
};

// How much the preview shows: the compact form of the properties window,
// or the large form of the explorer.
enum class SummaryForm { kCompact = 0, kLarge = 1 };

// Fills the summary of the exchange array that lies in the first `available`
// bytes at `array`.  False (the summary's texts then say nothing) when the
// array is not one the summary knows (an element type it has no word for, a
// rank above 63) or does not lie whole within those bytes.  Every cell is
// formatted into a text that grows as it needs: no number is cut.
bool FormatValueSummary(const uint8_t* array, uint64_t available, ValueSummary& summary,
                        SummaryForm form);

// Whether an internal character has no printable form (controls, the
// codes the host sets leave unused); the summary shows those as blanks.
bool InternalCharHasNoPrintableForm(uint8_t code);

}  // namespace zelk
