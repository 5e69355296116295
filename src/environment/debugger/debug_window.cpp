// The debugger window: the stop's note, the state indicator's list, the
// frames shown in the editor pane, resuming and stepping, clearing the
// stack.
#include "environment/debugger/debug_window.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/reports.h"
#include "base/charset.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/base/string_colour_helpers.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/controls/panels.h"
#include "components/controls/resize_handle.h"
#include "components/controls/spin_edit.h"
#include "components/graphics/fonts.h"
#include "components/lists/list_box.h"
#include "environment/debugger/stop_note.h"
#include "environment/windows/inspection_commands.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

constexpr int kCautionBox = 129;       // OK, caution icon
constexpr int kOkCancelBox = 130;      // OK and Cancel, caution icon
constexpr int kYesNoCancelBox = 136;   // Yes, No and Cancel, caution icon
constexpr size_t kLongestName = 30;
// The state indicator's levels the list shows.
constexpr int kListedLevels = 20;

enum : PaneIDT {
  kResumePane = 5016,
  kStepOverPane = 5017,
  kStepInPane = 5018,
  kRunToEndPane = 5019,
  kInterruptPane = 5020,
  kStatusIconPane = 5023,
  kClearPane = 5024,
  kButtonStripPane = 5026,
  kStackListPane = 5030,
  kNotePane = 5031,
  kLineFieldPane = 5032,
  kLineLabelPane = 5033,
  kStatusStripPane = 5060,
  kLineArrowsPane = 5101,
  kResizeHandlePane = 5102,
};

template <typename Pane>
Pane* Find(TForm& form, PaneIDT id) {
  auto* pane = dynamic_cast<Pane*>(form.FindPaneByID(id));
  if (pane == nullptr) throw LException(OSType("nilP"));
  return pane;
}

std::string Replace(std::string format, const std::string& value) {
  const size_t at = format.find("%s");
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

}  // namespace

