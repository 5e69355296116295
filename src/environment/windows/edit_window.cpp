// The editor window: opening, change handling, fixing, stops, indentation,
// the header label and the close prompt.
#include "environment/windows/edit_window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "components/base/message_box_hook.h"
#include "components/base/string_colour_helpers.h"
#include "components/base/text_clipboard.h"
#include "components/controls/label.h"
#include "components/controls/resize_handle.h"
#include "environment/editor/text_pane_files.h"
#include "environment/menus/environment_commands.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/resources/exception.h"
#include "host/settings/settings.h"
#include "interpreter/engine/header.h"
#include "platform/framework/view_reader.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

constexpr int32_t kMissingPane = 0x6E696C50;  // 'nilP'
constexpr int32_t kLabelBackground = 0xDDDDDD;
constexpr int32_t kRed = 0x0000FF;
// Message-box flags of the environment.
constexpr int kErrorBox = 65;          // OK, stop icon
constexpr int kCautionBox = 129;       // OK, caution icon
constexpr int kOkCancelBox = 130;      // OK and Cancel, caution icon
constexpr int kYesNoCancelBox = 136;   // Yes, No and Cancel, caution icon
constexpr uint16_t kBusyState = 0x6004;
constexpr size_t kLongestObjectName = 30;
// The fix's answer for a text with more lines than a function can number.
constexpr int kTooManyLines = 20;
// A stop was cleared elsewhere (the breakpoints dialog): the line and the
// function name in internal characters.
constexpr int kStopClearedElsewhere = 401;

