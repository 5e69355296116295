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
  Workspace& ws_;
  std::function<void()> undo_;
  ErrorUndo* outer_;
  bool armed_ = true;
};

// Runs the undo of every armed ErrorUndo of the task, innermost first, each
// disarmed before it runs.  The first step of the error processor.  Exits
// other than an APL error (a lexical error's jump to the reading point, a
// cleared workspace) are the routine's own to handle.
void UndoForError(Workspace& ws);

}  // namespace zelk
