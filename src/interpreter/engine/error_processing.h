// The error processor: applies error trapping, unwinds, builds and prints the
// three-line report, and leaves for the execution recovery point.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class Workspace;

// displayCode is shown; raisedCode is what trapping tests.  text and
// textLength carry a message of the caller's own (⎕ES), else null and 0.
[[noreturn]] void ProcessError(Workspace& ws, uint16_t displayCode, uint16_t raisedCode,
                               const uint8_t* text, uint32_t textLength);

// The common exit of error processing: immediate execution at this level,
// then the end of the line (executor state 18).
[[noreturn]] void FinishError(Workspace& ws);

// The function header of an error report's second line: a line end when the
// column is not 0, the running function's name, [line number] and a blank.
void PrintErrorHeader(Workspace& ws);

// The message of an error message object as a character matrix of three
// rows (⎕EM, and the message item of an execute-controlled error): its lines
// (separated by line ends) as rows, as wide as the longest, blank padded.  A
// message of one or two lines starts with a blank row; lines past the third
// are not shown; no message (the holder holds 0), or an empty one, gives a
// 3 by 0 matrix.  `holder` is the word that holds the object's offset (the
// object may move while the result is allocated).  The matrix is a new array
// owned by a new top stack entry.
void QuadEm(Workspace& ws, int64_t holder);
// The same matrix of a message text held outside the workspace.
void PushMessageMatrix(Workspace& ws, const std::vector<uint8_t>& message);

// The characters (internal codes, lines separated by line ends) of the
// error message object at `object`: none when the offset holds no character
// vector that lies wholly in the workspace.
std::optional<std::string> ErrorMessageObjectText(const Workspace& ws, uint32_t object);

// A trapped error's name (the report's first line) as its message object,
// when it has none: a heap too full for its message while the failing line
// still held its room keeps the name once that room is given back, where
// the room an allocation keeps free is still left after it.
void KeepErrorName(Workspace& ws, std::string_view name);

// An error's name (the report's first line) held in a room of its own, so
// that keeping it asks the system for no memory: cut at the room's end.
struct HeldErrorName {
  std::array<char, 256> bytes{};
  size_t length = 0;
  void Assign(std::string_view text) {
    length = std::min(text.size(), bytes.size());
    std::copy_n(text.data(), length, bytes.data());
  }
  std::string_view view() const { return {bytes.data(), length}; }
};

// Ends the current line without an error (execute, evaluated input).
[[noreturn]] void AbandonLine(Workspace& ws);

// The steps of error processing that leave levels: a function whose errors
// surface in its caller (flag 0x0008) is left, with the execute levels above
// it; execute levels are popped down to a ⎕ERX trap's function.  Finishing an
// execute-alternate or execute-controlled trap belongs to execute.
void LeaveFunctionForCaller(Workspace& ws);
void LeaveExecuteLevels(Workspace& ws);

// Drops what the running line left on the stack, down to its statement mark
// and never past the level's own base.  The mark may be missing: an
// attention is taken at a line boundary too (before a function line is
// fetched, or when a branch restarts its own line), where the line's mark is
// already gone, and a line whose mark met a full workspace has none yet;
// nothing of the level's own frame (its local names, an execute level's
// mark) or of the frames beneath may be popped as if it were the line's.
void PopRunningLine(Workspace& ws);

// The running line of the level ends where it stands, as an error not
// trapped ends it: what it left on the stack and its line object are given
// back and, in a function, its point of execution is kept as an error's is.
void SuspendRunningLine(Workspace& ws);
// The level is in immediate execution: a function there stays suspended.
void EnterImmediateExecution(Workspace& ws);

// Brings a workspace whose line runs a system command given to execute
// (⍎, ⎕EA, ⎕EC) to rest, as an error not trapped in that execute would
// leave it: the execute levels closed, the level that ran them stopped at
// its line (a function suspended there, the session level at its prompt);
// a locked function, or one called under a trap, is left for its caller.
// For a copy that a save writes: the task's own workspace goes on running.
// False when the level reached reads evaluated input, which is never at rest.
bool StopAtRunningExecute(Workspace& ws);

}  // namespace zelk