TAPLDebugWin::TAPLDebugWin(TComponent* owner) : TAPLEditWin(owner, kDebugViewId) {
  SetWindowKind(window_kind::kDebugger);
  retitle = false;
  SetTitle("Debug");
  resume_ = Find<TButton>(*this, kResumePane);
  stepOver_ = Find<TButton>(*this, kStepOverPane);
  stepIn_ = Find<TButton>(*this, kStepInPane);
  runToEnd_ = Find<TButton>(*this, kRunToEndPane);
  interrupt_ = Find<TButton>(*this, kInterruptPane);
  clear_ = Find<TButton>(*this, kClearPane);
  icon_ = Find<TMessageIcon>(*this, kStatusIconPane);
  note_ = Find<TLabel>(*this, kNotePane);
  stackList_ = Find<TListBox>(*this, kStackListPane);
  lineField_ = Find<TCSpinEdit>(*this, kLineFieldPane);
  lineArrows_ = Find<TCSpinEditArrows>(*this, kLineArrowsPane);
  buttonStrip_ = Find<TPanel>(*this, kButtonStripPane);
  // The handle between the list and the function: the status strip and
  // the list on its left, the header, the buttons and the function (at
  // least 200 pixels wide) on its right.
  auto* handle = Find<CResizeHandle>(*this, kResizeHandlePane);
  handle->AddPane(Find<LPane>(*this, kStatusStripPane), false, true, 0);
  handle->AddPane(Find<LPane>(*this, kStackListPane), false, true, 0);
  handle->AddPane(Find<LPane>(*this, kMarginPane), true, true, 200);
  handle->AddPane(Find<LPane>(*this, kInfoPane), true, true, 0);
  handle->AddPane(Find<LPane>(*this, kButtonStripPane), true, true, 0);
  // The header label is measured again when the handle has moved.
  handle->AddListener(this);
  lineField_->SetArrows(lineArrows_);
  resume_->OnClick.Set(this, &TAPLDebugWin::ResumeClick);
  stepOver_->OnClick.Set(this, &TAPLDebugWin::StepOverClick);
  stepIn_->OnClick.Set(this, &TAPLDebugWin::StepInClick);
  runToEnd_->OnClick.Set(this, &TAPLDebugWin::RunToEndClick);
  interrupt_->OnClick.Set(this, &TAPLDebugWin::InterruptClick);
  clear_->OnClick.Set(this, &TAPLDebugWin::ClearClick);
  stackList_->OnChange.Set(this, &TAPLDebugWin::StackSelectionChanged);
  lineField_->OnKeyPress.Set(this, &TAPLDebugWin::LineFieldKeyPress);
  // A step of the line arrows reports itself as leaving the field does: the
  // number they show becomes the resume line, as a typed one and Return.
  lineField_->OnExit.Set(this, &TAPLDebugWin::LineFieldExit);
  stackList_->Clear();
  if (FrontEnd* frontEnd = FrontEnd::Current(); frontEnd && frontEnd->mainForm) {
    if (TFont* font = frontEnd->mainForm->GetDialogFont()) {
      stackList_->Font.Set(font);
      note_->Font.Set(font);
    }
  }
  note_->SetColor(0xDDDDDD);
  // The strip's units in their order: the buttons, then the line field
  // with its label and arrows, kept as the view places them.
  const int32_t stripTop = Find<LPane>(*this, kButtonStripPane)->GetFrameLocation().v;
  auto unitOf = [this, stripTop](std::initializer_list<PaneIDT> ids) {
    StripUnit unit;
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (PaneIDT id : ids) {
      LPane* pane = Find<LPane>(*this, id);
      left = std::min(left, pane->GetFrameLocation().h);
      right = std::max(right, pane->GetFrameLocation().h + pane->GetFrameWidth());
      unit.panes.push_back(pane);
    }
    for (LPane* pane : unit.panes)
      unit.offsets.push_back({pane->GetFrameLocation().h - left, pane->GetFrameLocation().v - stripTop});
    unit.width = right - left;
    stripUnits_.push_back(std::move(unit));
  };
  for (PaneIDT id : {kResumePane, kStepOverPane, kStepInPane, kRunToEndPane, kInterruptPane, kClearPane}) unitOf({id});
  unitOf({kLineLabelPane, kLineFieldPane, kLineArrowsPane});
  OnResize.Set(this, &TAPLDebugWin::FormResize);
  const SettingsBlock* s = FrontEnd::Current() ? &FrontEnd::Current()->settings.block : nullptr;
  if (!s || s->debug_win_default_w < 1) {
    const os::Rect screen = os::ScreenBounds();
    Left.Set((screen.Width() - Width.Get()) / 2);
    Top.Set((screen.Height() - Height.Get()) / 2);
  } else {
    Left.Set(s->debug_win_default_x);
    Top.Set(s->debug_win_default_y);
    Width.Set(s->debug_win_default_w);
    Height.Set(s->debug_win_default_h);
  }
  LayOutButtons();
}

void TAPLDebugWin::LayOutButtons() {
  // The gap around and between the units, and the height of a row.
  constexpr int32_t kGap = 4, kRowHeight = 26;
  auto* strip = Find<LPane>(*this, kButtonStripPane);
  auto* margin = Find<LPane>(*this, kMarginPane);
  const int32_t width = strip->GetFrameWidth();
  int32_t x = kGap, top = 0;
  for (const StripUnit& unit : stripUnits_) {
    // A unit that does not fit the rest of its row begins the next (one
    // wider than the strip stands alone in its row).
    if (x > kGap && x + unit.width > width - kGap) {
      x = kGap;
      top += kRowHeight;
    }
    for (size_t i = 0; i < unit.panes.size(); ++i)
      unit.panes[i]->PlaceInSuperFrameAt(x + unit.offsets[i].h, top + unit.offsets[i].v, false);
    x += unit.width + kGap;
  }
  const int32_t height = top + kRowHeight + kGap;
  const int32_t dh = height - strip->GetFrameHeight();
  if (dh != 0) {
    strip->ResizeFrameBy(0, dh, false);
    margin->MoveBy(0, dh, false);
    margin->ResizeFrameBy(0, -dh, false);
    margin->Refresh();
  }
  strip->Refresh();
}

