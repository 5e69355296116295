// Memory the system refuses outside the workspace: a host vector, a string,
// a table, a library's buffer that a routine asks for while a statement
// runs.  C++ answers it with std::bad_alloc (or std::length_error, for a
// size no container can hold), which leaves the routine's frames before any
// APL error is raised.  Each boundary where the interpreter hands work to a
// routine (the executor's run of a line, the tokenizer, a system command)
// meets it there and answers it as WS FULL of the statement, as for an
// array the workspace cannot hold: the routine's put-backs have run on the
// way (error_undo.h), what it pushed is popped by the error processor and
// what it made in the workspace is released with its owner.
//
// Only where that cannot be done (the error processor itself was refused,
// or what a routine set aside could not be put back) does the session end:
// RefusedMemoryUnanswered leaves every boundary, and the task's driver
// saves the workspace as CONTINUE before it ends the session
// (interpreter_loop.h).
#pragma once

#include <new>
#include <stdexcept>

namespace zelk {

class Workspace;

// Memory refused where the statement could not be answered with WS FULL.
struct RefusedMemoryUnanswered {};

// WS FULL of the running statement for memory the system refused, or
// RefusedMemoryUnanswered when a put-back failed on the way.  Where the
// statement cleared or replaced the workspace (a clear, a load), the
// statement is gone with it: the read-execute loop starts again on the
// workspace as it stands.
[[noreturn]] void RaiseRefusedMemory(Workspace& ws);

// Runs `work` and answers memory the system refuses it as
// RaiseRefusedMemory does, once C++ has left work's frames.
template <typename Work>
decltype(auto) AnswerRefusedMemory(Workspace& ws, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  RaiseRefusedMemory(ws);
}

// Runs `work`; memory the system refuses it is answered by `otherwise`
// (a report written more plainly, a step left out), once C++ has left
// work's frames.
template <typename Work, typename Otherwise>
void UnlessMemoryRefused(Work&& work, Otherwise&& otherwise) {
  try {
    work();
    return;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  otherwise();
}

}  // namespace zelk
