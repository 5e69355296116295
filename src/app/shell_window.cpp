#include "app/shell_window.h"

#include <algorithm>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/program_menus.h"
#include "app/window_menu.h"
#include "components/application/menus.h"
#include "components/base/mem_ini_file.h"
#include "components/base/text_clipboard.h"
#include "platform/framework/theme_painter.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/port.h"
#include "platform/os/desktop.h"

namespace zelk {
namespace {

// The Preferences command, which the session window carries out.
constexpr CommandT kPreferencesCommand = 27;

// What a title bar shows besides its title: the window manager's icon and
// buttons, on either side of the centred title.
constexpr int32_t kTitleBarExtras = 120;

// The width of a title bar that shows the whole title.
int32_t TitleBarWidth(const std::string& title) {
  gfx::Bitmap scratch(1, 1, 32);
  gfx::Port port(scratch);
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(ThemePainter::kControlFontSize);
  port.TextFace(gfx::kBold);
  return port.StringWidth(title) + kTitleBarExtras;
}

bool IsApplicationCommand(CommandT command) {
  return command == command::kAbout || command == command::kQuit || command == kPreferencesCommand;
}

}  // namespace

int MenuSetOfWindowKind(int kind) {
  switch (kind) {
    case 2:
    case 4:
      return 1;
    case 8:
    case 32:
      return 2;
    case 16:
      return 3;
    case 64:
      return 4;
    default:
      return 0;
  }
}

TAPLShellWindow::TAPLShellWindow(int kind) : kind_(kind) { InitShellWindow(); }

TAPLShellWindow::TAPLShellWindow(TComponent* owner, int16_t view_id, int kind)
    : TForm(owner, view_id), kind_(kind) {
  InitShellWindow();
}

void TAPLShellWindow::InitShellWindow() {
  closeHandler_.window = this;
  OnClose.Set(&closeHandler_, &CloseHandler::Closing);
  const std::string caption = GetDescriptor();
  title_ = caption.substr(0, std::min(caption.size(), kTitleLength));
}

TAPLShellWindow::~TAPLShellWindow() {
  DropProgramMenuItems();
  if (kindMenuBar_) {
    // The bar goes with its view before the form does.
    SetMenu(nullptr);
    kindMenuBar_.reset();
  }
  if (!shell) return;
  if (shell->sessionWindow == this) shell->sessionWindow = nullptr;
  shell->RemoveWindow(this);
}

FrontEnd* TAPLShellWindow::OwningFrontEnd() const {
  if (task) return &task->GetFrontEnd();
  return FrontEnd::Current();
}

void TAPLShellWindow::SetTitle(std::string_view text) {
  const size_t end = std::min({text.find('\0'), text.size(), kTitleLength});
  title_.assign(text.substr(0, end));
  ShowCaption();
}

std::string TAPLShellWindow::PathTitle(std::string_view path) {
  path = path.substr(0, std::min(path.find('\0'), path.size()));
  if (path.size() <= kTitleLength) return std::string(path);
  const uint8_t ellipsis = HostCharacterOfUnicode(0x2026);
  const std::string mark = ellipsis != 0 ? std::string(1, char(ellipsis)) : std::string("...");
  std::string_view end = path.substr(path.size() - (kTitleLength - mark.size()));
  // From the last folder that starts inside the end: "…/folder/name".
  if (const size_t slash = end.find('/'); slash != std::string_view::npos && slash + 1 < end.size())
    end.remove_prefix(slash);
  return mark + std::string(end);
}

void TAPLShellWindow::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  ++modifiedChanges;
  ShowCaption();
}

void TAPLShellWindow::ShowCaption() {
  // Unsaved changes show in the caption as the desktop's editors show them:
  // a star before the title.
  SetDescriptor(modified_ ? kModifiedMark + title_ : title_);
}

void TAPLShellWindow::Shutdown() {
  shuttingDown_ = true;
  for (LPane* pane : GetSubPanes()) pane->Disable();
  OnCloseQuery.Clear();
  OnClose.Clear();
}

