// Event dispatch by window part.
#include "platform/framework/application.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/framework/periodical.h"
#include "platform/framework/window.h"
#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

LApplication* LApplication::current_ = nullptr;

namespace {
// The windows of the modal runs going on, the innermost last.
std::vector<LWindow*>& ModalRuns() {
  static std::vector<LWindow*> runs;
  return runs;
}
// Whom each run is for, and whether it was ended from outside, by place.
struct RunOwner {
  const void* owner = nullptr;
  bool ended = false;
};
std::vector<RunOwner>& RunOwners() {
  static std::vector<RunOwner> owners;
  return owners;
}
// The window asked to come to the front during a modal run, for its end.
LWindow*& SelectedDuringRun() {
  static LWindow* window = nullptr;
  return window;
}
}  // namespace

namespace {
// The window a modal window opening now belongs to: the one in front, menus,
// help tags and floating windows left out; null for none.
LWindow* OwnerOfModal(const LWindow* modal) {
  for (LWindow* window : LWindow::AllWindows()) {
    if (window == modal || !window->IsVisible() || window->HasAttribute(window_attr::kFloating)) continue;
    const os::WindowKind kind = window->GetSystemWindow()->Kind();
    if (kind == os::WindowKind::Popup || kind == os::WindowKind::Tooltip) continue;
    return window;
  }
  return nullptr;
}
}  // namespace

std::function<const void*()> LApplication::modal_run_owner;

LApplication::ModalRun::ModalRun(LWindow* window) : place_(ModalRuns().size()) {
  ModalRuns().push_back(window);
  RunOwners().resize(place_);
  RunOwners().push_back({modal_run_owner ? modal_run_owner() : nullptr, false});
  if (window) window->SetModalFor(OwnerOfModal(window));
}

LApplication::ModalRun::~ModalRun() {
  // Runs end in the reverse order they began; the entry is left by place,
  // since a window that went during its run is no longer named in it.
  auto& runs = ModalRuns();
  if (runs.size() <= place_) return;
  if (runs[place_]) runs[place_]->SetModalFor(nullptr);
  runs.resize(place_);
  RunOwners().resize(place_);
  // The window opened from the dialog (a display window, a chart) comes to
  // the front and takes the keys now; under a run still going on it waits
  // again.
  LWindow* selected = std::exchange(SelectedDuringRun(), nullptr);
  if (selected && selected->IsVisible()) selected->Select();
}

bool LApplication::ModalRun::Ended() const {
  const auto& owners = RunOwners();
  return place_ < owners.size() && owners[place_].ended;
}

void LApplication::EndModalRunsOf(const void* owner) {
  if (owner == nullptr) return;
  for (RunOwner& run : RunOwners())
    if (run.owner == owner) run.ended = true;
}

void LApplication::ForgetModalWindow(LWindow* window) {
  auto& runs = ModalRuns();
  std::replace(runs.begin(), runs.end(), window, static_cast<LWindow*>(nullptr));
  if (SelectedDuringRun() == window) SelectedDuringRun() = nullptr;
}

void LApplication::SelectWhenModalRunEnds(LWindow* window) {
  // A window modal without a run of its own ends no run to wait for.
  if (ModalDepth() > 0) SelectedDuringRun() = window;
}

size_t LApplication::ModalDepth() { return ModalRuns().size(); }

LApplication::LApplication() : LCommander(nullptr) {
  current_ = this;
  SetDefaultCommander(this);
  SwitchTarget(this);
}

LApplication::~LApplication() {
  if (current_ == this) current_ = nullptr;
  if (GetTarget() == this) ResetTargetChain();
}

void LApplication::Run() {
  running_ = true;
  while (running_) ProcessNextEvent(LPeriodical::AnyIdlers() ? 16 : 500);
}

void (*LApplication::event_observer)(const os::Event& event) = nullptr;

bool LApplication::ProcessNextEvent(uint32_t timeout_ms) {
  os::Event event;
  bool got = os::WaitNextEvent(event, timeout_ms);
  if (got) {
    if (event_observer) event_observer(event);
    DispatchEvent(event);
    LPeriodical::DevoteTimeToRepeaters(event);
  } else {
    event.kind = os::EventKind::None;
    event.when = os::Ticks();
    event.global = os::GlobalMouse();
    LPeriodical::DevoteTimeToIdlers(event);
  }
  UpdateWindows();
  return got;
}

void LApplication::ProcessMessages() {
  if (!os::EventAvailable()) {
    // Nothing to do yet: sleep until an event or a timer instead of spinning.
    ProcessNextEvent(ModalWaitTime());
  }
  for (int round = 0; round < 100 && os::EventAvailable(); ++round) ProcessNextEvent(0);
  os::Event idle;
  idle.when = os::Ticks();
  idle.global = os::GlobalMouse();
  LPeriodical::DevoteTimeToIdlers(idle);
  UpdateWindows();
}

