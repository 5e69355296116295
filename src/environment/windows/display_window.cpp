// The display window: a variable's display form, row by row.
#include "environment/windows/display_window.h"

#include <algorithm>
#include <memory>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "components/base/string_colour_helpers.h"
#include "components/text/apl_rich_edit.h"
#include "environment/dialogs/reported_making.h"
#include "environment/inspection/display_text.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/windows/watch_window.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

constexpr size_t kLongestLookupName = 1000;
constexpr int32_t kArrowCursor = 1;

namespace code {
constexpr int kDone = 0, kDomain = 12, kNonce = 24, kValue = 28, kNoMemory = 68;
}

}  // namespace

TAPLDisplay::TAPLDisplay(TComponent* owner) : TAPLShellText(owner, kView, window_kind::kDisplay) {
  pane_ = TextPane();
  pane_->SetBackColor(ColorToRGBColor(kBackgroundColour));
  // Rows are never wrapped: a value wider than the window scrolls sideways,
  // by a bar that is always there.
  TextPane()->SetHorizontalBarOnDemand(false);
  pane_->SetScrollBars(3);
  PlaceAtWatchWindowDefault(*this);
  pane_->ClearAll();
  pane_->SetSelection(0, 0);
  pane_->Cursor.Set(kArrowCursor);
}

int TAPLDisplay::ShowVariable(const std::string& name, intptr_t symbol) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return code::kNonce;
  if (name.empty() || name[0] == '\0') return code::kDomain;
  if (inspector == nullptr) return code::kNoMemory;
  try {
    if (symbol == 0) {
      // Only the characters before a blank name the variable.
      const std::string lookup = name.substr(0, std::min(name.find(' '), kLongestLookupName));
      symbol = inspector->LookupSymbol(HostToInternalString(lookup));
      if (symbol == 0) return code::kValue;
    }
    const int nameClass = inspector->NameClass(symbol) & 0x7F;
    if (nameClass != 3 && nameClass != 5) return code::kDomain;
    DisplayMatrix matrix;
    const int fetched = inspector->FetchVariable(symbol, matrix);
    if (fetched != code::kDone) return fetched;
    if (uint64_t(matrix.rows) * matrix.columns > matrix.cells.size()) return code::kDomain;
    const std::string text = DisplayMatrixText(matrix.cells.data(), matrix.rows, matrix.columns);
    pane_->SetText(AnsiString(text.c_str(), int32_t(text.size())));
    pane_->SetSelection(0, 0);
  } catch (const std::bad_alloc&) {
    return code::kNoMemory;
  } catch (const LException&) {
    return code::kNoMemory;
  }
  if (shell) shell->AddWindow(this);
  // The title shows at most 50 characters; the name is kept to what a
  // title can show of it.
  name_ = name.substr(0, kDisplayNameChars);
  HandleSessionMessage(session_message::kWorkspaceRenamed, 0, 0);
  FitWindowToText();
  Show();
  return code::kDone;
}

void TAPLDisplay::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  if (IsShuttingDown()) return;
  if (message != session_message::kWorkspaceRenamed) {
    TAPLShellText::HandleSessionMessage(message, argument1, argument2);
    return;
  }
  const std::string workspace = task ? task->GetWorkspaceName() : std::string();
  SetTitle("Display " + workspace + ":" + name_);
}

bool TAPLDisplay::ObeyCommand(CommandT command, void* parameter) {
  return ObeyInspectionFileCommand(*this, *pane_, command) || TAPLShellText::ObeyCommand(command, parameter);
}

void TAPLDisplay::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (!InspectionFileCommandStatus(command, status)) TAPLShellText::FindCommandStatus(command, status);
}

DisplayLaunch OpenDisplayWindow(APLShell& shell, const std::string& name, const char* creationFailure) {
  FrontEnd* frontEnd = shell.task ? &shell.task->GetFrontEnd() : FrontEnd::Current();
  TAPLDisplay* display = MakeOrReport<TAPLDisplay>(frontEnd, creationFailure,
                                                   [&] { return new TAPLDisplay(shell.sessionWindow); });
  if (display == nullptr) return DisplayLaunch::kNotMade;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(shell.task);
  display->shell = &shell;
  display->inspector = inspector.get();
  // Symbol 0: the window looks the name up itself, in the workspace as it
  // is now.
  const int result = display->ShowVariable(name, 0);
  display->inspector = nullptr;
  if (result == 0) return DisplayLaunch::kShown;
  delete display;
  return DisplayLaunch::kRefused;
}

}  // namespace zelk
