// Undoing, where an APL error is raised, what a routine changed for the
// time it runs.  The error processor runs at the raise site: it reports the
// error, pops the running line's stack entries (releasing what they own),
// leaves levels and may already read the next line of evaluated input
// before C++ unwinds the routine that met the error.  A routine that set
// something aside while it runs (a value taken off its name and held by a
// stack entry, a definition left open, flags it changed) therefore puts it
// back through an ErrorUndo, which the error processor runs first, while the
// workspace still stands as the routine left it.  A catch block or a
// destructor would come too late: the entries it reads are gone by then and
// the objects they held released.
//
// Any other exception that leaves a scope still armed (memory the system
// refuses, a host vector, a string, a library's buffer, which is made WS
// FULL only at the boundary of the call: host_memory.h; a lexical error's
// jump to the reading point) puts back as C++ unwinds the scope: the error
// processor, if one runs for it, runs only after, and the workspace is
// still as the routine left it.  A workspace cleared or replaced, or found
// inconsistent, disarms every scope first.
#pragma once

#include <functional>

namespace zelk {

class Workspace;

class ErrorUndo {
 public:
  // Armed from here until Dismiss or the end of the scope.
  ErrorUndo(Workspace& ws, std::function<void()> undo);
  ~ErrorUndo();
  ErrorUndo(const ErrorUndo&) = delete;
  ErrorUndo& operator=(const ErrorUndo&) = delete;

  // The routine goes on past what needed undoing: nothing is undone.
  void Dismiss();

 private:
  friend void UndoForError(Workspace& ws);
  friend void DisarmErrorUndos(Workspace& ws);
  Workspace& ws_;
  std::function<void()> undo_;
  ErrorUndo* outer_;
  int exceptionsInFlight_;  // when armed: a scope left by one more is unwound
  bool armed_ = true;
};

// Runs the undo of every armed ErrorUndo of the task, innermost first, each
// disarmed before it runs.  The first step of the error processor.
void UndoForError(Workspace& ws);

// Disarms every ErrorUndo of the task without running it: the workspace
// they would put back into is cleared or replaced, or found inconsistent.
void DisarmErrorUndos(Workspace& ws);

}  // namespace zelk
