// The breakpoints dialog: the stop lines of the workspace's functions, and
// clearing the ones the user picks.
#include "environment/inspection/breakpoints_dialog.h"

#include <algorithm>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "components/base/message_box_hook.h"
#include "components/controls/buttons.h"
#include "components/lists/list_box.h"
#include "environment/inspection/breakpoint_entries.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/inspection/workspace_inspector.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"
#include "platform/gfx/port.h"

namespace zelk {

namespace {

constexpr size_t kFirstStopRoom = 1000;
// Lines beyond this many are not looked for (no function of a workspace
// has them).
constexpr size_t kMostStopLines = size_t(1) << 24;
constexpr int kStopsTruncated = 20;
constexpr char kNotFoundMessage[] = "Could not clear breakpoints - function not found";
// The face grey and the frame of the theme's panes (a page control's sheet).
constexpr int32_t kDialogFace = 0xDDDDDD;
constexpr gfx::RGBColor kDialogFrame{0x4444, 0x4444, 0x4444};

template <typename Pane>
Pane* FindPane(TForm& form, PaneIDT id) {
  auto* pane = dynamic_cast<Pane*>(form.FindPaneByID(id));
  if (pane == nullptr) throw LException(OSType("nilP"));
  return pane;
}

bool IsFunctionOrOperatorClass(int nameClass) {
  const int c = nameClass & 0x7F;
  return c <= 2 || (c >= 11 && c <= 14);
}

}  // namespace

TAPLBreakpointsDlg::TAPLBreakpointsDlg(TComponent* owner, APLShell& shell)
    : TForm(owner, kView), shell_(shell), link_(MakeEditorTaskLink(shell.task)) {
  stops_ = FindPane<TListBox>(*this, 5004);
  clearSelected_ = FindPane<TButton>(*this, 5005);
  clearAll_ = FindPane<TButton>(*this, 5006);
  toClear_ = FindPane<TListBox>(*this, 5007);
  ok_ = FindPane<TButton>(*this, 5001);
  cancel_ = FindPane<TButton>(*this, 5002);
  stops_->OnChange.Set(this, &TAPLBreakpointsDlg::ListChanged);
  clearSelected_->OnClick.Set(this, &TAPLBreakpointsDlg::ClearSelectedClick);
  clearAll_->OnClick.Set(this, &TAPLBreakpointsDlg::ClearAllClick);
  ok_->OnClick.Set(this, &TAPLBreakpointsDlg::OKClick);
  cancel_->OnClick.Set(this, &TAPLBreakpointsDlg::CancelClick);
  ok_->Default.Set(true);
  cancel_->SetCancel(true);
  CloseClicksCancel = true;
  SetColor(kDialogFace);
  stops_->SetBorderStyle(1);
  toClear_->SetBorderStyle(1);
  stops_->Clear();
  toClear_->Clear();
  Fill();
  UpdateButtons();
}

TAPLBreakpointsDlg::~TAPLBreakpointsDlg() = default;

void TAPLBreakpointsDlg::Fill() {
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(shell_.task);
  if (!inspector || !link_) return;
  std::vector<ExplorerSymbol> functions;
  for (ExplorerSymbol& symbol : inspector->NamedSymbols())
    if (IsFunctionOrOperatorClass(symbol.nameClass) && !(symbol.valueFlags & kLockedFlag))
      functions.push_back(std::move(symbol));
  // In the order of the names' internal characters, as the task lists them.
  std::sort(functions.begin(), functions.end(), [](const ExplorerSymbol& a, const ExplorerSymbol& b) {
    return HostToInternalString(a.name) < HostToInternalString(b.name);
  });
  for (const ExplorerSymbol& function : functions) {
    std::vector<uint8_t> stops(kFirstStopRoom);
    int result = link_->GetStopLines(function.name, stops);
    while (result == kStopsTruncated && stops.size() < kMostStopLines) {
      stops.assign(stops.size() * 8, 0);
      result = link_->GetStopLines(function.name, stops);
    }
    if (result != 0 || std::none_of(stops.begin(), stops.end(), [](uint8_t s) { return s != 0; })) continue;
    std::string definition;
    if (link_->GetDefinition(function.name, definition) != 0 || definition.empty()) continue;
    for (const std::string& entry : BreakpointEntriesOf(function.name, stops, InternalToScreenString(definition)))
      stops_->Items().Add(AnsiString(entry.c_str(), int32_t(entry.size())));
  }
}

void TAPLBreakpointsDlg::DrawSelf(gfx::Port& port) {
  TForm::DrawSelf(port);
  const os::Rect f = CalcLocalFrameRect();
  const gfx::RGBColor fore = port.ForeColor();
  port.PenNormal();
  port.RGBForeColor(kDialogFrame);
  port.FrameRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor(fore);
}

void TAPLBreakpointsDlg::UpdateButtons() {
  clearAll_->Enabled.Set(stops_->Items().GetCount() > 0);
  clearSelected_->Enabled.Set(stops_->GetSelCount() > 0);
}

void TAPLBreakpointsDlg::ClearSelected() {
  for (int32_t i = stops_->Items().GetCount() - 1; i >= 0; --i) {
    if (!stops_->GetSelected(i)) continue;
    toClear_->Items().Add(stops_->Items().Get(i));
    stops_->Items().Delete(i);
  }
  UpdateButtons();
}

void TAPLBreakpointsDlg::ClearAll() {
  for (int32_t i = 0; i < stops_->Items().GetCount(); ++i) toClear_->Items().Add(stops_->Items().Get(i));
  stops_->Clear();
  UpdateButtons();
}

void TAPLBreakpointsDlg::OK() {
  FrontEnd* frontEnd = FrontEnd::Current();
  std::vector<std::string> failures;
  for (int32_t i = 0; i < toClear_->Items().GetCount(); ++i) {
    const std::string entry = toClear_->Items().Get(i).ToStdString();
    std::string name;
    int32_t line = 0;
    if (!ReadBreakpointEntry(entry, name, line)) {
      if (frontEnd) frontEnd->MessageBox(kNotFoundMessage, kErrorCaption, msgbox::kError);
      return;
    }
    const int result = link_ ? link_->SetStopLine(name, line, false) : 68;
    if (result != 0) {
      failures.push_back(name + "[" + std::to_string(line) + "]");
      continue;
    }
    const std::string internalName = HostToInternalString(name);
    shell_.BroadcastToWindows(window_kind::kAny, kStopLinesChangedMessage, line,
                              reinterpret_cast<intptr_t>(&internalName));
  }
  if (!failures.empty() && frontEnd) {
    std::string text = "Could not clear the breakpoints at";
    for (const std::string& failure : failures) text += " " + failure;
    frontEnd->MessageBox(text, kErrorCaption, msgbox::kError);
  }
  ModalResult = 1;
}

void TAPLBreakpointsDlg::ListChanged(TObject*) { UpdateButtons(); }
void TAPLBreakpointsDlg::ClearSelectedClick(TObject*) { ClearSelected(); }
void TAPLBreakpointsDlg::ClearAllClick(TObject*) { ClearAll(); }
void TAPLBreakpointsDlg::OKClick(TObject*) { OK(); }
void TAPLBreakpointsDlg::CancelClick(TObject*) { ModalResult = 2; }

}  // namespace zelk
