#include "app/window_menu.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "components/application/menus.h"
#include "platform/framework/window.h"
#include "platform/os/desktop.h"

namespace zelk {
namespace {

std::vector<TAPLShellWindow*> AllShellWindows(FrontEnd& frontEnd) {
  std::vector<TAPLShellWindow*> all;
  for (APLShell* shell : frontEnd.Shells())
    all.insert(all.end(), shell->Windows().begin(), shell->Windows().end());
  return all;
}

// The editor, watch, debugger and display kinds, in the order
// CloseEditDebugWindows closes them.
constexpr int kEditDebugKinds[] = {window_kind::kFunctionEditor, window_kind::kVariableEditor,
                                   window_kind::kWatch, window_kind::kDebugger, window_kind::kDisplay};

bool IsEditDebugKind(int kind) {
  return std::ranges::find(kEditDebugKinds, kind) != std::end(kEditDebugKinds);
}

}  // namespace

std::vector<WindowMenuEntry> WindowMenuEntries(FrontEnd& frontEnd) {
  std::vector<WindowMenuEntry> entries;
  for (TAPLShellWindow* window : AllShellWindows(frontEnd)) {
    const bool session = window->WindowKind() == window_kind::kSession;
    entries.push_back({session ? window->GetTitle() : "  " + window->GetTitle(), window->IsModified(), window});
  }
  return entries;
}

void UpdateWindowMenu(TMainMenu& bar, const std::vector<WindowMenuEntry>& entries) {
  constexpr size_t kListed = 10;
  for (size_t n = 0; n < kListed; ++n) {
    TMenuItem* item = bar.FindItem(window_command::kWindow0 + CommandT(n));
    if (!item) continue;
    const bool listed = n < entries.size();
    if (listed) {
      if (item->GetCaption().ToStdString() != entries[n].text) item->Caption.Set(AnsiString(entries[n].text.c_str()));
      item->Checked = entries[n].checked;
      if (item->Checked) item->Mark = TMenuItem::kCheckMark;
    }
    item->Enabled = listed;
    item->SetVisible(listed);
  }
  if (TMenuItem* more = bar.FindItem(window_command::kMoreWindows)) {
    more->Enabled = entries.size() > kListed;
    more->SetVisible(entries.size() > kListed);
  }
}

void SelectAnyWindow(FrontEnd& frontEnd, int n) {
  const std::vector<TAPLShellWindow*> all = AllShellWindows(frontEnd);
  if (n < 0 || size_t(n) >= all.size()) return;
  TAPLShellWindow* window = all[size_t(n)];
  SelectShellWindow(window);
  // A question its session waits for comes up in front of it, so that a
  // box left behind other windows is found where its session is.
  if (window->task)
    if (ClientGate* gate = window->task->Gate()) gate->BringQuestionToFront();
}

bool AnyEditDebugWindow(FrontEnd& frontEnd) {
  for (TAPLShellWindow* window : AllShellWindows(frontEnd))
    if (IsEditDebugKind(window->WindowKind())) return true;
  return false;
}

bool NextWindowEnabled(FrontEnd& frontEnd) {
  const auto& shells = frontEnd.Shells();
  if (shells.size() > 1) return true;
  return !shells.empty() && shells.front()->Windows().size() >= 2;
}

void CloseEditDebugWindows(FrontEnd& frontEnd) {
  // A shell may go while its windows close (nothing here ends a session,
  // but the list is copied all the same).
  const std::vector<APLShell*> shells = frontEnd.Shells();
  for (APLShell* shell : shells)
    for (int kind : kEditDebugKinds) shell->BroadcastToWindows(kind, session_message::kClose);
}

void TileGrid(int n, int& rows, int& columns) {
  struct Step {
    int upTo, rows, columns;
  };
  static constexpr Step kGrid[] = {{1, 1, 1},   {2, 1, 2},   {3, 1, 3},   {4, 2, 2},
                                   {6, 2, 3},   {9, 3, 3},   {12, 3, 4},  {16, 4, 4},
                                   {25, 5, 5},  {36, 6, 6},  {49, 7, 7}};
  for (const Step& step : kGrid) {
    if (n <= step.upTo) {
      rows = step.rows;
      columns = step.columns;
      return;
    }
  }
  rows = 8;
  columns = n / 8 + 1;
}

void TileGridFitting(int n, const os::Rect& area, int32_t minWidth, int32_t minHeight, int& rows, int& columns) {
  TileGrid(n, rows, columns);
  const auto fits = [&](int r, int c) {
    return (area.right - area.left) / c >= minWidth && (area.bottom - area.top) / r >= minHeight;
  };
  if (fits(rows, columns)) return;
  // The grid nearest the usual one (fewest columns taken away or added)
  // whose every cell holds the largest window's least size.
  const int usual = columns;
  for (int step = 1; step < n; ++step) {
    for (const int c : {usual - step, usual + step}) {
      if (c < 1 || c > n) continue;
      const int r = (n + c - 1) / c;
      if (fits(r, c)) {
        rows = r;
        columns = c;
        return;
      }
    }
  }
}

void TileWindows(FrontEnd& frontEnd, const os::Rect& area) {
  std::vector<TAPLShellWindow*> eligible;
  for (TAPLShellWindow* window : AllShellWindows(frontEnd))
    if (!window->IsCollapsed() && window->WindowKind() != window_kind::kAny) eligible.push_back(window);
  if (eligible.empty()) return;
  int32_t minWidth = 0, minHeight = 0;
  for (TAPLShellWindow* window : eligible) {
    minWidth = std::max(minWidth, window->GetMinWidth());
    minHeight = std::max(minHeight, window->GetMinHeight());
  }
  int rows = 0, columns = 0;
  TileGridFitting(int(eligible.size()), area, minWidth, minHeight, rows, columns);
  const int32_t cellWidth = (area.right - area.left) / columns;
  const int32_t cellHeight = (area.bottom - area.top) / rows;
  for (size_t i = 0; i < eligible.size(); ++i) {
    const int32_t row = int32_t(i) / columns, column = int32_t(i) % columns;
    TAPLShellWindow* window = eligible[i];
    window->SetHeight(cellHeight);
    window->SetWidth(cellWidth);
    // A window that cannot be as small as its cell (no grid holds every
    // window's least size on this screen) still ends on the screen.
    window->SetTop(std::max(area.top, std::min(area.top + row * cellHeight, area.bottom - window->GetHeight())));
    window->SetLeft(std::max(area.left, std::min(area.left + column * cellWidth, area.right - window->GetWidth())));
  }
}

void TileWindows(FrontEnd& frontEnd) { TileWindows(frontEnd, os::WorkArea()); }

void CascadeWindows(FrontEnd& frontEnd, const os::Rect& area) {
  int32_t y = area.top, x = area.left;
  for (TAPLShellWindow* window : AllShellWindows(frontEnd)) {
    if (window->IsCollapsed()) continue;
    window->SetTop(y);
    window->SetLeft(x);
    window->Show();
    window->BringToFront();
    // Sizes stay, unless the window (shown, with its menu bar) would run off
    // the screen from here.
    if (x + window->GetWidth() > area.right) window->SetWidth(area.right - x);
    if (y + window->GetHeight() > area.bottom) window->SetHeight(area.bottom - y);
    y += 16;
    if (y > area.bottom - 16) y = area.top;
    x += 16;
    if (x > area.right - 16) x = area.left;
  }
}

void CascadeWindows(FrontEnd& frontEnd) { CascadeWindows(frontEnd, os::WorkArea()); }

namespace {

constexpr int32_t kCascadeStep = 16;

// Whether a window already stands (within half a cascade step) where a
// frame's top left corner would be.
bool Taken(const std::vector<os::Rect>& others, int32_t left, int32_t top) {
  return std::ranges::any_of(others, [&](const os::Rect& other) {
    return std::abs(other.left - left) < kCascadeStep / 2 && std::abs(other.top - top) < kCascadeStep / 2;
  });
}

}  // namespace

os::Rect FrameOnWorkArea(const os::Rect& frame, const os::Rect& area) {
  const int32_t width = std::min(frame.Width(), area.Width());
  const int32_t height = std::min(frame.Height(), area.Height());
  const int32_t left = std::clamp(frame.left, area.left, area.right - width);
  const int32_t top = std::clamp(frame.top, area.top, area.bottom - height);
  return {top, left, top + height, left + width};
}

os::Rect NewWindowFrame(const os::Rect& frame, const std::vector<os::Rect>& others, const os::Rect& area) {
  os::Rect placed = FrameOnWorkArea(frame, area);
  // At most one step per window open, so that a crowded screen ends.
  for (size_t step = 0; step <= others.size() && Taken(others, placed.left, placed.top); ++step) {
    int32_t left = placed.left + kCascadeStep, top = placed.top + kCascadeStep;
    if (left + placed.Width() > area.right) left = area.left;
    if (top + placed.Height() > area.bottom) top = area.top;
    placed = {top, left, top + placed.Height(), left + placed.Width()};
  }
  return placed;
}

void BringAllWindowsToFront() {
  std::vector<LWindow*> windows = LWindow::AllWindows();  // front to back
  for (LWindow* window : windows)
    if (window->IsCollapsed()) window->Collapse(false);
  // Back to front, so that the frontmost ends in front again.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((*it)->IsVisible()) (*it)->Select();
}

}  // namespace zelk