void TAPLDebugWin::ListenToMessage(MessageT message, void* parameter) {
  TAPLEditWin::ListenToMessage(message, parameter);
  if (message == kResizeHandleMoved) LayOutButtons();
}

os::Rect DebuggerFrame(const os::Rect& session, os::Point size, os::Point minimum, const os::Rect& area) {
  const int32_t width = std::min(size.h, area.Width()), height = std::min(size.v, area.Height());
  const int32_t minWidth = std::min(minimum.h, width), minHeight = std::min(minimum.v, height);
  struct Candidate {
    os::Rect frame;
    int64_t covered = 0;  // of the session, in square pixels
    int64_t lost = 0;     // of the window's own size
  };
  auto candidate = [&](int32_t top, int32_t left, int32_t w, int32_t h) {
    Candidate c;
    c.frame = {top, left, top + h, left + w};
    const os::Rect over = c.frame.Intersect(session);
    c.covered = over.IsEmpty() ? 0 : int64_t(over.Width()) * over.Height();
    c.lost = int64_t(width) * height - int64_t(w) * h;
    return c;
  };
  const int32_t alignedTop = std::clamp(session.top, area.top, area.bottom - height);
  const int32_t alignedLeft = std::clamp(session.left, area.left, area.right - width);
  // Each side's room, within the window's own size and its minimum: a
  // window narrower than its minimum stands at the area's edge over the
  // session instead.
  const int32_t right = std::clamp(area.right - session.right, minWidth, width);
  const int32_t below = std::clamp(area.bottom - session.bottom, minHeight, height);
  const int32_t left = std::clamp(session.left - area.left, minWidth, width);
  const int32_t above = std::clamp(session.top - area.top, minHeight, height);
  // In the order preferred where they serve alike.
  const Candidate sides[] = {
      candidate(alignedTop, std::min(session.right, area.right - right), right, height),
      candidate(std::min(session.bottom, area.bottom - below), alignedLeft, width, below),
      candidate(alignedTop, std::max(session.left - left, area.left), left, height),
      candidate(std::max(session.top - above, area.top), alignedLeft, width, above),
  };
  const Candidate* best = nullptr;
  for (const Candidate& c : sides)
    if (c.covered == 0 && (!best || c.lost < best->lost)) best = &c;
  if (best) return best->frame;
  // No room anywhere: on the right or below, over the session's end of its
  // lines or its last lines, whichever covers less; never over its menus.
  return sides[1].covered < sides[0].covered ? sides[1].frame : sides[0].frame;
}

void TAPLDebugWin::PlaceBeside(const TForm& session) {
  const SettingsBlock* s = FrontEnd::Current() ? &FrontEnd::Current()->settings.block : nullptr;
  if (s && s->debug_win_default_w >= 1) return;
  const os::Rect beside{session.GetTop(), session.GetLeft(), session.GetTop() + session.GetHeight(),
                        session.GetLeft() + session.GetWidth()};
  const os::Rect frame = DebuggerFrame(beside, {GetWidth(), GetHeight()}, {GetMinWidth(), GetMinHeight()},
                                       os::WorkArea());
  Width.Set(frame.Width());
  Height.Set(frame.Height());
  Left.Set(frame.left);
  Top.Set(frame.top);
}

TButton& TAPLDebugWin::ButtonOf(PaneIDT id) const {
  for (TButton* button : {resume_, stepOver_, stepIn_, runToEnd_, interrupt_, clear_})
    if (button->GetPane()->GetPaneID() == id) return *button;
  throw LException(OSType("nilP"));
}

bool TAPLDebugWin::TaskIdle() const {
  return task && task->IsWaitingForInput() && !(task->GetState() & APLTask::kBusyStateBits);
}

std::string TAPLDebugWin::WorkspaceName() const { return task ? task->GetWorkspaceName() : std::string(); }

void TAPLDebugWin::SetNote(const std::string& text, int32_t colour, bool aplText) {
  ShowStopNote(*note_, text, colour, aplText);
  note_->Visible.Set(true);
}

void TAPLDebugWin::SetStatusIcon(int icon) {
  statusIcon_ = icon;
  icon_->SetIcon(StopIconPicture(icon));
  icon_->Refresh();
}

