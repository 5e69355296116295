// Forms: construction from view resources, geometry and states, modal runs,
// closing, clicks and cursors.
#include "components/model/form.h"

#include <algorithm>
#include <utility>

#include "components/base/cursor_codes.h"
#include "components/model/timer_screen_mouse.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/framework/application.h"
#include "platform/framework/control.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/view_reader.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

TForm* TForm::being_destroyed_ = nullptr;
bool (*TForm::menu_obey_command)(TMainMenu*, CommandT, void*) = nullptr;
bool (*TForm::menu_command_status)(TMainMenu*, CommandT, CommandStatus&) = nullptr;
void (*TForm::install_form_menu)(TMainMenu*) = nullptr;

namespace {

constexpr uint32_t kEmptyFormAttributes = 0x3F620000;
constexpr int32_t kNoMaximum = 16000;
// Border styles: desktop attributes set and cleared, and the framework word.
struct BorderStyleRow {
  uint32_t set, clear, word;
};
constexpr BorderStyleRow kBorderStyles[] = {
    {0x00000000, 0x0120001F, 0x28620000}, {0x00000001, 0x0120001E, 0x38620000},
    {0x0000001F, 0x00000000, 0x3F620000}, {0x00000001, 0x0120001E, 0x38620000},
    {0x01000001, 0x0000001E, 0x38720000}, {0x0100001F, 0x00000000, 0x3F720000},
};

std::vector<TForm*>& Forms() {
  static std::vector<TForm*> forms;
  return forms;
}

}  // namespace

// The window record at the head of a form's view resource, and where the
// objects after it begin.
struct TForm::ViewHeader {
  std::span<const uint8_t> data;
  size_t objects_at = 0;
  int16_t wind_id = 0;
  uint32_t attributes = 0;
  int16_t min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  int16_t standard_width = 0, standard_height = 0;
  int32_t user_con = 0;

  static ViewHeader Read(int16_t view_id) {
    ViewHeader h;
    h.data = ResourceStore::Application().Get(OSType("PPob"), view_id);
    LStream stream(h.data);
    // The tags are read and not checked.
    stream.ReadU16();  // format version
    stream.ReadU32();  // 'dopl'
    stream.ReadU32();  // designated class
    stream.ReadU32();  // 'objd'
    stream.ReadU32();  // data length
    stream.ReadU32();  // the window's class id
    h.wind_id = stream.ReadS16();
    stream.ReadS16();  // layer
    h.attributes = stream.ReadU32();
    h.min_width = stream.ReadS16();
    h.min_height = stream.ReadS16();
    h.max_width = stream.ReadS16();
    h.max_height = stream.ReadS16();
    h.standard_width = stream.ReadS16();
    h.standard_height = stream.ReadS16();
    h.user_con = stream.ReadS32();
    stream.ReadU32();  // 'begs'
    h.objects_at = stream.Position();
    return h;
  }
};

TForm::TForm()
    : LWindow(os::WindowKind::Document, {50, 80, 290, 400}, "", kEmptyFormAttributes, LApplication::Current()),
      TWinControl(static_cast<LWindow*>(this), nullptr),
      CAligner(this),
      CTabGroup(this) {
  InitFields();
}

TForm::TForm(TComponent* owner, int16_t view_id) : TForm(ViewHeader::Read(view_id)) {}

TForm::TForm(const ViewHeader& header)
    : LWindow(header.wind_id, header.attributes, LApplication::Current()),
      TWinControl(static_cast<LWindow*>(this), nullptr),
      CAligner(this),
      CTabGroup(this) {
  SetMinMaxSize({header.min_height, header.min_width,
                 header.max_height < 0 ? kNoMaximum : header.max_height,
                 header.max_width < 0 ? kNoMaximum : header.max_width});
  SetStandardSize({header.standard_width, header.standard_height});
  user_con_ = header.user_con;
  LCommander* saved_commander = LCommander::GetDefaultCommander();
  LCommander::SetDefaultCommander(this);
  try {
    LStream stream(header.data);
    stream.SetPosition(header.objects_at);
    ReadViewObjects(stream, this);
  } catch (...) {
    LCommander::SetDefaultCommander(saved_commander);
    throw;
  }
  LCommander::SetDefaultCommander(saved_commander);
  InitFields();
  try {
    FinishCreate();
  } catch (...) {
    // A pane that cannot be finished leaves the form unmade: the form
    // leaves the list of forms, and its panes go while every part of it
    // they may reach still stands (as in the destructor, which will not
    // run).
    auto& forms = Forms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (GetFocusedControl() == static_cast<TComponent*>(this)) SetFocusedControl(nullptr);
    DeleteAllSubPanes();
    throw;
  }
  Renumber();
}

