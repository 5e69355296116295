// The shell commands and external calls a server's interpreter asks its
// client to run on the client's machine: their request codes and the
// bounds both ends keep to.
//
// 2023 external call: items null (no left argument), the right argument's
// exchange array or null (none), the declaration string (internal
// characters); reply: int code, and the result array when the code is 0.
// 2024 shell command: items the command string (internal characters) and
// the time limit in seconds; reply: int n, and when n >= 0 the output
// string (internal characters) of n characters.
// A client that does not run them (its user has not allowed it) answers
// with an error reply of status 24 and no items; a windowing request its
// gate refused, with an error reply of kWindowRefusedStatus.
#pragma once

#include <cstdint>

namespace zelk::link_host_calls {

inline constexpr uint16_t kExternalCall = 2023;
inline constexpr uint16_t kShellCommand = 2024;
// The status of the error reply of a refused request.
inline constexpr int32_t kRefusedStatus = 24;
// The status of the error reply to a windowing request whose answer the
// client's gate refused: setting or reading a function key (2014, 2015) the
// user has not allowed, or a ⎕WI request (2016, 2017) whose object asked for
// what the gate keeps (a file outside its folders, a task of its machine).  No APL error code: a client that
// serves no windows answers those requests with the NONCE ERROR status.
inline constexpr int32_t kWindowRefusedStatus = 1048;
// The status of the error reply to a request whose question to the user
// (may the server do this?) went unanswered because the session was
// interrupted or ends: the program stops where it waited, with INTERRUPT
// (its error number), as at any box taken away.  Every request that may
// put the question answers so: the shell commands and external calls
// (2023, 2024), the function keys (2014, 2015) and the ⎕WI requests (2016,
// 2017, whose reply may also carry the number as its code).
inline constexpr int32_t kInterruptedStatus = 120;
// The most a shell command's output or an external call's result may fill
// in the client's reply.
inline constexpr uint32_t kLargestReply = 16u << 20;
// The longest declaration the client reads.
inline constexpr uint32_t kLongestDeclaration = 65536;
// The time limit's bounds, in seconds.
inline constexpr int32_t kShortestTimeLimit = 1;
inline constexpr int32_t kLongestTimeLimit = 10000;

}  // namespace zelk::link_host_calls