void TAPLDebugWin::EnableButton(PaneIDT id, bool on) { ButtonOf(id).Enabled.Set(on); }

void TAPLDebugWin::EnableStepping(bool on) {
  for (TButton* button : {stepOver_, stepIn_, runToEnd_}) button->Enabled.Set(on);
  lineField_->Enabled.Set(on);
  buttonStrip_->Enabled.Set(on || resume_->Enabled.Get() || interrupt_->Enabled.Get());
}

void TAPLDebugWin::NotifyStopped(int kind, const std::optional<std::string>& message) {
  if (kind == debug_stop::kBreakpoint) {
    SetNote("\r\nBreakpoint hit", stop_colour::kStop);
    SetStatusIcon(debug_icon::kBreakpoint);
  } else if (kind == debug_stop::kStep) {
    SetNote("\r\n(Stepped)", stop_colour::kStop);
    SetStatusIcon(-1);
  } else {
    if (message)
      SetNote(*message, stop_colour::kError, true);
    else
      SetNote("\r\n(Error message not available)", stop_colour::kError);
    SetStatusIcon(debug_icon::kErrorOrDamaged);
  }
}

void TAPLDebugWin::FillStackList(const std::string& text) {
  stackList_->Clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(at, end - at);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (!entry.empty()) stackList_->GetItems()->Add(AnsiString(entry.c_str()));
    at = end + 1;
  }
}

void TAPLDebugWin::ExecutionStarted() {
  resumeLine_ = -1;
  currentLine_ = -1;
  stoppedName_.clear();
  Margin()->SetCurrentLine(-1);
  TextPane()->SetReadOnly(true);
  stackList_->Enabled.Set(false);
  for (TButton* button : {resume_, stepOver_, stepIn_, runToEnd_, clear_}) button->Enabled.Set(false);
  interrupt_->Enabled.Set(true);
  lineField_->Enabled.Set(false);
  buttonStrip_->Enabled.Set(true);
  SetStatusIcon(-1);
  note_->Visible.Set(false);
}

void TAPLDebugWin::StoppedAwaitingInput() {
  if (task && (task->GetState() & APLTask::kBusyStateBits)) return;
  enum { kUsable, kWorkspaceFull, kDamaged, kNoStateIndicator } state = kUsable;
  if (task && task->IsSIDamaged()) {
    state = kDamaged;
  } else {
    const std::optional<std::string> text =
        task ? task->GetSIText(kListedLevels, 0, false) : std::optional<std::string>(std::string());
    if (!text) {
      FillStackList("Could not fetch\r\n)SI stack,\r\nworkspace full");
      state = kWorkspaceFull;
    } else {
      FillStackList(*text);
      if (stackList_->GetItems()->GetCount() == 0) state = kNoStateIndicator;
    }
  }
  stoppedName_.clear();
  resumeLine_ = -1;
  note_->Visible.Set(true);
  if (state == kUsable) {
    stackList_->Enabled.Set(true);
    TextPane()->SetReadOnly(false);
    selecting_ = true;
    stackList_->SetItemIndex(0);
    selecting_ = false;
    shownName_.clear();
    ShowSelectedFrame();
    stoppedName_ = shownName_;
    resumeLine_ = currentLine_;
    lineField_->MinValue.Set(1);
    lineField_->MaxValue.Set(std::max<int32_t>(1, int32_t(Document().Lines().size())));
    lineField_->Value.Set(resumeLine_);
    clear_->Enabled.Set(true);
    resume_->Enabled.Set(true);
    interrupt_->Enabled.Set(false);
    HandleSessionMessage(session_message::kWorkspaceRenamed, 0, 0);
    return;
  }
  static constexpr struct {
    const char* note;
    int icon;
    const char* entry;
  } kEnds[] = {
      {"", -1, ""},
      {"\r\n(Cannot debug, workspace full)", -1, "WS FULL"},
      {"\r\nCannot resume, )SI DAMAGE", debug_icon::kErrorOrDamaged, ")SI DAMAGE"},
      {"\r\nExecution finished", debug_icon::kFinished, "No )SI"},
  };
  const auto& end = kEnds[state];
  SetNote(end.note, stop_colour::kStop);
  SetStatusIcon(end.icon);
  stackList_->Clear();
  stackList_->GetItems()->Add(end.entry);
  shownName_.clear();
  TextPane()->SetReadOnly(false);
  Document().Load("No function to display", true, "");
  TextPane()->SetReadOnly(true);
  stackList_->Enabled.Set(false);
  for (TButton* button : {resume_, stepOver_, stepIn_, runToEnd_, interrupt_, clear_}) button->Enabled.Set(false);
  lineField_->Enabled.Set(false);
  lineField_->Value.Set(0);
  buttonStrip_->Enabled.Set(false);
  if (HeaderLabel()) HeaderLabel()->Caption.Set("");
  SetTitle(Replace("Debug %s", WorkspaceName()));
  currentLine_ = -1;
  Margin()->SetCurrentLine(-1);
  // The margin still shows the last function's numbers and stops when its
  // current line was already gone: it is drawn anew for the new text.
  Margin()->DrawMargin(true);
  SetModified(false);
}