void TForm::InitFields() {
  if (being_destroyed_ == this) being_destroyed_ = nullptr;
  Forms().push_back(this);
}

TForm::~TForm() {
  OnDestroy.Fire(static_cast<TWinControl*>(this));
  being_destroyed_ = this;
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (GetFocusedControl() == static_cast<TComponent*>(this)) SetFocusedControl(nullptr);
  // The panes go now, while every part of the form they may reach stands.
  DeleteAllSubPanes();
}

const std::vector<TForm*>& TForm::AllForms() { return Forms(); }

void TForm::ForgetControl(TControl* control) {
  for (TForm* form : Forms()) {
    if (form->DefaultButton == control) form->DefaultButton = nullptr;
    if (form->CancelButton == control) form->CancelButton = nullptr;
  }
}

void TForm::RestoreTarget() {
  LCommander::RestoreTarget();
  SetFocusedControl(dynamic_cast<TComponent*>(LCommander::GetTarget()));
}

void TForm::HandleNotification(MessageT message, void* parameter) {
  if (message == message::kRadioTurnedOn) LRadioGroup::ListenToMessage(message, parameter);
}

void TForm::CancelOrClose(const os::Event& event) {
  if (CancelButton && CloseClicksCancel) {
    LPane* button_pane = CancelButton->GetPane();
    if (!button_pane || !button_pane->IsEnabled() || !button_pane->IsVisible()) return;
    if (auto* control = dynamic_cast<LControl*>(button_pane)) control->FlashHotSpot(1);
    CancelButton->FireClick();
    return;
  }
  Close();
}

void TForm::SetCloseBox(bool on) {
  GetSystemWindow()->ChangeAttributes(on ? os::window_attribute::kCloseBox : 0,
                                      on ? 0 : os::window_attribute::kCloseBox);
  uint32_t word = GetAttributes();
  SetAttributes(on ? (word | window_attr::kCloseBox) : (word & ~window_attr::kCloseBox));
}

void TForm::SetZoomBox(bool on) {
  uint32_t word = GetAttributes();
  SetAttributes(on ? (word | window_attr::kZoomable) : (word & ~window_attr::kZoomable));
}

void TForm::Release() {
  int32_t action = close_action::kFree;
  OnClose.Fire(static_cast<TWinControl*>(this), action);
  if (being_destroyed_ == this) return;
  CloseNow();
}

int32_t TForm::ShowModal() {
  ModalResult = 0;
  Modal = true;
  LApplication::ModalRun run(this);
  Show();
  if (LApplication* app = LApplication::Current()) app->UpdateMenus();
  TForm* self = this;
  int32_t result = 0;
  while (being_destroyed_ != self) {
    if (!IsVisible() || run.Ended()) break;
    result = ModalResult;
    if (ModalResult != 0) {
      bool allow = true;
      if (!ClosePending) {
        OnCloseQuery.Fire(static_cast<TWinControl*>(this), allow);
        if (being_destroyed_ == self) break;
      }
      if (allow) break;
      ModalResult = 0;
      continue;
    }
    if (LApplication* app = LApplication::Current()) {
      app->ProcessMessages();
    } else {
      // No application: wait for one event the way it would.
      os::Event event;
      os::WaitNextEvent(event, LApplication::kModalWait);
    }
  }
  SetFocusedControl(nullptr);
  if (being_destroyed_ == self) return result;
  Hide();
  Modal = false;
  return ModalResult;
}

void TForm::BringToFront() {
  Select();
  RestoreTarget();
}