std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
  std::string out;
  const std::string* args[] = {&a, &b, &c};
  int next = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && next < 3) {
      out += *args[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Why a name the editor was asked for does not open, by its class (-1 for
// no name there): the editor opens functions, operators and variables that
// hold a character matrix, and says so of any other variable; an invalid
// name and a locked (or, in an application, hidden) function keep their
// own reason.
std::string OpenRefusal(const std::string& name, int nameClass) {
  if (nameClass >= 0 && (nameClass & symrec::kKindMask) == symkind::kVariable)
    return Format("Could not open %s - a variable that does not hold a character matrix; the editor opens only "
                  "functions, operators and character matrices",
                  name);
  return Format("Could not open %s - invalid name or locked function", name);
}

// The definition's text as the window holds it: every character the
// interpreter has, in the screen set.
std::string ScreenOfInternal(const std::string& internal) {
  std::string out = InternalToScreenString(internal);
  for (size_t i = 0; i < internal.size(); ++i)
    if (internal[i] == '\r') out[i] = '\r';
  return out;
}

}  // namespace

// --- the margin's view of the text ---------------------------------------------------

LView* TAPLEditWin::MarginText::TextPane() const { return &pane_; }
// The margin adds the empty line after a final CR itself.
int32_t TAPLEditWin::MarginText::LineCount() const { return std::max(1, pane_.GetLineCount()); }
bool TAPLEditWin::MarginText::IsEmpty() const { return pane_.GetTextLength() == 0; }
bool TAPLEditWin::MarginText::EndsWithReturn() const {
  int32_t n = pane_.GetTextLength();
  return n > 0 && pane_.CharAt(n - 1) == '\r';
}
gfx::TextState TAPLEditWin::MarginText::TypingStyle() const {
  const TextStyle& style = pane_.GetStyle(pane_.GetTypingStyle());
  return {int16_t(style.font), style.size, uint16_t(style.face), 1};
}
int32_t TAPLEditWin::MarginText::TopMargin() const {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  pane_.GetMargins(top, left, bottom, right);
  return top;
}
int32_t TAPLEditWin::MarginText::LineAtPoint(os::Point textLocal) const {
  pane_.LocalToPortPoint(textLocal);
  return LineOfOffset(pane_.OffsetFromPoint(textLocal.h, textLocal.v));
}
int32_t TAPLEditWin::MarginText::LineTop(int32_t line) const {
  return TopMargin() + line * pane_.GetLineHeight(-1);
}
int32_t TAPLEditWin::MarginText::TextLength() const { return pane_.GetTextLength(); }
int32_t TAPLEditWin::MarginText::OffsetAtPoint(os::Point textLocal) const {
  pane_.LocalToPortPoint(textLocal);
  return pane_.OffsetFromPoint(textLocal.h, textLocal.v);
}
int32_t TAPLEditWin::MarginText::LineOfOffset(int32_t offset) const {
  int32_t length = pane_.GetTextLength();
  if (length > 0 && offset >= length && EndsWithReturn()) return pane_.GetLineCount();
  return pane_.LineOfOffset(std::clamp(offset, int32_t(0), std::max(0, length - 1)));
}
int32_t TAPLEditWin::MarginText::LineStart(int32_t line) const {
  if (line >= pane_.GetLineCount()) return pane_.GetTextLength();
  return pane_.GetLineStart(std::max(0, line));
}
void TAPLEditWin::MarginText::ShowOffset(int32_t offset) { pane_.ScrollToOffset(offset); }

// --- the window ------------------------------------------------------------------------

TAPLEditWin::TAPLEditWin(TComponent* owner, int16_t viewId)
    : TAPLShellText(owner, viewId, window_kind::kFunctionEditor) {
  closeQueryHandler_.window = this;
  OnCloseQuery.Set(&closeQueryHandler_, &CloseQueryHandler::Query);
  textPane_ = TextPane();
  headerLabel_ = dynamic_cast<TLabel*>(FindPaneByID(kHeaderLabelPane));
  margin_ = dynamic_cast<CScrollerWithLinenums*>(FindPaneByID(kMarginPane));
  if (!headerLabel_ || !margin_ || !FindPaneByID(kInfoPane)) throw LException(kMissingPane);
  headerLabel_->SetColor(kLabelBackground);
  // The status strip tells whether the text is saved (a view may have no
  // place for it).
  saveStateLabel_ = dynamic_cast<TLabel*>(FindPaneByID(kSaveStatePane));
  if (saveStateLabel_) saveStateLabel_->SetColor(kLabelBackground);
  marginText_ = std::make_unique<MarginText>(*textPane_);
  margin_->SetText(marginText_.get());
  margin_->SetEditWindow(this);
  // Every scroll of the text redraws the margin beside it.
  textPane_->SetLineNumberMargin(margin_);
  pane_ = std::make_unique<RichEditPane>(*textPane_);
  document_ = std::make_unique<EditorDocument>(*pane_, Settings());
  const SettingsBlock& s = Settings();
  textPane_->SetBackColor(ColorToRGBColor(s.syntax_background_color));
  textPane_->SetRangeColor(0, textPane_->GetTextLength(), s.syntax_unknown_color);
  // The default place of new editors, kept on the work area; a window built
  // on the editor from a view of its own (the explorer) keeps that view's.
  if (viewId != kViewId) {
    undoEnabled = true;
    return;
  }
  const os::Rect area = os::WorkArea();
  int32_t left = s.edit_win_default_x, top = s.edit_win_default_y;
  if (left < area.left || left >= area.right - 50) left = area.left;
  if (top < area.top || top >= area.bottom - 50) top = area.top;
  Left.Set(left);
  Top.Set(top);
  if (s.edit_win_default_w >= 1) {
    Width.Set(s.edit_win_default_w);
    Height.Set(s.edit_win_default_h);
  }
  undoEnabled = true;
}

TAPLEditWin::~TAPLEditWin() {
  if (textPane_) textPane_->SetLineNumberMargin(nullptr);
  if (margin_) {
    margin_->SetText(nullptr);
    margin_->SetEditWindow(nullptr);
  }
}

const SettingsBlock& TAPLEditWin::Settings() const {
  if (FrontEnd* frontEnd = FrontEnd::Current()) return frontEnd->settings.block;
  static const SettingsBlock defaults;  // immutable: a window without a front end (tests)
  return defaults;
}

int TAPLEditWin::Message(const std::string& text, bool warning, int flags) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!frontEnd) return 1;
  return frontEnd->MessageBox(text, warning ? kWarningCaption : "ZELK Error", flags);
}

bool TAPLEditWin::TaskBusy() const {
  if (!task) return true;
  return !task->IsWaitingForInput() || (task->GetState() & kBusyState) != 0;
}

std::string TAPLEditWin::DisplayName() const {
  std::string name = FunctionName();
  return name.empty() || IsVariable() ? objectName_ : name;
}

std::string TAPLEditWin::Title() const {
  std::string workspace = task ? task->GetWorkspaceName() : std::string();
  return Format("Edit %s:%s", workspace, objectName_);
}

