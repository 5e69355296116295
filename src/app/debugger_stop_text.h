// The texts a debugger stop shows: its header line ("Stopped at NAME line
// number N", or "Stopped in Execute") and the stop message an error stop
// carries, in host characters with each CR written CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The longest stop text a task keeps.
inline constexpr size_t kLongestStopText = 299;

// The header of a stop in the named function (host characters) at the
// line; an empty name is a stop in execute.
std::string DebuggerStopHeader(std::string_view functionName, int line);

// The stop message from the stop argument's characters (internal codes):
// translated to host characters, each CR followed by LF, at most
// kLongestStopText characters after that expansion.  A CR whose LF would
// not fit is left out with it, so the text never ends inside a line end.
std::string DebuggerStopMessage(std::string_view internalText);

// What a debugger stop answers in runtime mode: the sessions end in any
// case, and 0 (suspend) keeps the interpreter from running on meanwhile.
inline constexpr int kRuntimeDebuggerStopAnswer = 0;

}  // namespace zelk