void TForm::Close() {
  if (!CanClose()) return;
  bool allow = true;
  int32_t action = close_action::kHide;
  TForm* self = this;
  if (!ClosePending) {
    OnCloseQuery.Fire(static_cast<TWinControl*>(this), allow);
    if (being_destroyed_ == self || !allow) return;
    OnClose.Fire(static_cast<TWinControl*>(this), action);
    if (being_destroyed_ == self) return;
  }
  switch (action) {
    case close_action::kFree: CloseNow(); break;
    case close_action::kHide:
    case close_action::kMinimize: Hide(); break;
    default: break;
  }
}

void TForm::NotImplemented() { throw LException(-1); }

Graphics::TBitmap* TForm::GetFormImage() {
  auto* image = new Graphics::TBitmap(16);
  int32_t width = GetClientWidth(), height = GetClientHeight();
  image->SetBounds({0, 0, height, width});
  // The whole form, also what lies off the screen: the store holds all of
  // it while the picture is taken.
  os::Window& window = *GetSystemWindow();
  window.HoldWholeStore();
  window.InvalidateAll();
  UpdatePort();
  gfx::Port& window_port = GetPort();
  gfx::Port copy(image->GetGWorld());
  gfx::Rect all{0, 0, height, width};
  copy.CopyBits(*window_port.Target(), all, all, gfx::srcCopy);
  window.ReleaseWholeStore();
  image->PixelsChanged();
  return image;
}

void TForm::DoClose() {
  if (InClick) {
    ClosePending = true;
    return;
  }
  LWindow::DoClose();
}

void TForm::CloseNow() { DoClose(); }

int32_t TForm::SetBorderStyle(int32_t style) {
  if (style == border_style) return style;
  border_style = style;
  if (style >= 0 && style <= 5) {
    const BorderStyleRow& row = kBorderStyles[style];
    GetSystemWindow()->ChangeAttributes(row.set & 0x1F, row.clear & 0x1F);
    SetAttributes(row.word);
  }
  Refresh();
  return style;
}

int32_t TForm::GetClientHeight() const { return GetContentBounds().Height(); }
int32_t TForm::GetClientWidth() const { return GetContentBounds().Width(); }

int32_t TForm::SetClientHeight(int32_t h) {
  ResizeWindowTo(GetClientWidth(), h);
  Refresh();
  return h;
}

int32_t TForm::SetClientWidth(int32_t w) {
  ResizeWindowTo(w, GetClientHeight());
  Refresh();
  return w;
}

os::Rect TForm::GetClientRect() const { return {0, 0, GetClientHeight(), GetClientWidth()}; }

os::Rect TForm::SetClientRect(os::Rect r) {
  ResizeWindowTo(r.Width(), r.Height());
  return r;
}

