// The display window: a variable's display form, row by row.
#include "environment/display_window.h"

#include <algorithm>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "components/apl_rich_edit.h"
#include "components/string_colour_helpers.h"
#include "environment/display_text.h"
#include "environment/watch_window.h"
#include "environment/workspace_inspector.h"
#include "host/char_translation.h"
#include "platform/framework/exception.h"

namespace zelk {

namespace {

constexpr size_t kLongestTitle = 50;
constexpr size_t kLongestLookupName = 1000;
constexpr int32_t kArrowCursor = 1;
constexpr int kFreeAction = 2;
constexpr int32_t kFitMargin = 24;
constexpr int32_t kWidestFit = 1000, kTallestFit = 700;

namespace code {
constexpr int kDone = 0, kDomain = 12, kNonce = 24, kValue = 28, kNoMemory = 68;
}

}  // namespace

TAPLDisplay::TAPLDisplay(TComponent* owner) : TAPLShellWindow(owner, kView, window_kind::kDisplay) {
  pane_ = dynamic_cast<MRichEdit*>(FindPaneByID(5002));
  if (pane_ == nullptr) throw LException(OSType("nilP"));
  OnClose.Set(this, &TAPLDisplay::FormClose);
  pane_->SetBackColor(ColorToRGBColor(kBackgroundColour));
  if (FrontEnd* frontEnd = FrontEnd::Current()) {
    const SettingsBlock& settings = frontEnd->settings.block;
    if (settings.watch_win_default_w > 0) {
      SetLeft(settings.watch_win_default_x);
      SetTop(settings.watch_win_default_y);
      SetWidth(settings.watch_win_default_w);
      SetHeight(settings.watch_win_default_h);
    }
  }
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
  FitToText();
  Show();
  return code::kDone;
}

void TAPLDisplay::FitToText() {
  const int32_t character = std::max(1, pane_->MonospaceWidth("M"));
  const std::string text = pane_->CopyText();
  size_t widest = 0, lines = 1, run = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') {
      widest = std::max(widest, run);
      run = 0;
      ++lines;
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
    } else {
      ++run;
    }
  }
  widest = std::max(widest, run);
  const int32_t lineHeight = std::max(1, pane_->GetLineHeight(0));
  const int32_t width = std::clamp(int32_t(widest) * character + kFitMargin, 120, kWidestFit);
  const int32_t height = std::clamp(int32_t(lines) * lineHeight + kFitMargin, 60, kTallestFit);
  SetWidth(width);
  SetHeight(height);
}

void TAPLDisplay::HandleSessionMessage(int message, intptr_t, intptr_t) {
  if (message != session_message::kWorkspaceRenamed) return;
  const std::string workspace = task ? task->GetWorkspaceName() : std::string();
  const std::string title = "Display " + workspace + ":" + name_;
  Caption.Set(AnsiString(title.substr(0, kLongestTitle).c_str()));
}

void TAPLDisplay::FormClose(TObject*, int32_t& action) {
  if (shell) shell->RemoveWindow(this);
  action = kFreeAction;
}

bool TAPLDisplay::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case inspection_command::kCloseWindow: Close(); return true;
    case inspection_command::kSaveAsText: SaveTextPaneAsTextFile(*pane_); return true;
    default: return TAPLShellWindow::ObeyCommand(command, parameter);
  }
}

void TAPLDisplay::FindCommandStatus(CommandT command, CommandStatus& status) {
  switch (command) {
    case inspection_command::kCloseWindow:
    case inspection_command::kSaveAsText: status.enabled = true; return;
    default: TAPLShellWindow::FindCommandStatus(command, status);
  }
}

}  // namespace zelk