int TAPLEditWin::Open(const std::string& name, int variableHint, APLShell* owningShell) {
  shell = owningShell;
  if (owningShell) task = owningShell->task;
  objectName_ = name.substr(0, std::min(name.size(), kLongestObjectName));
  if (!link_) link_ = MakeEditorTaskLink(task);
  if (!lookup_ && link_) {
    EditorTaskLink* link = link_.get();
    lookup_ = std::make_unique<NameClassLookup>(
        [link](std::string_view hostName) { return link->NameClass(std::string(hostName)); });
    document_->SetNameLookup(lookup_.get());
  }
  if (retitle) SetTitle(Title());

  std::string internalText;
  int definition = link_ ? link_->GetDefinition(objectName_, internalText) : -1;
  if (definition < 0) {
    Message(OpenRefusal(objectName_, link_ ? link_->NameClass(objectName_) : -1), false, kErrorBox);
    return 112;
  }
  // An application edits only variables.
  const bool runtime = task && task->GetFrontEnd().runtimeMode;
  const bool isVariable = runtime || (internalText.empty() ? variableHint == 1 : definition == 1);

  loading_ = true;
  TAPLTextPane* text = textPane_;
  const bool wasDrawing = text->SetDrawing(false);
  int result = document_->Load(ScreenOfInternal(internalText), isVariable, objectName_);
  if (result != 0) {
    text->SetDrawing(wasDrawing);
    loading_ = false;
    Message(Format("Could not open %s - line too wide", objectName_), false, kErrorBox);
    return result;
  }
  if (!isVariable && link_) {
    std::vector<uint8_t> flags(size_t(document_->Lines().size()) + 1, 0);
    if (link_->GetStopLines(FunctionName().empty() ? objectName_ : FunctionName(), flags) == 0) {
      std::vector<std::string> lines = document_->Lines();
      for (size_t n = 1; n < flags.size(); ++n) {
        if (!flags[n]) continue;
        int32_t line = DisplayLineOfStatement(lines, int32_t(n));
        if (line > 0) document_->Stops().Add(line);
      }
    }
  }
  if (isVariable) {
    // A variable's first line is selected.
    text->SetSelection(0, int32_t(pane_->PaneLine(0).size()));
  } else {
    const int32_t caret = pane_->PaneLineStart(std::min(1, pane_->PaneLineCount() - 1));
    text->SetSelection(caret, caret);
  }
  SetModified(false);
  savedName_.clear();
  ShowSaveState();
  highlightShown_ = false;
  margin_->SetHighlightLine(-1);
  if (WindowKind() != window_kind::kDebugger) {
    SetWindowKind(isVariable ? window_kind::kVariableEditor : window_kind::kFunctionEditor);
  }
  UpdateHeaderLabel();
  text->SetDrawing(wasDrawing);
  loading_ = false;
  ClearUndo();
  if (owningShell) owningShell->AddWindow(this);
  if (retitle) RestoreWindowPosition(PositionKey());
  text->SetModifiedFlag(false);
  MarkClean();
  margin_->DrawMargin(true);
  text->Refresh();
  return 0;
}

void TAPLEditWin::UpdateHeaderLabel() {
  bool invalid = false;
  const int32_t width = headerLabel_->GetFrameWidth();
  const int32_t charWidth = std::max(1, textPane_->GetCharWidth());
  std::string text = document_->HeaderLabel(std::max(0, (width - 10) / charWidth), invalid);
  if (WindowKind() == window_kind::kAny) text.clear();
  headerLabel_->GetFont()->SetColor(invalid ? kRed : 0);
  headerLabel_->Caption.Set(AnsiString(text.c_str()));
}

void TAPLEditWin::ListenToMessage(MessageT message, void* parameter) {
  if (message != kResizeHandleMoved) {
    TAPLShellText::ListenToMessage(message, parameter);
    return;
  }
  // Without a function the label holds a caption of its own ("Variable").
  if (!FunctionName().empty()) UpdateHeaderLabel();
}

void TAPLEditWin::RecordChangeStart(int32_t start, int32_t end, bool& allow) {
  // The text being loaded is no change the user can undo.
  if (loading_) return;
  TAPLShellText::RecordChangeStart(start, end, allow);
  if (!allow || pane_->OwnChange()) return;
  document_->BeforeChange(start, end);
}