void TAPLDebugWin::ShowSelectedFrame() {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return;
  currentLine_ = -1;
  const int32_t index = stackList_->GetItemIndex();
  bool top = false;
  if (index >= 0 && index < stackList_->GetItems()->GetCount()) {
    const std::string entry = stackList_->GetItems()->Get(index).ToStdString();
    const size_t bracket = entry.find_first_of("[\r");
    const std::string name = entry.substr(0, std::min(bracket, kLongestName));
    if (index == 0 && resumeLine_ >= 0) {
      currentLine_ = resumeLine_;
    } else if (bracket != std::string::npos && entry[bracket] == '[') {
      currentLine_ = int32_t(std::strtol(entry.c_str() + bracket + 1, nullptr, 10));
    }
    // The function is loaded afresh each time: it may have been changed
    // in an editor since it was shown.
    shownName_ = name;
    const bool wasDrawing = TextPane()->SetDrawing(false);
    TextPane()->SetReadOnly(false);
    const int result = Open(name, 0, shell);
    TextPane()->SetDrawing(wasDrawing);
    if (result != 0) {
      shownName_.clear();
      Document().Load("", true, "");
      SetModified(false);
    } else {
      top = index == 0;
    }
  } else {
    shownName_.clear();
    TextPane()->SetReadOnly(false);
    Document().Load("", true, "");
  }
  const SettingsBlock& s = frontEnd ? frontEnd->settings.block : SettingsBlock{};
  TextPane()->SetBackColor(ColorToRGBColor(top ? s.syntax_background_color : kReadOnlyBackground));
  TextPane()->SetReadOnly(!top);
  EnableStepping(top);
  TextPane()->Refresh();
  Margin()->DrawMargin(true);
  if (index >= 0) ShowCurrentLine();
  SetModified(false);
}

void TAPLDebugWin::ShowCurrentLine() {
  Margin()->SetCurrentLine(currentLine_);
  if (currentLine_ < 0) return;
  TAPLTextPane& pane = *TextPane();
  if (pane.GetTextLength() == 0) return;
  const int32_t lines = pane.GetLineCount();
  if (currentLine_ >= lines) return;
  pane.ScrollToOffset(pane.GetLineStart(currentLine_));
}

void TAPLDebugWin::StackSelectionChanged(TObject*) {
  // A new selection passes through none (the old one is taken away first):
  // only the entry finally chosen counts.
  if (selecting_ || stackList_->GetItemIndex() < 0) return;
  if (!IsModified()) {
    ShowSelectedFrame();
    return;
  }
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!frontEnd) return;
  const std::string name = FunctionName().empty() ? ObjectName() : FunctionName();
  if (TaskIdle()) {
    const int answer = frontEnd->MessageBox(Replace("Save changes to %s?", name), kWarningCaption, kYesNoCancelBox);
    // Cancel, Escape and the close box keep the edits.
    if (answer != msgbox::kAnswerYes && answer != msgbox::kAnswerNo) return;
    if (answer == msgbox::kAnswerYes && Fix() != 0) return;
    ShowSelectedFrame();
    return;
  }
  std::string text = Replace("%s not saved\r\n\r\n%s cannot be saved while APL is executing\r\nAbandon changes?", name);
  text = Replace(text, name);
  if (frontEnd->MessageBox(text, kWarningCaption, kOkCancelBox) != msgbox::kAnswerOk) {
    selecting_ = true;
    stackList_->SetItemIndex(0);
    selecting_ = false;
    return;
  }
  ShowSelectedFrame();
}