void TAPLShellWindow::FormClose(TObject*, int32_t& action) {
  action = close_action::kFree;
  if (shell) {
    if (shell->sessionWindow == this) shell->sessionWindow = nullptr;
    shell->RemoveWindow(this);
  }
}

// --- positions ----------------------------------------------------------------------

namespace {

std::string PositionSection(TAPLShellWindow& window, const std::string& key) {
  return window.task->GetWorkspaceName() + ":" + key;
}

}  // namespace

void TAPLShellWindow::SaveWindowPosition(const std::string& key) {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (shuttingDown_ || key.empty() || !shell || !task || !frontEnd || !frontEnd->desktopIni) return;
  TMemIniFile& ini = *frontEnd->desktopIni;
  const std::string section = PositionSection(*this, key);
  if (ini.SectionExists(section)) ini.EraseSection(section);
  ini.WriteInteger(section, "top", GetTop());
  ini.WriteInteger(section, "left", GetLeft());
  ini.WriteInteger(section, "width", GetWidth());
  ini.WriteInteger(section, "height", GetHeight());
}

void TAPLShellWindow::RestoreWindowPosition(const std::string& key) {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (shuttingDown_ || key.empty() || !shell || !task || !frontEnd || !frontEnd->desktopIni ||
      !frontEnd->settings.block.save_window_positions)
    return;
  const TMemIniFile& ini = *frontEnd->desktopIni;
  const std::string section = PositionSection(*this, key);
  const os::Rect area = os::WorkArea();
  int32_t top = ini.ReadInteger(section, "top", GetTop());
  int32_t left = ini.ReadInteger(section, "left", GetLeft());
  int32_t width = ini.ReadInteger(section, "width", GetWidth());
  int32_t height = ini.ReadInteger(section, "height", GetHeight());
  // A damaged or foreign file must not make a window too small to use or
  // larger than the screen it is on.
  width = std::clamp(width, std::max<int32_t>(GetMinWidth(), 1), std::max(area.Width(), 1));
  height = std::clamp(height, std::max<int32_t>(GetMinHeight(), 1), std::max(area.Height(), 1));
  if (top < area.top || top >= area.bottom - 50) top = area.top;
  if (left < area.left || left >= area.right - 50) left = area.left;
  SetTop(top);
  SetLeft(left);
  SetWidth(width);
  SetHeight(height);
  // The height was saved with the menu bar in it.
  sizeFromSavedPosition_ = ini.SectionExists(section);
}

// --- session messages -----------------------------------------------------------------

void TAPLShellWindow::HandleSessionMessage(int message, intptr_t, intptr_t argument2) {
  switch (message) {
    case session_message::kClose:
      Close();
      break;
    case 2: {
      const auto* frame = reinterpret_cast<const int32_t*>(argument2);
      if (!frame) break;
      SetTop(frame[0]);
      SetLeft(frame[1]);
      SetHeight(frame[2] - frame[0]);
      SetWidth(frame[3] - frame[1]);
      break;
    }
    case 3:
      SetCollapsed(1);
      break;
    case 4:
      SetCollapsed(2);
      break;
    case 5:
      SetCollapsed(0);
      break;
    case session_message::kAwaitingInput:
    case session_message::kEnableWindows:
      SetEnabled(true);
      break;
    case session_message::kDisableWindows:
      SetEnabled(false);
      break;
    default:
      break;
  }
}

// --- the menu bar ---------------------------------------------------------------------

void TAPLShellWindow::NotifyMenu() {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (TMainMenu* bar = GetMenu(); bar && frontEnd) UpdateWindowMenu(*bar, WindowMenuEntries(*frontEnd));
  TForm::NotifyMenu();
}

void TAPLShellWindow::Activate() {
  TForm::Activate();
  if (auto* app = dynamic_cast<CZELK*>(LApplication::Current())) {
    app->SwitchMenuBar(kind_, true, shell);
    app->UpdateMenus();
  }
  if (!widened_ && !shuttingDown_) {
    widened_ = true;
    WidenToUsableWidth();
  }
}