void TAPLEditWin::RecordChangeEnd() {
  if (loading_) return;
  TAPLShellText::RecordChangeEnd();
  if (pane_->OwnChange()) return;
  OnTextChanged();
}

bool TAPLEditWin::TypeFunctionKeyText(std::string_view hostText) {
  if (textPane_->GetReadOnly()) return false;
  textPane_->ReplaceSelection(hostText);
  return true;
}

std::string TAPLEditWin::PositionKey() const {
  const std::string name = FunctionName();
  return !IsVariable() && !name.empty() ? name : objectName_;
}

void TAPLEditWin::FormClose(TObject* sender, int32_t& action) {
  if (retitle) SaveWindowPosition(PositionKey());
  TAPLShellText::FormClose(sender, action);
}

void TAPLEditWin::MarkClean() { cleanText_ = textPane_->TextRange(0, textPane_->GetTextLength()); }

void TAPLEditWin::OnTextChanged() {
  TAPLTextPane* text = textPane_;
  bool userEdit = text->IsModified();
  if (userEdit) {
    // Back at the text as it was opened or fixed, the window holds no
    // change (the length is compared first: most edits change it).
    const bool clean = text->GetTextLength() == int32_t(cleanText_.size()) &&
                       text->TextRange(0, text->GetTextLength()) == cleanText_;
    SetModified(!clean);
    ShowSaveState();
    if (highlightShown_) {
      highlightShown_ = false;
      margin_->SetHighlightLine(-1);
    }
  }
  const bool editsFunction = WindowKind() == window_kind::kFunctionEditor || WindowKind() == window_kind::kDebugger;
  int32_t start = 0, end = 0;
  text->GetSelection(start, end);
  EditorDocument::ChangeOutcome outcome = document_->AfterChange(userEdit && editsFunction, start);
  if (outcome.caret >= 0) text->SetSelection(outcome.caret, outcome.caret);
  // The window keeps the object's name while its header is typed (the
  // names it passes through are no objects): a fix under another name
  // renames it.
  if (outcome.headerChanged) UpdateHeaderLabel();
  if (outcome.stopsChanged || outcome.refreshWhole) margin_->DrawMargin(true);
  if (outcome.refreshWhole) text->Refresh();
  if (userEdit) text->SetModifiedFlag(false);
}

void TAPLEditWin::ShowErrorLine(int32_t line) {
  TAPLTextPane* text = textPane_;
  if (line < 0 || line >= pane_->PaneLineCount()) return;
  const int32_t offset = pane_->PaneLineStart(line);
  text->ScrollToOffset(offset);
  margin_->SetHighlightLine(line);
  highlightShown_ = true;
  text->SetSelection(offset, offset);
  LCommander::SwitchTarget(text);
}

int TAPLEditWin::Fix() {
  std::string refusal;
  int32_t errorLine = -1;
  const int result = FixText(refusal, errorLine);
  if (result == 0) return 0;
  Message(refusal, false, kErrorBox);
  ShowErrorLine(errorLine);
  return result;
}

int TAPLEditWin::FixText(std::string& refusal, int32_t& errorLine) {
  errorLine = -1;
  if (!modalRequest && TaskBusy()) {
    refusal = "Error fixing object - function executing";
    return -1;
  }
  if (!link_) {
    refusal = "Cannot complete operation - out of memory";
    return 68;
  }
  const std::string name = objectName_.empty() ? FunctionName() : objectName_;
  const int result = link_->Fix(document_->FixText(), IsVariable(), errorLine, name);
  if (result == 0) {
    // Fixed under another name (the header was changed): the window is now
    // that object's.
    const std::string fixedName = FunctionName();
    if (!IsVariable() && !fixedName.empty() && fixedName != objectName_) {
      objectName_ = fixedName.substr(0, kLongestObjectName);
      if (retitle) SetTitle(Title());
    }
    SetModified(false);
    MarkClean();
    savedName_ = objectName_;
    ShowSaveState();
    ResendStops();
    if (shell) {
      shell->BroadcastToWindows(window_kind::kAny, session_message::kObjectFixed, IsVariable() ? 1 : 0,
                                reinterpret_cast<intptr_t>(objectName_.c_str()));
    }
    return 0;
  }
  char line[16];
  std::snprintf(line, sizeof line, "%d", errorLine);
  switch (result) {
    case 4:
      errorLine = -1;
      refusal = "Cannot fix object - WS FULL";
      break;
    case 12:
      refusal = "Cannot fix object - " + RefusalOfLine(errorLine);
      break;
    case kTooManyLines:
      // The line shown is the first one past the last line number, 9999.
      refusal = "Cannot fix object - too many lines: a function holds at most 10000 lines, its header "
                "included";
      break;
    case 112:
      errorLine = -1;
      refusal = "Cannot fix object - APL is in del editor";
      break;
    default:
      refusal = Format("Cannot fix object - DOMAIN ERROR at line %s", line);
      break;
  }
  return result;
}

