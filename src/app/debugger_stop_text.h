// The texts a debugger stop shows: its header line ("Stopped at NAME line
// number N", or "Stopped in Execute") and the stop message an error stop
// carries, in host characters with each CR written CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/engine/stack.h"

namespace zelk {

// The longest stop text a task keeps.
inline constexpr size_t kLongestStopText = 299;

// The header of a stop in the named function (host characters) at the
// line; an empty name is a stop in execute.
std::string DebuggerStopHeader(std::string_view functionName, int line);

// The stop message from the stop argument's characters (internal codes):
// translated to host characters through the translation pair (the one the
// settings choose), each CR followed by LF, at most kLongestStopText
// characters after that expansion.  A CR whose LF would not fit is left out
// with it, so the text never ends inside a line end.
std::string DebuggerStopMessage(std::string_view internalText, int translationPair);

// What a debugger stop answers the interpreter: 0 suspend (an error stop,
// or a stop the user ended), 1 stop in the debugger, 2 go on.
namespace stop_answer {
inline constexpr int kSuspend = 0, kDebugger = 1, kGoOn = 2;
}
// In runtime mode the sessions end in any case: the stop answers suspend,
// so the interpreter does not run on meanwhile.
inline constexpr int kRuntimeDebuggerStopAnswer = stop_answer::kSuspend;

// What the stopped dialog's answer makes of a stop: its Cancel (2)
// suspends; its third button (3) goes on at a breakpoint (no stop
// message); anything else opens the debugger, at an error suspended.
int AnswerOfStoppedDialog(int dialogResult, bool hasStopMessage);

}  // namespace zelk
