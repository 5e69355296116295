// The table of system names (⎕ names other than the ten fixed system
// variables): spelling in internal codes, flags, and the handler codes of the
// niladic, monadic and dyadic forms.  Constant data shared by every task.
#pragma once

#include <array>
#include <cstdint>

namespace zelk {

constexpr int kQuadNameCount = 131;
constexpr int kQuadNameBytes = 12;

// Flags of a row.
namespace quadflag {
constexpr uint16_t kFunction = 0x01;      // takes arguments (symbol kind 9, else 6)
constexpr uint16_t kNestedRight = 0x02;   // the right argument may be nested
constexpr uint16_t kNestedLeft = 0x04;    // the left argument may be nested
}  // namespace quadflag

// Handler codes: module number in bits 8-15, entry number in bits 0-7.
namespace handler {
constexpr uint32_t kNonce = 0x1200;    // the form does not exist: NONCE ERROR
constexpr uint32_t kValence = 0x1204;  // a valence the function lacks: VALENCE ERROR
}  // namespace handler

struct QuadNameRow {
  std::array<uint8_t, kQuadNameBytes> name;  // ⎕ (76), letters and digits, zero padded
  uint16_t flags;
  uint32_t niladic;
  uint32_t monadic;
  uint32_t dyadic;
};

extern const std::array<QuadNameRow, kQuadNameCount> kQuadNameTable;

// The row whose name equals the 12 bytes given (compared as three words), or
// -1.  The caller folds the letters as the tokenizer does.
int FindQuadNameRow(const uint8_t* name12);

// Whether a folded spelling must be left unfolded: a system name spelt with
// small letters that the table holds as such (⎕a ⎕b ⎕i ⎕y).  `name12` is the
// unfolded name.
bool IsSmallLetterQuadName(const uint8_t* name12);

}  // namespace zelk