int32_t TForm::SetColor(int32_t color) {
  TControl::SetColor(color);
  SetBackgroundColor(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
  return color;
}

int32_t TForm::FrameHeightShare() const { return GetStructureBounds().Height() - GetContentBounds().Height(); }
int32_t TForm::FrameWidthShare() const { return GetStructureBounds().Width() - GetContentBounds().Width(); }

int32_t TForm::GetHeight() const { return GetStructureBounds().Height(); }
int32_t TForm::GetWidth() const { return GetStructureBounds().Width(); }

int32_t TForm::SetHeight(int32_t h) {
  ResizeWindowTo(GetClientWidth(), h - FrameHeightShare());
  return h;
}

int32_t TForm::SetWidth(int32_t w) {
  ResizeWindowTo(w - FrameWidthShare(), GetClientHeight());
  return w;
}

int32_t TForm::GetLeft() const { return GetStructureBounds().left; }
int32_t TForm::GetTop() const { return GetStructureBounds().top; }

int32_t TForm::SetLeft(int32_t left) {
  os::Rect content = GetContentBounds();
  MoveWindowTo(content.left + left - GetLeft(), content.top);
  return left;
}

int32_t TForm::SetTop(int32_t top) {
  os::Rect content = GetContentBounds();
  MoveWindowTo(content.left, content.top + top - GetTop());
  return top;
}

TMainMenu* TForm::SetMenu(TMainMenu* menu) {
  FormMenu = menu;
  if (IsWindowActive() && install_form_menu) install_form_menu(menu);
  return menu;
}

int32_t TForm::IsCollapsed() const { return LWindow::IsCollapsed() ? 1 : 0; }

int32_t TForm::SetCollapsed(int32_t state) {
  switch (state) {
    case 1: Collapse(true); break;
    case 2:
      Collapse(false);
      if (HasZoomBox()) DoSetZoom(true);
      break;
    case 0:
      Collapse(false);
      if (HasZoomBox()) DoSetZoom(false);
      break;
    default: break;
  }
  return state;
}

int32_t TForm::GetMinHeight() const {
  int32_t v = GetMinMaxSize().top;
  return v == 0 ? 0 : v + FrameHeightShare();
}

int32_t TForm::GetMinWidth() const {
  int32_t v = GetMinMaxSize().left;
  return v == 0 ? 0 : v + FrameWidthShare();
}

int32_t TForm::GetMaxHeight() const {
  int32_t v = GetMinMaxSize().bottom;
  return v >= kNoMaximum ? 0 : v + FrameHeightShare();
}

int32_t TForm::GetMaxWidth() const {
  int32_t v = GetMinMaxSize().right;
  return v >= kNoMaximum ? 0 : v + FrameWidthShare();
}

int32_t TForm::SetMinHeight(int32_t v) {
  os::Rect limits = GetMinMaxSize();
  limits.top = v == 0 ? 0 : v - FrameHeightShare();
  SetMinMaxSize(limits);
  return limits.top;
}

int32_t TForm::SetMinWidth(int32_t v) {
  os::Rect limits = GetMinMaxSize();
  limits.left = v == 0 ? 0 : v - FrameWidthShare();
  SetMinMaxSize(limits);
  return limits.left;
}

int32_t TForm::SetMaxHeight(int32_t v) {
  os::Rect limits = GetMinMaxSize();
  limits.bottom = v == 0 ? kNoMaximum : v - FrameHeightShare();
  SetMinMaxSize(limits);
  return limits.bottom;
}

int32_t TForm::SetMaxWidth(int32_t v) {
  os::Rect limits = GetMinMaxSize();
  limits.right = v == 0 ? kNoMaximum : v - FrameWidthShare();
  SetMinMaxSize(limits);
  return limits.right;
}

void TForm::SetControlTrackResult(bool released_inside) {
  ControlTracked = true;
  ReleasedInside = released_inside;
}

TComponent* TForm::ComponentOfPane(LPane* pane) {
  if (!pane) return nullptr;
  if (auto* component = dynamic_cast<TComponent*>(pane)) return component;
  if (dynamic_cast<LControl*>(pane) && pane->GetSuperView()) return dynamic_cast<TComponent*>(pane->GetSuperView());
  return nullptr;
}

bool TForm::PaneLive(LPane* pane) const {
  if (!pane) return false;
  if (pane == static_cast<const LPane*>(this)) return true;
  std::vector<const LView*> stack{this};
  while (!stack.empty()) {
    const LView* view = stack.back();
    stack.pop_back();
    for (LPane* p : view->GetSubPanes()) {
      if (p == pane) return true;
      if (auto* v = dynamic_cast<const LView*>(p)) stack.push_back(v);
    }
  }
  return false;
}

void TForm::FireControlClick(bool released_inside) {
  LPane* last = LPane::GetLastPaneClicked();
  TComponent* component = ComponentOfPane(last);
  if (!component) return;
  os::Event event;
  event.global = os::GlobalMouse();
  event.window = GetSystemWindow();
  bool live = PaneLive(last) && last->IsEnabled() && last->IsVisible();
  TForm* self = this;
  if (released_inside && LPane::GetClickCount() == 1 && live) {
    component->FireClick();
    if (being_destroyed_ == self) return;
  }
  last = LPane::GetLastPaneClicked();
  if (last && PaneLive(last) && last->IsEnabled() && last->IsVisible() && ComponentOfPane(last) == component) {
    component->FireMouseUp(event);
  }
}

void TForm::ClickInContent(const os::Event& event) {
  if (!IsEnabled() || !IsVisible()) {
    os::Beep();
    return;
  }
  if (!IsWindowActive()) Select();
  TForm* self = this;
  InClick = true;
  os::Point port = event.global;
  GlobalToPortPoint(port);
  SMouseDownEvent down{event, port, port};

  // 1. The pane hit; the form's own click when none.
  LPane* pane = FindDeepestSubPaneContaining(port.h, port.v);
  if (!pane || pane == static_cast<LPane*>(this)) {
    LPane* saved = LPane::GetLastPaneClicked();
    UpdateClickCount(down);
    LPane::SetLastPaneClicked(saved);
    pane = this;
  }
  // 2. Its component.
  TComponent* component = ComponentOfPane(pane);
  // 3. Repeated or first click; the focus moves on a first click, and only
  // to a control that can hold it (a framework commander): a click on any
  // other pane (a button, a label, the form itself) leaves the focus where
  // it was, so that the focus and its events always agree.
  bool repeated = pane == LPane::GetLastPaneClicked();
  auto* commander = dynamic_cast<LCommander*>(pane);
  auto* windowed = dynamic_cast<TWinControl*>(pane);
  const bool takesFocus = commander != nullptr && pane != static_cast<LPane*>(this) &&
                          (windowed == nullptr || windowed->ClickGivesFocus());
  if (!repeated) {
    if (!takesFocus) {
      LPane::SetLastPaneClicked(pane);
    } else {
      // A click on the control that has the focus (reached by Tab, or
      // clicked before a click elsewhere that took no focus) moves none:
      // it neither loses the focus nor gains it.
      TComponent* previous = GetFocusedControl();
      const bool moves = previous != component;
      if (previous && moves) {
        SetFocusedControl(component);
        if (previous->OnExit.IsSet()) {
          previous->FireExit();
          if (being_destroyed_ == self) return;
        }
        if (GetFocusedControl() != component) {
          InClick = false;
          return;
        }
      }
      if (!LCommander::SwitchTarget(commander)) {
        InClick = false;
        return;
      }
      if (component && moves) {
        component->FireEnter();
        if (being_destroyed_ == self) return;
      }
      LPane::SetLastPaneClicked(pane);
    }
  }
  // 4.
  if (takesFocus) SetFocusedControl(component);
  // 5. Automatic drag, or the mouse-down event.
  if (component) {
    auto* control = dynamic_cast<TControl*>(component);
    os::Rect frame;
    if (control && control->OnStartDrag.IsSet() && control->CheckAutoDrag(frame)) {
      // The drag starts once the mouse moves with the button down.
      os::Event moved;
      bool moves = os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000) &&
                   moved.kind == os::EventKind::MouseMoved;
      if (moves) {
        int32_t saved_cursor = Screen ? Screen->Cursor.Get() : 0;
        if (Screen) Screen->Cursor.Set(15);
        TDragObject* drag_object = nullptr;
        control->OnStartDrag.Fire(control, drag_object);
        TObject* dragged = drag_object ? static_cast<TObject*>(drag_object) : static_cast<TObject*>(control);
        DragItem item{kDragFlavor, std::vector<uint8_t>(sizeof(void*))};
        std::memcpy(item.data.data(), &dragged, sizeof dragged);
        RunDrag({item});
        if (control->OnEndDrag.IsSet()) {
          os::Point mouse = os::GlobalMouse();
          control->OnEndDrag.Fire(control, GetDropTarget(), mouse.h, mouse.v);
        }
        delete drag_object;
        if (Screen) Screen->Cursor.Set(saved_cursor);
        if (being_destroyed_ == self) return;
        InClick = false;
        if (ClosePending) CloseNow();
        return;
      }
    } else if (component->OnMouseDown.IsSet() && pane->IsEnabled() && pane->IsVisible()) {
      SMouseDownEvent local = down;
      pane->PortToLocalPoint(local.whereLocal);
      component->FireMouseDown(local);
      if (being_destroyed_ == self) return;
      if (ClosePending) {
        InClick = false;
        CloseNow();
        return;
      }
      LPane* again = FindDeepestSubPaneContaining(port.h, port.v);
      if (!again) again = this;
      if (again != LPane::GetLastPaneClicked() && !(again == static_cast<LPane*>(this) && pane == again)) {
        InClick = false;
        return;
      }
      pane = again;
      component = ComponentOfPane(pane);
    }
  }
  // 6.
  ControlTracked = false;
  ReleasedInside = false;
  if (component) component->clicked_form = this;
  // 7. The pane's own click (controls track the mouse here).
  SMouseDownEvent local = down;
  pane->PortToLocalPoint(local.whereLocal);
  if (pane != static_cast<LPane*>(this)) {
    if (pane->IsEnabled() && pane->IsVisible()) pane->Click(local);
  } else {
    ClickSelf(local);
  }
  if (being_destroyed_ == self) return;
  // 8.
  if (ControlTracked && PaneLive(pane) && pane->IsEnabled() && pane->IsVisible()) {
    FireControlClick(ReleasedInside);
    if (being_destroyed_ == self) return;
  }
  // 9.
  if (repeated && LPane::GetClickCount() > 1 && component && PaneLive(pane) && pane->IsEnabled() &&
      pane->IsVisible()) {
    component->FireDblClick();
    if (being_destroyed_ == self) return;
  }
  // 10.
  InClick = false;
  if (ClosePending) CloseNow();
}