std::optional<TAPLShellWindow::HeldWork> TAPLEditWin::WorkNotInWorkspace() {
  if (!IsModified()) return std::nullopt;
  std::string name;
  for (const char c : DisplayName()) AppendUtf8(name, UnicodeOfHostCharacter(uint8_t(c)));
  return HeldWork{name, textPane_->Utf8Text()};
}

std::string TAPLEditWin::FixWorkWithoutAsking() {
  if (!IsModified()) return {};
  std::string refusal;
  int32_t errorLine = -1;
  if (FixText(refusal, errorLine) == 0) return {};
  // The refusal names what the editor holds, in the screen's characters.
  std::string utf8;
  for (const char c : refusal) AppendUtf8(utf8, UnicodeOfHostCharacter(uint8_t(c)));
  return utf8;
}

std::string TAPLEditWin::RefusalOfLine(int32_t line) const {
  if (line != 0 || IsVariable()) return "invalid line " + std::to_string(line);
  std::string fault;
  EditorHeader header;
  if (ParseEditorHeader(pane_->PaneLine(0), header, &fault) != 0) return "invalid header: " + fault;
  if (link_ && link_->OnStateIndicator(header.functionName))
    return header.functionName + " is on the )SI stack (clear it with )SICL, or let it finish)";
  return "invalid header";
}

void TAPLEditWin::ShowSaveState() {
  if (!saveStateLabel_) return;
  std::string text;
  if (IsModified()) {
    text = "Not saved";
  } else if (!savedName_.empty()) {
    text = "Saved " + savedName_ + " in the workspace";
  }
  saveStateLabel_->Caption.Set(AnsiString(text.c_str()));
}

void TAPLEditWin::ResendStops() {
  if (IsVariable() || pane_->PaneLineCount() <= 1 || !link_) return;
  std::vector<int32_t> statements = document_->StopsToSend();
  if (statements.empty()) return;
  if (!document_->HeaderValid()) {
    Message("Could not set breakpoints - function header invalid", false, kErrorBox);
    return;
  }
  for (int32_t statement : statements) link_->SetStopLine(FunctionName(), statement, true);
}

void TAPLEditWin::ToggleStop(int32_t line) {
  const int32_t count = pane_->PaneLineCount();
  if (line < 1 || line >= count) return;
  if (!document_->HeaderValid()) {
    Message("Can not change breakpoint - function header invalid", false, kErrorBox);
    return;
  }
  if (IsModified()) {
    const std::string name = FunctionName();
    if (Message(Format("Can't modify breakpoints unless %s is saved first\r\n\r\nSave changes to %s now?", name, name),
                true, kOkCancelBox) != msgbox::kAnswerOk) {
      return;
    }
    if (Fix() != 0) return;
  }
  const bool on = document_->Stops().Toggle(line, count) == 1;
  margin_->DrawMargin(true);
  const int32_t statement = StopStatementOfLine(document_->Lines(), line);
  if (statement > 0 && link_) link_->SetStopLine(FunctionName(), statement, on);
}

void TAPLEditWin::CleanUpIndentation() {
  if (IsVariable()) return;
  TAPLTextPane* text = textPane_;
  const bool wasModified = IsModified();
  const bool wasDrawing = text->SetDrawing(false);
  IndentationPlan plan = document_->CleanUpIndentation();
  text->SetDrawing(wasDrawing);
  text->Refresh();
  SetModified(wasModified);
  text->SetModifiedFlag(false);
  if (!wasModified) MarkClean();
  if (plan.unexpectedLine >= 0) {
    Message("Unexpected structured-control keyword at line " + std::to_string(plan.unexpectedLine), true, kCautionBox);
  } else if (plan.unterminated) {
    Message("Function ends with unterminated control structure", true, kCautionBox);
  }
}