void TAPLDebugWin::LineFieldKeyPress(TObject*, char& key) {
  switch (static_cast<uint8_t>(key)) {
    case '\t': case '\n': case '\r':
      LineFieldEntered();
      key = 0;
      return;
    case 8: case 28: case 29: case 127: return;
    // A function key is no typing in the field: it goes on as in the rest
    // of the window (F10 to the menu bar).
    case kFunctionKeyCharacter: return;
    default:
      if (key < '0' || key > '9') key = 0;
  }
}

void TAPLDebugWin::LineFieldEntered() {
  const std::string text = lineField_->GetText().ToStdString();
  if (text.empty()) {
    lineField_->Text.Set(AnsiString(std::to_string(resumeLine_).c_str()));
    return;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0) {
    os::Beep();
    lineField_->Text.Set(AnsiString(std::to_string(resumeLine_).c_str()));
    return;
  }
  const int32_t line = std::clamp<int32_t>(int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX)),
                                           lineField_->MinValue.Get(), lineField_->MaxValue.Get());
  resumeLine_ = line;
  currentLine_ = line;
  lineField_->Value.Set(line);
  ShowCurrentLine();
}

void TAPLDebugWin::LineFieldExit(TObject*) {
  if (lineField_->Enabled.Get() && resumeLine_ >= 0) LineFieldEntered();
}

void TAPLDebugWin::SubmitToSession(const std::string& internalLine) {
  if (!shell || !shell->sessionWindow) return;
  if (!shell->sessionWindow->SubmitText(internalLine) && task) task->SubmitLine(internalLine);
}

void TAPLDebugWin::Resume(int mode) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (task && task->IsSIDamaged()) {
    if (frontEnd) frontEnd->MessageBox("Cannot resume execution, )SI DAMAGE", kWarningCaption, kCautionBox);
    return;
  }
  if (IsModified() && frontEnd) {
    const std::string name = FunctionName().empty() ? ObjectName() : FunctionName();
    const int answer = frontEnd->MessageBox(
        Replace("You have edited %s\r\n\r\nSave changes before resuming execution?", name), kWarningCaption,
        kYesNoCancelBox);
    // Cancel, Escape and the close box keep the edits and do not resume.
    if (answer != msgbox::kAnswerYes && answer != msgbox::kAnswerNo) return;
    if (answer == msgbox::kAnswerYes && Fix() != 0) return;
  }
  SetModified(false);
  if (task) task->SetResumeMode(mode);
  SubmitToSession(std::string(1, char(ch::kRightArrow)) + std::to_string(resumeLine_));
}

void TAPLDebugWin::ClearStack() {
  if (IsModified()) {
    if (!CloseQuery()) return;
  }
  SetModified(false);
  std::string command = ")SICL";
  for (char& c : command) c = char(HostToInternalChar(uint8_t(c)));
  SubmitToSession(command);
  Close();
}

int TAPLDebugWin::Fix() {
  if (shell && !shownName_.empty() && shell->FindWindowByName(shownName_)) {
    if (FrontEnd* frontEnd = FrontEnd::Current())
      frontEnd->MessageBox(
          "The stopped function is already open in an edit window.\r\nChanges made here will be lost if you "
          "later save the\r\nfunction from the edit window.",
          kWarningCaption, kCautionBox);
  }
  return TAPLEditWin::Fix();
}

void TAPLDebugWin::InterruptClick(TObject*) {
  if (!task) return;
  task->Interrupt(true);
  // A task waiting for input (a ⍞ read) gives up the wait, as at Ctrl+.
  // in the session.
  if (task->IsWaitingForInput()) task->Wake();
}

