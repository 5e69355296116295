// Host text in Unicode (UTF-8: paths, system messages) and the internal
// character set, each character through its Unicode equivalent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

// Internal characters as UTF-8; false when one of them has no character of
// its own (the codes whose Unicode equivalent is none), which no file name
// may hold.
bool InternalToHostText(const uint8_t* text, size_t length, std::string& out);

// UTF-8 host text in internal characters: a malformed byte, or a character
// with no internal code, gives the question mark.
std::string HostTextToInternal(std::string_view text);

}  // namespace zelk
