// The watch window: its expression field, the output it collects while its
// expression runs, and what it shows when the interpreter waits.
#include "environment/windows/watch_window.h"

#include <algorithm>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "components/base/message_box_hook.h"
#include "components/base/string_colour_helpers.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/text/apl_rich_edit.h"
#include "environment/editor/text_pane_files.h"
#include "environment/inspection/watch_expression.h"
#include "environment/inspection/workspace_inspector.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

constexpr uint16_t kBusyState = 0x6004;
constexpr int32_t kArrowCursor = 1;

// Whether the window may hand its expression to the task now: only at an
// ordinary input wait with no line given and not yet taken.  A line
// handed behind another would be read later as a typed line, its result
// shown in the session; one handed at a quad read would be its answer.
// A line waiting starts a watch cycle after it, which evaluates the
// window's expression anyway.
bool MayEvaluateNow(APLTask& task) { return !task.IsBusy() && task.WaitingLines() == 0; }

template <typename Pane>
Pane* FindPane(TForm& form, PaneIDT id) {
  auto* pane = dynamic_cast<Pane*>(form.FindPaneByID(id));
  if (pane == nullptr) throw LException(OSType("nilP"));
  return pane;
}

}  // namespace

TAPLWatchWindow::TAPLWatchWindow(TComponent* owner) : TAPLShellText(owner, kView, window_kind::kWatch) {
  OnDeactivate.Set(this, &TAPLWatchWindow::FormDeactivate);
  OnResize.Set(this, &TAPLWatchWindow::FormResize);
  SetTitle("Watch Window");
  label_ = FindPane<TLabel>(*this, 5011);
  field_ = FindPane<TEdit>(*this, 5014);
  marker_ = FindPane<TLabel>(*this, 5012);
  pane_ = TextPane();
  field_->OnExit.Set(this, &TAPLWatchWindow::ExpressionExit);
  field_->OnKeyPress.Set(this, &TAPLWatchWindow::ExpressionKeyPress);
  pane_->SetBackColor(ColorToRGBColor(kOutputColour));
  pane_->SetReadOnly(true);
  marker_->Visible.Set(false);

  PlaceAtWatchWindowDefault(*this);
  field_->SetFocus();
  pane_->ClearAll();
  pane_->SetSelection(0, 0);
  pane_->Cursor.Set(kArrowCursor);
}

int TAPLWatchWindow::SetExpression(const std::optional<std::string>& hostText) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (closing_ || IsShuttingDown() || (frontEnd && frontEnd->runtimeMode)) return 12;
  if (!hostText) {
    Show();
    shown_ = true;
  }
  if (shell) shell->AddWindow(this);
  if (hostText) {
    field_->SetText(AnsiString(hostText->c_str()));
    TakeExpression();
  }
  return 0;
}

void TAPLWatchWindow::TakeExpression() {
  if (closing_ || IsShuttingDown() || shell == nullptr || shell->task == nullptr) return;
  expression_.reset();
  const std::string field = field_->GetText().ToStdString();
  if (field.empty()) {
    pane_->ClearAll();
    output_.ForgetShown();
    output_.Reset();
    return;
  }
  const std::string trimmed = TrimWatchExpression(field);
  if (const std::optional<std::string> refusal = WatchExpressionRefusal(trimmed)) {
    // Run at every input wait, a command or a definition would never let
    // the session be.
    if (FrontEnd* frontEnd = FrontEnd::Current()) frontEnd->MessageBox(*refusal, kErrorCaption, msgbox::kError);
    SetTitle(WatchWindowTitle(std::nullopt));
    return;
  }
  SetTitle(WatchWindowTitle(trimmed));
  expression_ = ScreenToInternalString(trimmed);
  APLTask& task = *shell->task;
  if (MayEvaluateNow(task)) {
    // The output shown stays: the first result of a changed expression is
    // compared with the last of the old one.
    output_.Reset();
    shell->SetOutputWindow(this);
    task.SubmitLine(*expression_);
  }
  shell->firstWatchWindow = shell->FirstWindow(window_kind::kWatch);
}

void TAPLWatchWindow::Reevaluate() {
  if (closing_ || IsShuttingDown() || !expression_ || shell == nullptr || shell->task == nullptr) return;
  if (!MayEvaluateNow(*shell->task)) return;
  output_.ForgetShown();
  output_.Reset();
  shell->SetOutputWindow(this);
  shell->task->SubmitLine(*expression_);
}

void TAPLWatchWindow::AppendOutput(std::string_view text) {
  try {
    output_.Append(text);
  } catch (const std::bad_alloc&) {
    if (FrontEnd* frontEnd = FrontEnd::Current()) ReportOutOfMemory(*frontEnd, "Cannot update watch window", 2);
    if (shell && shell->OutputWindow() == this) shell->DropOutput();
  }
}

int32_t TAPLWatchWindow::TextWidthInCharacters() const {
  const int32_t character = pane_->MonospaceWidth("M");
  return character > 0 ? pane_->GetWidth() / character : 80;
}

void TAPLWatchWindow::EnableInput(bool on) {
  pane_->Enabled.Set(on);
  field_->Enabled.Set(on);
}

void TAPLWatchWindow::ShowOutput(const std::string& text) {
  const bool readOnly = pane_->GetReadOnly();
  pane_->SetReadOnly(false);
  pane_->SetText(AnsiString(text.c_str(), int32_t(text.size())));
  pane_->SetSelection(0, 0);
  pane_->SetReadOnly(readOnly);
  pane_->Refresh();
}