void TForm::EventMouseUp(const os::Event& event) {
  LPane* last = LPane::GetLastPaneClicked();
  if (!last || !PaneLive(last)) return;
  TComponent* component = ComponentOfPane(last);
  if (!component) return;
  os::Point port = event.global;
  GlobalToPortPoint(port);
  LPane* under = FindDeepestSubPaneContaining(port.h, port.v);
  if (!under) under = this;
  bool live = last->IsEnabled() && last->IsVisible();
  TForm* self = this;
  if (LPane::GetClickCount() == 1 && under == last && live) {
    component->FireClick();
    if (being_destroyed_ == self) return;
  }
  if (PaneLive(last) && last->IsEnabled() && last->IsVisible()) component->FireMouseUp(event);
}

void TForm::AdjustCursor(const os::Event& event) {
  os::Point port = event.global;
  GlobalToPortPoint(port);
  LPane* pane = FindDeepestSubPaneContaining(port.h, port.v);
  if (!pane) pane = this;
  TComponent* component = ComponentOfPane(pane);
  int32_t screen = Screen ? Screen->GetCursor() : 0;
  if (ProgramCursor && *ProgramCursor != 0) screen = *ProgramCursor;
  int32_t code = screen != 0 ? screen : component ? component->GetCursor() : 0;
  if (code == 0) {
    LWindow::AdjustCursor(event);
  } else {
    ShowCursorCode(code);
  }
  if (event.global == last_mouse_point_) return;
  last_mouse_point_ = event.global;
  if (TComponent* capture = GetMouseCapture()) {
    capture->FireMouseMove(event);
  } else if (component) {
    component->FireMouseMove(event);
  }
}

