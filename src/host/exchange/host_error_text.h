// The host's texts of error numbers: positive numbers are the C library's
// error numbers, negative ones the Mac file-system errors that stored texts
// and peers may still carry.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// Error numbers of ZELK's own, for causes the C library has no number for
// (below every number a Mac file-system error, stored or sent, may have);
// HostErrorText tells each.
namespace own_error {
inline constexpr int32_t kNotARegularFile = -100001;   // a name holding something that is no file
inline constexpr int32_t kOwnerOnlyFolder = -100002;   // a sticky folder, a file of another's
inline constexpr int32_t kNothingWritten = -100003;    // a library or helper wrote nothing
inline constexpr int32_t kNotTheFormatAsked = -100004;  // it wrote something else
// A name that holds something other than a file, told by what it is: a
// command or function given it reads or writes no file there.
inline constexpr int32_t kIsANamedPipe = -100005;
inline constexpr int32_t kIsADevice = -100006;
inline constexpr int32_t kIsASocket = -100007;
inline constexpr int32_t kNameAsksAnotherFormat = -100008;  // a name whose extension names another format
}  // namespace own_error

// The text of a Mac file-system error number; empty for any other number.
std::string MacErrorText(int32_t number);

// The text of an error number as the interpreter shows it (host text): 0
// says there is no error message, a negative number is one of ZELK's own
// (own_error) or looked up among the Mac file-system errors, and any other the C library's text; a number
// nothing knows gives "File access error".  No line end at its end.
std::string HostErrorText(int32_t number);

}  // namespace zelk