void TAPLWatchWindow::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  if (closing_ || IsShuttingDown()) return;
  switch (message) {
    case session_message::kExecutionStarted: EnableInput(false); return;
    case session_message::kAwaitingInput: break;
    default: TAPLShellText::HandleSessionMessage(message, argument1, argument2); return;
  }
  if (shell == nullptr || shell->task == nullptr) return;
  if (shell->task->GetState() & kBusyState) {
    // The program waits for ⎕ or ⍞ input: no evaluation cycle, but a name
    // is shown as it is now.
    EnableInput(false);
    FollowWhileRunning();
    return;
  }
  // The window itself is enabled again.
  TAPLShellText::HandleSessionMessage(message, argument1, argument2);
  if (!output_.HasCollected()) {
    pane_->ClearAll();
    EnableInput(true);
    return;
  }
  const WatchOutput::Result result = output_.Finish();
  marker_->Visible.Set(result == WatchOutput::Result::kChanged);
  if (result == WatchOutput::Result::kNew || result == WatchOutput::Result::kChanged)
    ShowOutput(*output_.Shown());
  if (!shown_) {
    shown_ = true;
    FrontEnd* frontEnd = FrontEnd::Current();
    if (frontEnd && frontEnd->settings.block.watch_win_default_shrink) FitWindowToText();
    RestoreWindowPosition("Watch:" + field_->GetText().ToStdString());
    // Evaluated again at the width the window shows at.
    Reevaluate();
    Show();
  }
  EnableInput(true);
}

void TAPLWatchWindow::ExpressionKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  TakeExpression();
}

void TAPLWatchWindow::ExpressionExit(TObject*) { TakeExpression(); }

void TAPLWatchWindow::FormDeactivate(TObject*) {
  if (!field_->Modified) return;
  TakeExpression();
  field_->Modified = false;
}

void TAPLWatchWindow::FormResize(TObject*) {
  if (shown_) Reevaluate();
}

void TAPLWatchWindow::FormClose(TObject* sender, int32_t& action) {
  closing_ = true;
  if (!IsShuttingDown() && shell != nullptr) {
    const std::string field = field_->GetText().ToStdString();
    if (!field.empty()) SaveWindowPosition("Watch:" + field);
    expression_.reset();
    output_.Reset();
    output_.ForgetShown();
    // The rest of an evaluation under way is thrown away.
    if (shell->OutputWindow() == this) shell->DropOutput();
    if (shell->firstWatchWindow == this) {
      TAPLShellWindow* next = nullptr;
      for (TAPLShellWindow* window : shell->Windows())
        if (window != this && window->WindowKind() == window_kind::kWatch) {
          next = window;
          break;
        }
      shell->firstWatchWindow = next;
    }
    if (shell->watchCursor == this) shell->watchCursor = nullptr;
  }
  TAPLShellText::FormClose(sender, action);
}

void TAPLWatchWindow::Shutdown() {
  TAPLShellText::Shutdown();
  field_->OnExit.Clear();
  OnDeactivate.Clear();
}

void TAPLWatchWindow::FollowWhileRunning() {
  if (closing_ || IsShuttingDown() || !expression_ || shell == nullptr || shell->task == nullptr) return;
  // Only a name can be read while its program runs; an expression waits for
  // the next evaluation cycle.
  const std::optional<std::string> name = WatchedName(InternalToScreenString(*expression_));
  if (!name) return;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(shell->task);
  if (!inspector) return;
  const intptr_t symbol = inspector->LookupSymbol(HostToInternalString(*name));
  const int nameClass = symbol == 0 ? 0 : inspector->NameClass(symbol) & 0x7F;
  if (nameClass != 3 && nameClass != 5) return;
  DisplayMatrix matrix;
  if (inspector->FetchVariableWhileRunning(symbol, matrix) != 0) return;
  if (uint64_t(matrix.rows) * matrix.columns > matrix.cells.size()) return;
  try {
    output_.Reset();
    output_.Append(WatchedValueText(matrix.cells.data(), matrix.rows, matrix.columns));
  } catch (const std::bad_alloc&) {
    output_.Reset();
    return;
  }
  const WatchOutput::Result result = output_.Finish();
  marker_->Visible.Set(result == WatchOutput::Result::kChanged);
  if (result == WatchOutput::Result::kNew || result == WatchOutput::Result::kChanged) ShowOutput(*output_.Shown());
}

bool TAPLWatchWindow::ChangedMarkerShown() const { return marker_->Visible.Get(); }

std::string TAPLWatchWindow::ShownOutput() const { return pane_->CopyText(); }

void PlaceAtWatchWindowDefault(TForm& window) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return;
  const SettingsBlock& settings = frontEnd->settings.block;
  if (settings.watch_win_default_w <= 0) return;
  window.SetLeft(settings.watch_win_default_x);
  window.SetTop(settings.watch_win_default_y);
  window.SetWidth(settings.watch_win_default_w);
  window.SetHeight(settings.watch_win_default_h);
}

bool ObeyInspectionFileCommand(TForm& form, MRichEdit& pane, CommandT command) {
  switch (command) {
    case inspection_command::kCloseWindow: form.Close(); return true;
    case inspection_command::kSaveAsText: SaveTextPaneAsTextFile(pane); return true;
    default: return false;
  }
}

bool InspectionFileCommandStatus(CommandT command, CommandStatus& status) {
  if (command != inspection_command::kCloseWindow && command != inspection_command::kSaveAsText) return false;
  status.enabled = true;
  return true;
}

bool TAPLWatchWindow::ObeyCommand(CommandT command, void* parameter) {
  return ObeyInspectionFileCommand(*this, *pane_, command) || TAPLShellText::ObeyCommand(command, parameter);
}

void TAPLWatchWindow::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (closing_ || IsShuttingDown()) {
    status.enabled = false;
    return;
  }
  if (!InspectionFileCommandStatus(command, status)) TAPLShellText::FindCommandStatus(command, status);
}

}  // namespace zelk