void TAPLEditWin::LocaliseName(const std::string& name) {
  if (WindowKind() != window_kind::kFunctionEditor && WindowKind() != window_kind::kDebugger) return;
  if (document_->NameRole(name, token_kind::kUndefined) != token_kind::kUndefined) return;
  TAPLTextPane* text = textPane_;
  int32_t start = 0, end = 0;
  text->GetSelection(start, end);
  std::string header = pane_->PaneLine(0);
  size_t at = header.size();
  for (size_t i = 0; i < header.size(); ++i) {
    if (IsAplLamp(uint8_t(header[i]))) {
      at = i;
      break;
    }
  }
  // Before a comment, the blanks that set it off stay after the new name.
  while (at > 0 && at < header.size() && IsAplBlank(uint8_t(header[at - 1]))) --at;
  const std::string inserted = ";" + name;
  document_->BeforeChange(int32_t(at), int32_t(at));
  pane_->PaneReplace(int32_t(at), int32_t(at), inserted);
  text->SetModifiedFlag(true);
  OnTextChanged();
  const int32_t shift = start >= int32_t(at) ? int32_t(inserted.size()) : 0;
  text->SetSelection(start + shift, end + shift);
}

bool TAPLEditWin::CloseQuery() {
  if (!shell || !task || !IsModified() || task->sessionEndingRequested) return true;
  // A hangup asks nobody: its save has taken the text already (fixed, or
  // written beside the saved workspace).
  if (hangup::PendingSignal() != 0) return true;
  Show();
  const std::string name = DisplayName();
  if (!modalRequest && TaskBusy()) {
    return Message(Format("%s not saved\r\n\r\n%s cannot be saved while APL is executing.\r\nClose window and "
                          "abandon changes?",
                          name, name),
                   true, kOkCancelBox) == msgbox::kAnswerOk;
  }
  const int answer = Message(Format("%s not saved\r\n\r\nChanges made to %s will be discarded unless it is\r\nsaved "
                                    "back in the workspace.\r\nSave changes to %s before closing?",
                                    name, name, name),
                             true, kYesNoCancelBox);
  if (answer == msgbox::kAnswerNo) return true;
  if (answer == msgbox::kAnswerYes) return Fix() == 0;
  return false;
}

void TAPLEditWin::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  TAPLTextPane* text = textPane_;
  switch (message) {
    case session_message::kSyntaxColours: {
      const bool wasModified = IsModified();
      text->SetBackColor(ColorToRGBColor(Settings().syntax_background_color));
      const bool wasDrawing = text->SetDrawing(false);
      loading_ = true;
      document_->ColourAll();
      loading_ = false;
      text->SetDrawing(wasDrawing);
      text->Refresh();
      document_->ResetChangedRange();
      SetModified(wasModified);
      text->SetModifiedFlag(false);
      return;
    }
    case session_message::kTextFont: {
      const bool wasModified = IsModified();
      TAPLShellText::HandleSessionMessage(message, argument1, argument2);
      SetModified(wasModified);
      text->SetModifiedFlag(false);
      return;
    }
    case session_message::kWorkspaceRenamed:
      if (retitle) SetTitle(Title());
      return;
    case kStopClearedElsewhere: {
      if (IsModified() || argument2 == 0) return;
      std::string name = ScreenOfInternal(reinterpret_cast<const char*>(argument2));
      if (name != FunctionName()) return;
      const int32_t line = int32_t(argument1);
      if (document_->Stops().Holds(line)) ToggleStop(line);
      return;
    }
    default:
      TAPLShellText::HandleSessionMessage(message, argument1, argument2);
  }
}

