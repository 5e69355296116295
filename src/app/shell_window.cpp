#include "app/shell_window.h"

#include "app/apl_shell.h"

namespace zelk {

TAPLShellWindow::~TAPLShellWindow() {
  if (!shell) return;
  if (shell->sessionWindow == this) shell->sessionWindow = nullptr;
  shell->RemoveWindow(this);
}

}  // namespace zelk
