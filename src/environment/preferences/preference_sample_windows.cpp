// The sample windows the preferences dialog opens to set the default
// position and size of each kind of window.
#include "components/controls/label.h"
#include "environment/debugger/debug_window.h"
#include "environment/preferences/preferences_dialog.h"
#include "environment/session/session_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/shell_text.h"
#include "environment/windows/watch_window.h"

namespace zelk {

TForm* MakePreferenceSampleWindow(FrontEnd* frontEnd, int row) {
  switch (row) {
    case 0:
      return frontEnd ? new TAPLSessionWin(*frontEnd, nullptr) : nullptr;
    case 1:
      return new TAPLEditWin(nullptr);
    case 2: {
      // A debugger with no stop to tell of.
      auto* debugger = new TAPLDebugWin(nullptr);
      debugger->Note().Caption.Set("");
      return debugger;
    }
    case 3:
      return new TAPLWatchWindow(nullptr);
    default:
      return nullptr;
  }
}

void PrepareSampleWindow(TForm& sample, const std::string& title, const std::string& text) {
  auto* shell = dynamic_cast<TAPLShellWindow*>(&sample);
  if (!shell) {
    sample.SetDescriptor(title);
    return;
  }
  shell->Shutdown();
  shell->SetTitle(title);
  if (auto* text_window = dynamic_cast<TAPLShellText*>(shell); text_window && text_window->TextPane()) {
    text_window->TextPane()->SetWordWrap(true);
    text_window->TextPane()->SetWrapIndent(0);
  }
  shell->AppendText(text);
  // The sample's text is no work of the user's: no unsaved-changes mark.
  shell->SetModified(false);
}

}  // namespace zelk
