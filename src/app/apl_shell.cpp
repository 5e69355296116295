// The shell's window list, its broadcasting, the output window, and the
// selection of windows across all shells.
#include "app/apl_shell.h"

#include <algorithm>

#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {
namespace {

bool OfKind(const TAPLShellWindow* window, int kind) {
  return kind == window_kind::kAny || window->WindowKind() == kind;
}

}  // namespace

APLShell::APLShell(FrontEnd& frontEnd, APLTask& owner)
    : task(&owner), number(frontEnd.NextShellNumber()), frontEnd_(frontEnd) {
  owner.shell = this;
}

APLShell::~APLShell() {
  while (!windows_.empty()) {
    TAPLShellWindow* window = windows_.back();
    RemoveWindow(window);
    delete window;
  }
  if (task && task->shell == this) task->shell = nullptr;
}

void APLShell::AddWindow(TAPLShellWindow* window) {
  if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  windows_.push_back(window);
  window->shell = this;
  window->task = task;
  // A server session's windows are its own, whoever opened them.
  if (task != nullptr)
    if (ClientGate* gate = task->Gate()) window->SetParty(gate->Party());
}

void APLShell::RemoveWindow(TAPLShellWindow* window) {
  window->shell = nullptr;
  const auto at = std::find(windows_.begin(), windows_.end(), window);
  if (at == windows_.end()) return;
  const size_t index = size_t(at - windows_.begin());
  windows_.erase(at);
  if (windowCursor_ > index) --windowCursor_;
  if (watchCursor == window) watchCursor = nullptr;
  if (firstWatchWindow == window) firstWatchWindow = nullptr;
  if (debuggerWindow == window) debuggerWindow = nullptr;
  // A window leaves before it is freed (its close handler frees it), and the
  // shell must not show the freed one when the layout is asked for again.
  if (keyboardLayoutWindow == window) keyboardLayoutWindow = nullptr;
  if (outputWindow_ == window) DropOutput();
}

TAPLShellWindow* APLShell::FirstWindow(int kind) {
  windowCursor_ = 0;
  return NextWindow(kind);
}

TAPLShellWindow* APLShell::NextWindow(int kind) {
  while (windowCursor_ < windows_.size()) {
    TAPLShellWindow* window = windows_[windowCursor_++];
    if (OfKind(window, kind)) return window;
  }
  return nullptr;
}

TAPLShellWindow* APLShell::FindWindowByName(const std::string& name) const {
  for (TAPLShellWindow* window : windows_) {
    const int kind = window->WindowKind();
    if ((kind == window_kind::kFunctionEditor || kind == window_kind::kVariableEditor) &&
        window->ShownName() == name)
      return window;
  }
  return nullptr;
}

void APLShell::ShowKeyboardLayoutWindow() {
  if (!keyboardLayoutWindow) {
    if (!frontEnd_.makers.keyboardLayoutWindow) return;
    TAPLShellWindow* window = nullptr;
    try {
      window = frontEnd_.makers.keyboardLayoutWindow(*this);
    } catch (...) {
      window = nullptr;
    }
    if (!window) {
      ReportOutOfMemory(frontEnd_, "Can't create keyboard layout window", 2);
      return;
    }
    keyboardLayoutWindow = window;
    AddWindow(window);
  }
  SelectShellWindow(keyboardLayoutWindow);
}

bool APLShell::WindowsMayEndSession() {
  // A copy: a question may bring windows forward or let one go.
  const std::vector<TAPLShellWindow*> windows = windows_;
  for (TAPLShellWindow* window : windows) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
    if (!window->MaySessionEnd()) return false;
  }
  return true;
}

void APLShell::BroadcastToWindows(int kind, int message, intptr_t argument1, intptr_t argument2) {
  // A handler may close its own window (or others): every window is
  // looked for in the list before its handler runs.
  const std::vector<TAPLShellWindow*> windows = windows_;
  for (TAPLShellWindow* window : windows) {
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) continue;
    if (OfKind(window, kind)) window->HandleSessionMessage(message, argument1, argument2);
  }
}

std::optional<std::string> APLShell::NextWatchExpression() {
  if (watchCursor == firstWatchWindow) {
    watchCursor = nullptr;
    return std::nullopt;
  }
  TAPLShellWindow* watch = watchCursor ? watchCursor : firstWatchWindow;
  watch->ResetOutput();
  SetOutputWindow(watch);
  std::string expression = watch->HasPendingExpression() ? watch->PendingExpression() : std::string();
  TAPLShellWindow* next = nullptr;
  const auto at = std::find(windows_.begin(), windows_.end(), watch);
  for (auto it = at == windows_.end() ? at : at + 1; it != windows_.end(); ++it)
    if ((*it)->WindowKind() == window_kind::kWatch && (*it)->HasPendingExpression()) {
      next = *it;
      break;
    }
  watchCursor = next ? next : firstWatchWindow;
  return expression;
}

void APLShell::SetOutputWindow(TAPLShellWindow* window) {
  if (!task) return;
  if (window == outputWindow_ && !outputDropped_) return;
  if (window) {
    if (!outputWindow_ && !outputDropped_) savedPrintWidth_ = uint16_t(task->GetPrintWidth());
    // The window's width in characters, less one, kept within ⎕PW's range.
    const int width = std::clamp(window->TextWidthInCharacters() - 1, int(sysvar::kMinPrintWidth),
                                 int(sysvar::kMaxPrintWidth));
    task->SetPrintWidth(width);
  } else if (savedPrintWidth_ != kNoSavedWidth) {
    task->SetPrintWidth(savedPrintWidth_);
  }
  outputWindow_ = window;
  outputDropped_ = false;
}

void APLShell::DropOutput() {
  outputWindow_ = nullptr;
  outputDropped_ = true;
}

// --- selection over all shells --------------------------------------------------

void SelectShellWindow(TAPLShellWindow* window) {
  if (!window) return;
  window->Show();
  if (window->IsCollapsed()) window->SetCollapsed(false);
  window->BringToFront();
}

void SelectSessionWindow(FrontEnd& frontEnd, int position, TAPLShellWindow* after) {
  std::vector<TAPLShellWindow*> all;
  for (APLShell* shell : frontEnd.Shells())
    all.insert(all.end(), shell->Windows().begin(), shell->Windows().end());
  if (position >= 0) {
    if (size_t(position) < all.size()) SelectShellWindow(all[size_t(position)]);
    return;
  }
  const auto at = std::find(all.begin(), all.end(), after);
  if (at == all.end()) return;
  if (at + 1 != all.end()) {
    SelectShellWindow(*(at + 1));
    return;
  }
  // After the last window of the last shell comes the first shell's first;
  // after the last window of another shell, nothing (the shells after it
  // have no windows).
  APLShell* last = frontEnd.Shells().empty() ? nullptr : frontEnd.Shells().back();
  if (last && after->shell == last && !frontEnd.Shells().front()->Windows().empty())
    SelectShellWindow(frontEnd.Shells().front()->Windows().front());
}

}  // namespace zelk