void TForm::ClickInGoAway(const os::Event& event) {
  if (!IsEnabled() || !IsVisible()) {
    os::Beep();
    return;
  }
  CancelOrClose(event);
}

void TForm::Show() {
  bool was_visible = IsVisible();
  const bool behind = !MayTakeFront();
  // The first control of the tab order takes the keyboard when the form
  // comes up, unless one had it before; it hears so, as every control the
  // focus comes to does (the events of a control's focus always agree).
  LCommander* entered = nullptr;
  if (!IsOnDuty() && !GetLatentSub()) {
    if (LCommander* first = FirstCommander()) {
      SetLatentSub(first);
      entered = first;
    }
  }
  LWindow::Show();
  if (LWindow::IsCollapsed()) Collapse(false);
  if (keep_in_front_ != nullptr && keep_in_front_->IsVisible()) {
    // Selected again, the front window keeps the keyboard (the system gave
    // it to the window just shown) and is never deactivated; this form takes
    // the target when it is selected itself.
    keep_in_front_->Select();
  } else {
    Select();
    // Selected, the form takes the keys where it keeps them.  One shown
    // while a modal window runs stands behind it, and the modal window
    // keeps the keys: the form takes them when the run's end selects it.
    if (IsWindowActive() && !IsOnDuty()) RestoreTarget();
  }
  TForm* self = this;
  if (!was_visible && IsVisible()) OnShow.Fire(static_cast<TWinControl*>(this));
  // The handler may have deleted the form, or the control with it: the
  // control hears it only if it is still the form's first.  A form that
  // came up behind the active window (LWindow::MayTakeFront) gave its
  // first control nothing yet.
  if (entered == nullptr || being_destroyed_ == self || FirstCommander() != entered) return;
  if (behind) return;
  if (TComponent* control = ComponentOfPane(dynamic_cast<LPane*>(entered))) control->FireEnter();
}

