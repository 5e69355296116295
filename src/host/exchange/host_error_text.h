// The host's texts of error numbers: positive numbers are the C library's
// error numbers, negative ones the Mac file-system errors that stored texts
// and peers may still carry.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The text of a Mac file-system error number; empty for any other number.
std::string MacErrorText(int32_t number);

// The text of an error number as the interpreter shows it (host text): 0
// says there is no error message, a negative number is looked up among the
// Mac file-system errors, and any other the C library's text; a number
// nothing knows gives "File access error".  No line end at its end.
std::string HostErrorText(int32_t number);

}  // namespace zelk
