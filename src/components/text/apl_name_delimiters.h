// Where APL names and numbers end: the word rule of the APL text windows
// (double-click selection, word moves, line wrapping, help on a word).  A
// character is classified through the internal character set; what is
// part of a name or number is no delimiter:
//   _ ¯ ⎕, the digits, the letters A-Z a-z ∆ ⍙ (but a letter directly
//   before ⎕ is a delimiter), and a colon that is not last, stands before
//   a letter and is first or after a character that is no letter or digit
//   (":If" after a blank or at the start of a line is one word; the colon
//   of "L1:" is not).
// Every other character is a delimiter.
#pragma once

#include <cstdint>

namespace zelk {

// Whether the host character at `position` of `length` characters ends a
// name.  `at(i)` answers the host character at i (0 <= i < length).
template <typename CharAt>
bool IsNameDelimiterAt(const CharAt& at, int32_t position, int32_t length);

// The same over a buffer of host characters.
bool IsNameDelimiter(const uint8_t* text, int32_t position, int32_t length);

// The classes the rule is made of, for one host character.
bool IsHostNameLetter(uint8_t host);
bool IsHostNameDigit(uint8_t host);
bool IsHostNameMark(uint8_t host);  // _ ¯
bool IsHostQuad(uint8_t host);

template <typename CharAt>
bool IsNameDelimiterAt(const CharAt& at, int32_t position, int32_t length) {
  if (position < 0 || position >= length) return true;
  uint8_t c = at(position);
  if (IsHostNameMark(c) || IsHostQuad(c) || IsHostNameDigit(c)) return false;
  if (IsHostNameLetter(c)) return position + 1 < length && IsHostQuad(at(position + 1));
  if (c == ':') {
    if (position + 1 >= length || !IsHostNameLetter(at(position + 1))) return true;
    // A keyword may stand at the start of a line with no blank before it.
    if (position == 0) return false;
    uint8_t before = at(position - 1);
    return IsHostNameLetter(before) || IsHostNameDigit(before);
  }
  return true;
}

}  // namespace zelk
