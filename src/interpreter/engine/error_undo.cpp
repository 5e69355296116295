// The task's chain of armed ErrorUndo scopes, innermost first.
#include "interpreter/engine/error_undo.h"

#include <utility>

#include "interpreter/engine/image.h"

namespace zelk {

ErrorUndo::ErrorUndo(Workspace& ws, std::function<void()> undo)
    : ws_(ws), undo_(std::move(undo)), outer_(ws.errorUndo) {
  ws.errorUndo = this;
}

ErrorUndo::~ErrorUndo() {
  // Scopes end innermost first; one whose undo ran is out of the chain
  // already, and so are the ones inside it.
  if (ws_.errorUndo == this) ws_.errorUndo = outer_;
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

}  // namespace zelk