void LApplication::DispatchEvent(const os::Event& event) {
  LWindow* window = LWindow::FetchWindowObject(event.window);
  switch (event.kind) {
    case os::EventKind::MouseDown: HandleMouseDown(event); break;
    case os::EventKind::MouseUp: HandleMouseUp(event); break;
    case os::EventKind::MouseMoved: HandleMouseMoved(event); break;
    case os::EventKind::MouseLeft: LPane::SetHotPane(nullptr); break;
    case os::EventKind::Wheel: HandleWheel(event); break;
    case os::EventKind::KeyDown:
    case os::EventKind::AutoKey:
    case os::EventKind::TextInput:
      // While a modal window runs, the keys are its own.
      if (LWindow* modal = FrontModalWindow();
          modal && (!modal->IsWindowActive() || !modal->GetSystemWindow()->IsOnScreen()))
        BringModalForward(modal);
      HandleKeyEvent(event);
      break;
    case os::EventKind::KeyUp: HandleKeyUp(event); break;
    // An activation waits in the queue while a modal run or a task's call
    // goes on, and the program may have chosen another window meanwhile:
    // only one the window system still holds counts.
    case os::EventKind::Activate:
      if (window && event.window->IsActive()) ActivateFromSystem(*window);
      break;
    case os::EventKind::Deactivate:
      if (window && !event.window->IsActive()) {
        window->Deactivate();
        LWindow::UserLeft();
      }
      break;
    case os::EventKind::WindowMoved:
      if (window) window->SystemMoved();
      break;
    case os::EventKind::WindowResized:
      if (window) window->SystemResized();
      break;
    case os::EventKind::CloseBox:
      if (window && AllowClickIn(window)) window->ClickInGoAway(event);
      break;
    case os::EventKind::ZoomBox:
      if (window && window->HasAttribute(window_attr::kZoomable)) window->DoSetZoom(!window->IsZoomed());
      break;
    case os::EventKind::CollapseBox:
      break;
    case os::EventKind::OpenDocuments: OpenDocuments(event.files); break;
    case os::EventKind::Quit: DoQuit(); break;
    case os::EventKind::Wake:
    case os::EventKind::None: break;
  }
}

void LApplication::ActivateFromSystem(LWindow& window) {
  LWindow* modal = FrontModalWindow();
  if (modal && modal != &window && !window.HasAttribute(window_attr::kFloating)) {
    // While a modal window runs, no other window of ours becomes active.
    BringModalForward(modal);
    return;
  }
  if (!window.IsWindowActive()) window.ActivateFromSystem();
}

LWindow* LApplication::FrontModalWindow() {
  const auto& runs = ModalRuns();
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (*it && (*it)->IsVisible()) return *it;
  }
  for (LWindow* w : LWindow::AllWindows()) {
    if (w->IsVisible() && w->IsModalWindow()) return w;
  }
  return nullptr;
}

void LApplication::BringModalForward(LWindow* modal) {
  modal->GetSystemWindow()->BringBack();
  modal->Select();
}

bool LApplication::AllowClickIn(LWindow* window) const {
  LWindow* modal = FrontModalWindow();
  if (!modal || modal == window || window->HasAttribute(window_attr::kFloating)) return true;
  os::Beep();
  // The dialog that holds the application comes forward.
  BringModalForward(modal);
  return false;
}

void LApplication::HandleMouseDown(const os::Event& event) {
  LWindow* window = LWindow::FetchWindowObject(event.window);
  if (!window || !AllowClickIn(window)) return;
  window->HandleClick(event, window->FindWindowPart(event.global));
}

void LApplication::HandleMouseUp(const os::Event& event) {
  if (LWindow* window = LWindow::FetchWindowObject(event.window)) window->EventMouseUp(event);
}

void LApplication::HandleMouseMoved(const os::Event& event) {
  if (LWindow* window = LWindow::FetchWindowObject(event.window)) {
    window->AdjustCursor(event);
  } else {
    AdjustCursor(event);
  }
}

void LApplication::HandleWheel(const os::Event& event) {
  LWindow* window = LWindow::FetchWindowObject(event.window);
  if (!window || !window->IsVisible()) return;
  // While a modal dialog runs, the windows behind it stay as they are.
  LWindow* modal = FrontModalWindow();
  if (modal && modal != window && !window->HasAttribute(window_attr::kFloating)) return;
  int32_t h = event.wheel_h, v = event.wheel_v;
  // With Shift the wheel scrolls sideways, turning towards the user to the right.
  if (h == 0 && (event.modifiers & (os::modifier::kShift | os::modifier::kRightShift))) {
    h = -v;
    v = 0;
  }
  if (h == 0 && v == 0) return;
  // The pane under the pointer takes the turn, or the nearest view around
  // it that scrolls.
  os::Point port = event.global;
  window->GlobalToPortPoint(port);
  for (LPane* pane = window->FindDeepestSubPaneContaining(port.h, port.v); pane; pane = pane->GetSuperView()) {
    if (pane->WheelMoved(h, v)) return;
  }
}

void LApplication::HandleKeyEvent(const os::Event& event) {
  if (LCommander* target = GetTarget()) target->ProcessKeyPress(event);
}

void LApplication::AdjustCursor(const os::Event& event) {
  static os::Cursor arrow(os::StandardCursor::Arrow);
  arrow.Show();
}

void LApplication::UpdateWindows() {
  for (LWindow* window : LWindow::AllWindows()) {
    window->UpdatePort();
    if (window->GetSystemWindow()->HasDirtyRegion()) window->GetSystemWindow()->Present();
  }
}

}  // namespace zelk