void TAPLDebugWin::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  switch (message) {
    case session_message::kExecutionStarted: ExecutionStarted(); return;
    case session_message::kAwaitingInput:
      TAPLShellWindow::HandleSessionMessage(message, argument1, argument2);
      StoppedAwaitingInput();
      return;
    case session_message::kWorkspaceRenamed: {
      std::string title = Replace("Debug %s:%s", WorkspaceName());
      SetTitle(Replace(title, stoppedName_));
      return;
    }
    case session_message::kSyntaxColours:
      TAPLEditWin::HandleSessionMessage(message, argument1, argument2);
      ShowSelectedFrame();
      return;
    case debug_message::kStepOver: Resume(1); return;
    case debug_message::kStepIn: Resume(2); return;
    case debug_message::kRunToEnd: Resume(3); return;
    default: TAPLEditWin::HandleSessionMessage(message, argument1, argument2);
  }
}

bool TAPLDebugWin::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case debug_command::kInterrupt: InterruptClick(nullptr); return true;
    case debug_command::kResume: Resume(0); return true;
    case debug_command::kClearStack: ClearStack(); return true;
    case debug_command::kStepOver: Resume(1); return true;
    case debug_command::kStepIn: Resume(2); return true;
    case debug_command::kRunToEnd: Resume(3); return true;
    case debug_command::kBreakpoints: return ObeyInspectionCommand(*this, inspection_command::kBreakpoints);
    case debug_command::kWatch: return ObeyInspectionCommand(*this, inspection_command::kWatch);
    default: return TAPLEditWin::ObeyCommand(command, parameter);
  }
}

void TAPLDebugWin::FindCommandStatus(CommandT command, CommandStatus& status) {
  auto enabled = [&](TButton* button) { status.enabled = button->Enabled.Get(); };
  switch (command) {
    case debug_command::kInterrupt: enabled(interrupt_); return;
    case debug_command::kResume: enabled(resume_); return;
    case debug_command::kClearStack: enabled(clear_); return;
    case debug_command::kStepOver: enabled(stepOver_); return;
    case debug_command::kStepIn: enabled(stepIn_); return;
    case debug_command::kRunToEnd: enabled(runToEnd_); return;
    case debug_command::kBreakpoints:
    case debug_command::kWatch: status.enabled = TaskIdle(); return;
    default: TAPLEditWin::FindCommandStatus(command, status);
  }
}

void TAPLDebugWin::FormClose(TObject* sender, int32_t& action) {
  if (!IsShuttingDown() && shell && shell->debuggerWindow == this) shell->debuggerWindow = nullptr;
  TAPLEditWin::FormClose(sender, action);
}

void ShowDebugWindow(APLShell& shell, int stopMode, const std::optional<std::string>& message) {
  auto* window = dynamic_cast<TAPLDebugWin*>(shell.debuggerWindow);
  if (!window) {
    try {
      window = new TAPLDebugWin(shell.sessionWindow);
    } catch (const LException&) {
    } catch (const std::bad_alloc&) {
    }
    if (!window) {
      if (FrontEnd* frontEnd = FrontEnd::Current()) ReportOutOfMemory(*frontEnd, "Can't create debug window", 2);
      return;
    }
    window->shell = &shell;
    window->task = shell.task;
    if (auto* session = dynamic_cast<TForm*>(shell.sessionWindow)) window->PlaceBeside(*session);
    shell.AddWindow(window);
    shell.debuggerWindow = window;
  }
  window->NotifyStopped(stopMode, message);
  SelectShellWindow(window);
}

void ObeySessionDebugCommand(APLShell& shell, int message) {
  if (shell.debuggerWindow)
    ShowDebugWindow(shell, debug_stop::kError, std::string());
  else
    ShowDebugWindow(shell, debug_stop::kStep, std::nullopt);
  shell.BroadcastToWindows(window_kind::kDebugger, session_message::kAwaitingInput);
  if (message != 0) shell.BroadcastToWindows(window_kind::kDebugger, message);
}

void InstallDebugWindow(FrontEnd& frontEnd) { frontEnd.showDebugWindow = ShowDebugWindow; }

}  // namespace zelk