bool TAPLEditWin::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case editor_command::kSaveFix:
      Fix();
      return true;
    case editor_command::kCleanUpIndentation:
      CleanUpIndentation();
      return true;
    case editor_command::kClose:
      Close();
      return true;
    case editor_command::kInsertTextFile:
      InsertTextFileIntoPane(*textPane_);
      return true;
    case editor_command::kSaveAsTextFile:
      SaveTextPaneAsTextFile(*textPane_);
      return true;
    default: {
      // Help, printing and preferences, on the definition's text.
      EnvironmentWindowText text;
      text.lines = [this] {
        std::vector<std::string> lines;
        const std::string all = textPane_->CopyText();
        size_t start = 0;
        while (start <= all.size()) {
          size_t end = all.find('\r', start);
          if (end == std::string::npos) end = all.size();
          lines.push_back(all.substr(start, end - start));
          start = end + 1;
        }
        return lines;
      };
      text.wordAtCaret = [this] { return AplWordOfText(textPane_->CopyText(), textPane_->GetSelStart()); };
      // A function prints with line numbers and its syntax colours as the
      // print settings say; a variable prints plain.
      const SettingsBlock& settings = Settings();
      text.lineNumbers = !IsVariable() && settings.print_line_numbers;
      if (!IsVariable() && settings.print_syntax_color) {
        text.colouredLines = [this] {
          return SyntaxColouredLines(document_->Lines(), document_->AllLineSpans(), Settings());
        };
      }
      if (ObeyEnvironmentCommand(*this, command, text)) return true;
      return TAPLShellText::ObeyCommand(command, parameter);
    }
  }
}

void TAPLEditWin::FindCommandStatus(CommandT command, CommandStatus& status) {
  switch (command) {
    case editor_command::kSaveFix:
      status.enabled = task && !TaskBusy();
      return;
    case editor_command::kCleanUpIndentation:
      status.enabled = !IsVariable();
      return;
    case editor_command::kInsertTextFile:
      status.enabled = !textPane_->GetReadOnly();
      return;
    case editor_command::kSaveAsTextFile:
      status.enabled = true;
      return;
    case editor_command::kClose:
      status.enabled = true;
      return;
    default:
      if (!EnvironmentCommandStatus(*this, command, status)) TAPLShellText::FindCommandStatus(command, status);
  }
}

int OpenEditorForRequest(APLTask& task, const std::string& name, int mode) {
  APLShell* shell = task.shell;
  if (!shell || !shell->sessionWindow) return request_result::kNoSessionWindow;
  if (TAPLShellWindow* open = shell->FindWindowByName(name.substr(0, std::min(name.size(), kLongestObjectName)))) {
    SelectShellWindow(open);
    return 0;
  }
  TAPLEditWin* editor = nullptr;
  try {
    editor = new TAPLEditWin(shell->sessionWindow);
  } catch (...) {
    task.GetFrontEnd().MessageBox("Out of memory - Can't edit function/operator/variable", "ZELK Error", kErrorBox);
    return request_result::kNoSessionWindow;
  }
  const int result = editor->Open(name, 0, shell);
  if (result != 0) {
    delete editor;
    return result;
  }
  editor->modalRequest = mode != 0;
  if (editor->modalRequest) {
    editor->ShowModal();
  } else {
    editor->Show();
    editor->Select();
    LCommander::SwitchTarget(editor->TextPane());
  }
  return 0;
}

bool OpenNameInShellEditor(APLShell& shell, const std::string& name, int variableFlag, bool* editorMade) {
  if (editorMade) *editorMade = false;
  if (!shell.sessionWindow) return false;
  if (TAPLShellWindow* open = shell.FindWindowByName(name.substr(0, std::min(name.size(), kLongestObjectName)))) {
    SelectShellWindow(open);
    return true;
  }
  TAPLEditWin* editor = nullptr;
  try {
    editor = new TAPLEditWin(shell.sessionWindow);
  } catch (const LException&) {
  } catch (const std::bad_alloc&) {
  }
  if (!editor) {
    FrontEnd* frontEnd = shell.task ? &shell.task->GetFrontEnd() : FrontEnd::Current();
    if (frontEnd) ReportOutOfMemory(*frontEnd, "Cannot edit function/operator/variable", severity::kReport);
    return false;
  }
  if (editorMade) *editorMade = true;
  if (editor->Open(name, variableFlag, &shell) != 0) {
    delete editor;
    return false;
  }
  editor->Show();
  editor->Select();
  LCommander::SwitchTarget(editor->TextPane());
  return true;
}

void InstallEditorWindows(FrontEnd& frontEnd) {
  RegisterEnvironmentClasses();
  frontEnd.editRequest = OpenEditorForRequest;
}

}  // namespace zelk
