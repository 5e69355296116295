// The task's chain of armed ErrorUndo scopes, innermost first.
#include "interpreter/engine/error_undo.h"

#include <exception>
#include <utility>

#include "interpreter/engine/image.h"

namespace zelk {

ErrorUndo::ErrorUndo(Workspace& ws, std::function<void()> undo)
    : ws_(ws),
      undo_(std::move(undo)),
      outer_(ws.errorUndo),
      exceptionsInFlight_(std::uncaught_exceptions()) {
  ws.errorUndo = this;
}

ErrorUndo::~ErrorUndo() {
  // Scopes end innermost first; one whose undo ran is out of the chain
  // already, and so are the ones inside it.
  if (ws_.errorUndo == this) ws_.errorUndo = outer_;
  // Left armed by an exception: no error processor ran the undo (it
  // disarms every scope it undoes), so it runs now, while C++ unwinds.
  if (!armed_ || std::uncaught_exceptions() <= exceptionsInFlight_) return;
  armed_ = false;
  try {
    undo_();
  } catch (...) {
    // What could not be put back leaves the workspace as no statement
    // left it: the boundary that meets the exception on its way must not
    // answer as for a statement that failed cleanly.
    ws_.putBackFailed = true;
  }
}

void ErrorUndo::Dismiss() { armed_ = false; }

void UndoForError(Workspace& ws) {
  while (ErrorUndo* innermost = ws.errorUndo) {
    ws.errorUndo = innermost->outer_;
    if (!innermost->armed_) continue;
    innermost->armed_ = false;
    innermost->undo_();
  }
}

void DisarmErrorUndos(Workspace& ws) {
  while (ErrorUndo* innermost = ws.errorUndo) {
    ws.errorUndo = innermost->outer_;
    innermost->armed_ = false;
  }
}

}  // namespace zelk