void TForm::ShowBehind(LWindow* front) {
  keep_in_front_ = front == this ? nullptr : front;
  try {
    Show();
  } catch (...) {
    keep_in_front_ = nullptr;
    throw;
  }
  keep_in_front_ = nullptr;
}

void TForm::Hide() {
  bool was_visible = IsVisible();
  LWindow::Hide();
  if (was_visible && !IsVisible()) OnHide.Fire(static_cast<TWinControl*>(this));
}

void TForm::Activate() {
  bool was_active = IsWindowActive();
  LWindow::Activate();
  if (install_form_menu) install_form_menu(FormMenu);
  if (!was_active && IsWindowActive()) OnActivate.Fire(static_cast<TWinControl*>(this));
}

void TForm::Deactivate() {
  bool was_active = IsWindowActive();
  LWindow::Deactivate();
  if (was_active && !IsWindowActive()) OnDeactivate.Fire(static_cast<TWinControl*>(this));
}

void TForm::DoSetZoom(bool to_standard) {
  bool allow = true;
  TForm* self = this;
  OnZoom.Fire(static_cast<TWinControl*>(this), to_standard, allow);
  if (being_destroyed_ == self || !allow) return;
  LWindow::DoSetZoom(to_standard);
}

bool TForm::CalcStandardBounds(os::Rect& standard) const {
  LWindow::CalcStandardBounds(standard);
  os::Rect limits = GetMinMaxSize();
  if (limits.bottom < kNoMaximum) standard.bottom = standard.top + std::min(standard.Height(), limits.bottom);
  if (limits.right < kNoMaximum) standard.right = standard.left + std::min(standard.Width(), limits.right);
  return standard == GetContentBounds();
}

void TForm::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  if (dw == 0 && dh == 0) return;
  LWindow::ResizeFrameBy(dw, dh, refresh);
  GetSystemWindow()->InvalidateAll();
  OnResize.Fire(static_cast<TWinControl*>(this));
}

void TForm::SystemMoved() { OnMove.Fire(static_cast<TWinControl*>(this)); }

void TForm::DrawSelf(gfx::Port& port) {
  LWindow::DrawSelf(port);
  FirePaint();
}

os::Rect TForm::GetAlignArea() const {
  os::Rect area = CAligner::GetAlignArea();
  area.top += MenuBarHeight;
  return area;
}

bool TForm::ObeyCommand(CommandT command, void* parameter) {
  bool passes = command == 1 || command == 10 || command == 27;
  if (FormMenu && menu_obey_command) {
    bool handled = menu_obey_command(FormMenu, command, parameter);
    if (handled || !passes) return handled;
  }
  if (Modal) return true;
  return LWindow::ObeyCommand(command, parameter);
}

void TForm::FindCommandStatus(CommandT command, CommandStatus& status) {
  bool passes = command == 1 || command == 10 || command == 27;
  if (FormMenu && menu_command_status) {
    bool answered = menu_command_status(FormMenu, command, status);
    if (answered && (!passes || status.enabled)) return;
  }
  if (Modal) {
    status.enabled = false;
    return;
  }
  LWindow::FindCommandStatus(command, status);
}

// --- the runs of dialogs' forms ----------------------------------------------------------

namespace {
DialogFormRunner* dialog_form_runner = nullptr;
}  // namespace

DialogFormRunner* SetDialogFormRunner(DialogFormRunner* runner) {
  return std::exchange(dialog_form_runner, runner);
}

TForm* RunDialogForm(std::unique_ptr<TForm>& form, int32_t& answer) {
  if (dialog_form_runner != nullptr) return dialog_form_runner->Run(std::move(form), answer);
  answer = form->ShowModal();
  return form.get();
}

}  // namespace zelk
