// The runner of host shell commands behind ⎕HOST and the HOST command: the
// command runs under the user's shell in a process group of its own, with
// its standard output and standard error read through a pipe, either into a
// buffer or straight to the task's session.  It is stopped, with everything
// it started, on an attention, when its output overflows the buffer, and
// when it has written nothing for longer than its time limit.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class TaskConsole;

namespace shellrun {
constexpr uint32_t kLongestCommand = 511;  // characters the shell may be given
constexpr int64_t kNoRoom = -4;            // the output did not fit the buffer
constexpr int64_t kTooLong = -5;           // the command is longer than kLongestCommand
constexpr int64_t kFailed = -68;           // no pipe, or no process started
constexpr int64_t kNotWhole = -12;         // the command cannot go whole (ShellCommandText)
}  // namespace shellrun

// The command's text as the shell is given it (leading ↓ or ↑ skipped),
// UTF-8; false, with the reason in `why`, when it cannot go whole (a NUL,
// a character with no Unicode equivalent).
bool ShellCommandText(const uint8_t* command, uint32_t length, std::string& utf8, std::string* why);

// Runs `command` (internal characters; a leading ↓ or ↑ is skipped) as
// "$SHELL -c command" ("bash" when SHELL is unset), its text in UTF-8
// (kNotWhole, nothing run, when it cannot go whole).
// Nothing reaches its standard input, which is at its end.  The output, in
// internal characters with each line feed made a line end, goes into
// `buffer` when `room` is not 0 (the answer is its length, one final line
// end dropped, or kNoRoom once the output reaches `room`), else to the
// task's session (the answer is 0).  The whole process group is killed when
// no output has come for `timeLimitSeconds`, or when the task reports an
// attention while its polls clear attentions.  The command's exit status is
// not looked at.  `task` may be null: nothing is then shown or polled.
int64_t HostRunShellCommand(TaskConsole* task, const uint8_t* command, uint32_t length,
                            uint8_t* buffer, uint32_t room, uint32_t timeLimitSeconds);

}  // namespace zelk