void TAPLShellWindow::Show() {
  if (!placed_ && !shuttingDown_ && !IsVisible()) {
    placed_ = true;
    // The bar of its kind from the first paint on, whether or not the
    // window becomes the active one (a window opened from a dialog or by a
    // program may not), and placed with the bar's room in its size.
    FrontEnd* frontEnd = OwningFrontEnd();
    if (frontEnd && !frontEnd->runtimeMode && frontEnd->menuBarOfKind) ShowKindMenuBar(kind_, frontEnd->menuBarOfKind);
    // A bar of the window's own (the session's) shows from the first paint
    // too.
    if (TMainMenu* own = GetMenu(); own && !own->GetBarView()) new TMenuBarView(this, own);
    std::vector<os::Rect> others;
    if (frontEnd) {
      for (const WindowMenuEntry& entry : WindowMenuEntries(*frontEnd)) {
        TAPLShellWindow* other = entry.window;
        if (other == this || !other->IsVisible()) continue;
        others.push_back({other->GetTop(), other->GetLeft(), other->GetTop() + other->GetHeight(),
                          other->GetLeft() + other->GetWidth()});
        // Where it was put, too: a window manager may not have put it
        // there yet.
        if (other->placedFrame_.Width() > 0) others.push_back(other->placedFrame_);
      }
    }
    const os::Rect frame{GetTop(), GetLeft(), GetTop() + GetHeight(), GetLeft() + GetWidth()};
    const os::Rect placed = NewWindowFrame(frame, others, os::WorkArea());
    if (placed.Width() != frame.Width()) SetWidth(placed.Width());
    if (placed.Height() != frame.Height()) SetHeight(placed.Height());
    SetLeft(placed.left);
    SetTop(placed.top);
    placedFrame_ = placed;
  }
  TForm::Show();
}

int32_t TAPLShellWindow::UsableWidth() const {
  int32_t width = 0;
  if (TMainMenu* bar = GetMenu()) {
    if (TMenuBarView* view = bar->GetBarView()) width = view->NaturalWidth() + GetWidth() - GetClientWidth();
  }
  width = std::max(width, TitleBarWidth(title_));
  return std::min(width, os::WorkArea().Width());
}

void TAPLShellWindow::WidenToUsableWidth() {
  const int32_t usable = UsableWidth();
  if (GetWidth() >= usable) return;
  SetWidth(usable);
  const os::Rect frame{GetTop(), GetLeft(), GetTop() + GetHeight(), GetLeft() + GetWidth()};
  const os::Rect kept = FrameOnWorkArea(frame, os::WorkArea());
  if (kept.left != frame.left) SetLeft(kept.left);
  if (kept.top != frame.top) SetTop(kept.top);
}

void TAPLShellWindow::RemoveMenuBar() {
  withoutMenuBar_ = true;
  DropProgramMenuItems();
  SetMenu(nullptr);
  kindMenuBar_.reset();
  kindMenuSet_ = -1;
}

void TAPLShellWindow::ShowKindMenuBar(int kind, const std::function<TMainMenu*(TComponent*, int)>& make) {
  if (!make || withoutMenuBar_ || (GetMenu() && !kindMenuBar_)) return;
  const int set = MenuSetOfWindowKind(kind);
  if (kindMenuBar_ && set == kindMenuSet_) return;
  std::unique_ptr<TMainMenu> bar(make(this, kind));
  if (!bar) return;
  const bool first = !kindMenuBar_;
  const int32_t height = GetClientHeight();
  SetMenu(bar.get());
  // The view of the old bar shows the new one (the old bar must not take
  // it along when it goes); an inactive window gets its view here.
  if (kindMenuBar_) {
    if (TMenuBarView* view = kindMenuBar_->GetBarView()) view->SetMenu(bar.get());
  }
  if (!bar->GetBarView()) new TMenuBarView(this, bar.get());
  if (first && sizeFromSavedPosition_) SetClientHeight(height);
  kindMenuBar_ = std::move(bar);
  kindMenuSet_ = set;
}

