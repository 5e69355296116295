// The function-key texts that ⎕PFKEY sets and reads: keys 1 to 15 are F1
// to F15, 16 to 30 the same keys with Shift, 31 to 45 are kept only for
// ⎕PFKEY.  Texts are kept in the screen's characters (char_translation.h),
// as the keys type them into the windows, and are read back as the program
// gave them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zelk {

inline constexpr int kFunctionKeyCount = 45;
// The longest text a key may hold.
inline constexpr uint32_t kLongestFunctionKeyText = 499;
using FunctionKeyTexts = std::array<std::string, kFunctionKeyCount>;

// Sets key `key`'s text from the image of a character array (its heap
// object from the tag byte on, `bytes` long): an APL error code, 0 when
// done.  The array is checked first (12 not characters, 16 the rank, 20 more
// than 499 characters), then the key (12 outside 1 to 45), then the text:
// 12, with `why` when given, for a character the screen would give back as
// another (InternalToScreenText).  An empty text unsets the key.
int StoreFunctionKeyText(FunctionKeyTexts& texts, int32_t key, const uint8_t* arrayImage,
                         uint64_t bytes, std::string* why = nullptr);

// Key `key`'s text in internal characters (empty when unset): 0, or 12 for
// a key outside 1 to 45.
int FunctionKeyTextInternal(const FunctionKeyTexts& texts, int32_t key, std::string& internal);

// Host-call family 8 passes the texts of keys 1 to 30 (F1 to F15, then the
// same keys with Shift) as one character vector, each text followed by a
// character 0.  The read: the texts each in internal characters and
// followed by a 0; 4 when they do not fit.
int FunctionKeysRead(const FunctionKeyTexts& texts, uint8_t* destination, int64_t room, int pair);
// The write sets keys 1 to 30 in order from a character vector of texts
// each ended by a 0; 12 unless a character vector, and 12 at the first text
// that has no 0 after it or is 500 characters or longer (the keys before it
// stay set), or that holds a character the screen would give back as
// another (with `why` when given).  Characters after the thirtieth 0 are
// ignored.
int FunctionKeysWrite(FunctionKeyTexts& texts, const uint8_t* value, uint64_t bytes, int pair,
                      std::string* why = nullptr);

}  // namespace zelk