TAPLShellWindow* TAPLShellWindow::ApplicationCommandWindow() const {
  FrontEnd* frontEnd = OwningFrontEnd();
  APLShell* first = frontEnd ? frontEnd->FirstShell() : nullptr;
  TAPLShellWindow* session = first ? first->sessionWindow : nullptr;
  return session == this ? nullptr : session;
}

// --- commands -----------------------------------------------------------------------

void TAPLShellWindow::DropProgramMenuItems() {
  // Items before the menus that hold them.
  while (!programMenuItems.empty()) programMenuItems.pop_back();
}

bool TAPLShellWindow::ObeyCommand(CommandT command, void* parameter) {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (!frontEnd) return TForm::ObeyCommand(command, parameter);
  if (program_menu::IsProgramCommand(command)) {
    ChooseProgramMenuItem(*frontEnd, task, program_menu::MenuOfCommand(command),
                          program_menu::ItemOfCommand(command));
    return true;
  }
  if (IsApplicationCommand(command)) {
    if (TAPLShellWindow* session = ApplicationCommandWindow()) return session->ObeyCommand(command, parameter);
  }
  using namespace window_command;
  if (command >= kWindow0 && command < kWindow0 + 10) {
    SelectAnyWindow(*frontEnd, int(command - kWindow0));
    return true;
  }
  switch (command) {
    case kCloseWindow:
      HandleSessionMessage(session_message::kClose, 0, 0);
      return true;
    case kCloseEditDebug:
      CloseEditDebugWindows(*frontEnd);
      return true;
    case kTile:
      TileWindows(*frontEnd);
      return true;
    case kCascade:
      CascadeWindows(*frontEnd);
      return true;
    case kNextWindow:
      SelectSessionWindow(*frontEnd, -1, this);
      return true;
    case kMoreWindows:
      if (frontEnd->makers.windowListDialog) {
        const int chosen = frontEnd->makers.windowListDialog(this);
        if (chosen >= 0) SelectAnyWindow(*frontEnd, chosen);
      }
      return true;
    case kZoom:
      DoSetZoom(!IsZoomed());
      return true;
    case kCollapse:
      SetCollapsed(1);
      return true;
    case kBringAllToFront:
      BringAllWindowsToFront();
      return true;
    default:
      return TForm::ObeyCommand(command, parameter);
  }
}

void TAPLShellWindow::FindCommandStatus(CommandT command, CommandStatus& status) {
  FrontEnd* frontEnd = OwningFrontEnd();
  using namespace window_command;
  if (!frontEnd) {
    TForm::FindCommandStatus(command, status);
    return;
  }
  if (IsApplicationCommand(command)) {
    if (TAPLShellWindow* session = ApplicationCommandWindow()) {
      session->FindCommandStatus(command, status);
      return;
    }
  }
  if (command >= kWindow0 && command < kWindow0 + 10) {
    const std::vector<WindowMenuEntry> entries = WindowMenuEntries(*frontEnd);
    const size_t n = size_t(command - kWindow0);
    status.enabled = n < entries.size();
    if (status.enabled) {
      status.name = entries[n].text;
      status.uses_mark = true;
      status.mark = entries[n].checked ? TMenuItem::kCheckMark : 0;
    }
    return;
  }
  switch (command) {
    case kCloseWindow:
    case kTile:
    case kCascade:
    case kZoom:
    case kBringAllToFront:
      status.enabled = true;
      return;
    case kCloseEditDebug:
      status.enabled = AnyEditDebugWindow(*frontEnd);
      return;
    case kNextWindow:
      status.enabled = NextWindowEnabled(*frontEnd);
      return;
    case kMoreWindows:
      status.enabled = WindowMenuEntries(*frontEnd).size() > 10;
      return;
    case kCollapse:
      status.enabled = !IsCollapsed();
      return;
    default:
      TForm::FindCommandStatus(command, status);
      return;
  }
}

}  // namespace zelk
