#include "environment/windows/shell_text.h"

#include <algorithm>
#include <optional>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "components/application/menus.h"
#include "components/base/message_box_hook.h"
#include "components/base/text_clipboard.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/text/apl_name_delimiters.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/dialogs/reported_making.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/menus/environment_commands.h"
#include "environment/menus/text_window_menus.h"
#include "environment/windows/chart_dialog.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_dialog.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/inspection_commands.h"
#include "environment/windows/small_dialogs.h"
#include "host/exchange/host_text.h"
#include "host/resources/exception.h"
#include "platform/framework/view_reader.h"
#include "platform/os/desktop.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

// The allocation-failure code of a pane the view lacks.
constexpr int32_t kMissingPane = 0x6E696C50;  // 'nilP'
constexpr int32_t kLabelBackground = 0xDDDDDD;
constexpr uint8_t kHostReturn = '\r';

}  // namespace

// --- the text pane ---------------------------------------------------------------------

TAPLTextPane::TAPLTextPane(LStream& stream) : MRichEdit(stream) {}
TAPLTextPane::TAPLTextPane(TComponent* parent) : MRichEdit(parent) {}

void TAPLTextPane::ClickSelf(const SMouseDownEvent& event) {
  if (client_ && event.macEvent.button == 3) {
    client_->ContextMenuRequested(event.macEvent.global, OffsetFromPoint(event.wherePort.h, event.wherePort.v));
    return;
  }
  MRichEdit::ClickSelf(event);
}

void TAPLTextPane::SetHorizontalBarOnDemand(bool on) {
  horizontalOnDemand_ = on;
  UpdateScrollBars();
}

void TAPLTextPane::UpdateScrollBars() {
  MRichEdit::UpdateScrollBars();
  if (!horizontalOnDemand_ || choosingBars_ || !GetHorizontalBar() || !GetVerticalBar()) return;
  const int32_t wanted = GetImageWidth() > GetFrameWidth() || GetScrollPosition().h > 0 ? 3 : 2;
  if (GetScrollBars() == wanted) return;
  choosingBars_ = true;
  // The bar coming takes the foot of the text: the caret's line (the
  // session's input line) stays above it when it was in view.
  const int32_t caret = GetSelStart();
  const bool caretShown = wanted == 3 && OffsetInView(caret);
  SetScrollBars(wanted);
  if (caretShown) ScrollToOffset(caret);
  choosingBars_ = false;
}

bool TAPLTextPane::RightArrowTypesBlank(const os::Event& event) const {
  // A program sets the flag through the system family: the right arrow,
  // without modifiers, at the end of a line with nothing selected types a
  // blank there instead of moving on.
  constexpr uint16_t kModifierKeys = os::modifier::kCommand | os::modifier::kShift |
                                     os::modifier::kOption | os::modifier::kControl |
                                     os::modifier::kRightShift | os::modifier::kRightOption;
  const FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr || frontEnd->rightArrowBlankFlag == 0) return false;
  if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey) return false;
  if ((event.modifiers & kModifierKeys) != 0 || GetSelLength() != 0) return false;
  const int32_t caret = GetSelStart();
  return caret >= GetTextLength() || CharAt(caret) == kHostReturn;
}

bool TAPLTextPane::HandleKeyPress(const os::Event& event) {
  if (!client_) return MRichEdit::HandleKeyPress(event);
  // Shift+F10 asks for the context menu of the token at the caret.
  if (event.kind == os::EventKind::KeyDown && event.key_code == os::keycode::kF10 &&
      (event.modifiers & (os::modifier::kShift | os::modifier::kRightShift))) {
    // The menu opens below the caret, wherever the mouse is.
    gfx::Rect caret;
    GetOffsetRect(GetSelStart(), caret);
    os::Point at{caret.left, caret.bottom};
    LocalToPortPoint(at);
    PortToGlobalPoint(at);
    client_->ContextMenuRequested(at, GetSelStart());
    return true;
  }
  // On the APL keyboard a key types the character of its keymap record.
  if (event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey) {
    uint8_t typed = client_->TranslateTypedKey(event);
    if (typed >= 32) {
      if (client_->FilterKey(typed, event.modifiers)) return true;
      os::Event translated = event;
      translated.text.clear();
      translated.char_code = typed;
      translated.key_code = os::keycode::kNone;
      return MRichEdit::HandleKeyPress(translated);
    }
  }
  // Text from the layout or an input method (which may bring several
  // characters): each character is a key.  One the interpreter does not
  // know is refused with a beep.
  if (EventTypesText(event)) {
    bool handled = false;
    for (size_t i = 0; i < event.text.size();) {
      size_t used = 0;
      const uint32_t cp = DecodeUtf8(std::string_view(event.text).substr(i), used);
      const std::string one = event.text.substr(i, std::max<size_t>(used, 1));
      i += std::max<size_t>(used, 1);
      uint8_t key = TypedHostCharacter(cp);
      if (key == 0) {
        if (cp >= 0x20) os::Beep();
        handled = true;
        continue;
      }
      if (client_->FilterKey(key, event.modifiers)) {
        handled = true;
        continue;
      }
      os::Event single = event;
      single.kind = os::EventKind::TextInput;
      single.text = one;
      single.char_code = key;
      handled = MRichEdit::HandleKeyPress(single) || handled;
    }
    return handled;
  }
  uint8_t key = HostCharacterOf(event);
  // Command-period comes as its key, whatever character the layout gives.
  if ((event.modifiers & os::modifier::kCommand) && event.key_code == os::keycode::kPeriod) key = '.';
  if (client_->FilterKey(key, event.modifiers)) return true;
  if (key == text_key::kRight && RightArrowTypesBlank(event)) {
    ReplaceSelection(" ");
    return true;
  }
  return MRichEdit::HandleKeyPress(event);
}

void TAPLTextPane::AllowEdit(int32_t start, int32_t count, bool& allow) {
  if (client_) client_->RecordChangeStart(start, start + count, allow);
  if (allow) MRichEdit::AllowEdit(start, count, allow);
}

void TAPLTextPane::TextEdited() {
  MRichEdit::TextEdited();
  if (client_) client_->RecordChangeEnd();
}

void TAPLTextPane::SelectionChanged() {
  MRichEdit::SelectionChanged();
  if (client_) client_->SelectionMoved();
}

void TAPLTextPane::FindCommandStatus(CommandT command, CommandStatus& status) {
  MRichEdit::FindCommandStatus(command, status);
  if (command == text_command::kSelectAll && client_ && !client_->OffersSelectAll()) status.enabled = false;
}

std::string TAPLTextPane::LineText(int32_t line) const {
  if (line < 0 || line >= std::max(GetLineCount(), 1)) return {};
  const int32_t start = GetLineStart(line);
  return TextRange(start, EndOfLine(line) - start);
}

int32_t TAPLTextPane::EndOfLine(int32_t line) const {
  const int32_t length = GetTextLength();
  if (line + 1 >= GetLineCount()) {
    // The last line: to the end, or before a final CR.
    int32_t end = length;
    if (line + 1 == GetLineCount() && end > 0 && CharAt(end - 1) == kHostReturn &&
        GetLineStart(line) < end)
      --end;
    return line >= GetLineCount() ? length : end;
  }
  int32_t end = GetLineStart(line + 1);
  if (end > 0 && CharAt(end - 1) == kHostReturn) --end;
  return end;
}

void TAPLTextPane::ReplaceSelection(std::string_view text) {
  InsertText(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), -1);
}

void RegisterEnvironmentClasses() {
  if (URegistrar::IsRegistered(TAPLTextPane::kClassId)) return;
  URegistrar::RegisterClass(TAPLTextPane::kClassId,
                            [](LStream& stream) -> LPane* { return new TAPLTextPane(stream); });
}

// --- the window ------------------------------------------------------------------------

TAPLShellText::TAPLShellText(TComponent* owner, int16_t view_id, int kind)
    : TAPLShellWindow(owner, view_id, kind) {
  textPane_ = dynamic_cast<TAPLTextPane*>(FindPaneByID(kShellTextPane));
  keyboardLabel_ = dynamic_cast<TLabel*>(FindPaneByID(kShellTextKeyboardLabel));
  statusPane_ = FindPaneByID(kShellTextStatusPane);
  if (!textPane_ || !keyboardLabel_ || !statusPane_) throw LException(kMissingPane);
  keyboardLabel_->SetColor(kLabelBackground);
  textPane_->SetClient(this);
  // Both bars; the horizontal one, along the foot of the text above the
  // status strip, comes when a line is longer than the window.
  textPane_->CreateScrollBars();
  textPane_->SetScrollBars(2);
  textPane_->SetHorizontalBarOnDemand(true);
  ApplySessionFont();
  // The window keeps its own history; the engine's one level is off.
  textPane_->SetUndoEnabled(false);
  HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
}

TAPLShellText::~TAPLShellText() {
  if (TAPLFindDialog* dialog = FindDialogOf(FrontEnd::Current())) dialog->ForgetTarget(this);
  if (textPane_) textPane_->SetClient(nullptr);
  ClearUndo();
}

void TAPLShellText::Activate() {
  TAPLShellWindow::Activate();
  if (TAPLFindDialog* dialog = FindDialogOf(OwningFrontEnd())) dialog->SetTarget(this, textPane_);
}

int32_t TAPLShellText::SessionFontSize() const {
  FrontEnd* frontEnd = OwningFrontEnd();
  const int32_t size = frontEnd ? frontEnd->settings.block.text_font_size : 0;
  return size > 0 ? size : 12;
}

void TAPLShellText::ApplySessionFont() {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (frontEnd && frontEnd->mainForm) {
    textPane_->GetFont()->Assign(*frontEnd->mainForm->GetSessionFont());
  } else {
    textPane_->GetFont()->SetName("ZELK");
  }
  textPane_->SetFontSize(SessionFontSize());
}

uint8_t TAPLShellText::TranslateTypedKey(const os::Event& event) {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (!frontEnd || !frontEnd->settings.block.apl_keyboard || event.key_code >= keymap::kRecords) return 0;
  if (event.modifiers & os::modifier::kCommand) return 0;
  return TranslateKey(*frontEnd, KeyCharacterCode(event), event.key_code, event.modifiers);
}

const char* TAPLShellText::KeyboardModeText(bool aplKeyboard, bool unified) {
  if (!aplKeyboard) return "KB: Non-APL";
  return unified ? "KB: Uni APL" : "KB: Std APL";
}

void TAPLShellText::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  switch (message) {
    case session_message::kKeyboardMode: {
      FrontEnd* frontEnd = OwningFrontEnd();
      if (!frontEnd) return;
      const SettingsBlock& block = frontEnd->settings.block;
      keyboardLabel_->SetCaption(KeyboardModeText(block.apl_keyboard, block.unified_keyboard));
      return;
    }
    case session_message::kTextFont: {
      // The caret's line stays in view through the change of size.
      const int32_t caret = textPane_->GetSelStart();
      const bool caretShown = textPane_->OffsetInView(caret);
      textPane_->SetFontSize(SessionFontSize());
      if (caretShown) textPane_->ScrollToOffset(caret);
      return;
    }
    case 6:
      return;
    default:
      TAPLShellWindow::HandleSessionMessage(message, argument1, argument2);
  }
}

void TAPLShellText::FormClose(TObject* sender, int32_t& action) {
  if (TAPLFindDialog* dialog = FindDialogOf(OwningFrontEnd())) dialog->ForgetTarget(this);
  ClearUndo();
  TAPLShellWindow::FormClose(sender, action);
}

void TAPLShellText::AppendText(std::string_view text) {
  try {
    textPane_->CaretToEnd();
    textPane_->ReplaceSelection(text);
  } catch (const std::bad_alloc&) {
    if (FrontEnd* frontEnd = OwningFrontEnd())
      frontEnd->MessageBox("Out of memory updating window", kErrorCaption, 65);
  }
}

std::string TAPLShellText::WholeText() const {
  return textPane_ ? textPane_->TextRange(0, textPane_->GetTextLength()) : std::string();
}

bool TAPLShellText::ReplaceWholeText(std::string_view hostText) {
  if (!textPane_) return false;
  try {
    // Every character, a NUL too, in the typing style.
    textPane_->SetText("");
    textPane_->ReplaceSelection(hostText);
    textPane_->CaretToEnd();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void TAPLShellText::FitWindowToText() {
  const int32_t imageWidth = textPane_->GetImageWidth(), imageHeight = textPane_->GetImageHeight();
  const int32_t frameWidth = textPane_->GetFrameWidth(), frameHeight = textPane_->GetFrameHeight();
  int32_t width = GetWidth(), height = GetHeight();
  // A horizontal bar takes its room from the bottom of the frame, below the
  // lines (the image's width holds the vertical bar's room already).
  const int32_t bar = textPane_->HorizontalShown() ? textPane_->GetBarWidth() : 0;
  if (imageWidth < frameWidth) width -= frameWidth - imageWidth;
  if (imageHeight + bar < frameHeight) height -= frameHeight - imageHeight - bar;
  width = std::max(width, GetMinWidth());
  height = std::max(height, GetMinHeight());
  SetWidth(width);
  SetHeight(height);
}

void TAPLShellText::ContextMenuRequested(os::Point global, int32_t offset) {
  context_.Analyse(global, offset);
  context_.PopUpMenu(global);
}

// --- words and names -------------------------------------------------------------------

std::string TAPLShellText::WordAt(int32_t offset) const {
  // A word never crosses a line: the rule runs over the line's text.
  const TAPLTextPane& pane = *textPane_;
  const int32_t line = pane.LineOf(offset);
  return AplWordOfLine(pane.LineText(line), offset - pane.StartOfLine(line));
}

namespace {

bool IsRecentFunctionCommand(CommandT command) {
  return command >= menu_command::kFirstRecentFunction && command <= menu_command::kLastRecentFunction;
}

bool IsFontSizeCommand(CommandT command) {
  return command >= menu_command::kFirstFontSize && command <= menu_command::kLastFontSize;
}

// The keyboard mode a command of the Options menu sets (SetKeyboardMode's
// numbers), 0 for any other command.
int KeyboardModeOfCommand(CommandT command, const SettingsBlock& block) {
  switch (command) {
    case menu_command::kStandardLayout: return 1;
    case menu_command::kUnifiedLayout: return 2;
    case menu_command::kKeyboardOff: return 4;
    case menu_command::kSwitchKeyboard: return block.apl_keyboard ? 4 : 3;
    default: return 0;
  }
}

}  // namespace

void TAPLShellText::SwitchKeyboard(int mode) {
  FrontEnd* frontEnd = OwningFrontEnd();
  if (!frontEnd) return;
  SetKeyboardMode(frontEnd->settings.block, mode);
  // Every window of every session shows the new mode in its strip.
  if (frontEnd->Shells().empty()) HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
  for (APLShell* each : frontEnd->Shells()) each->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
}

int32_t TAPLShellText::TextFontSize() const {
  const int32_t size = textPane_ ? textPane_->GetFont()->GetHeight() : 0;
  return size > 0 ? size : SessionFontSize();
}

void TAPLShellText::ShowTextInFontSize(int32_t size) {
  if (size <= 0 || !textPane_) return;
  textPane_->SetFontSize(size);
  textPane_->ScrollToOffset(textPane_->GetSelStart());
}

OptionsMenuState TAPLShellText::OptionsState() const {
  OptionsMenuState state;
  state.taskIdle = task && !task->IsBusy();
  if (const FrontEnd* frontEnd = OwningFrontEnd()) {
    state.aplKeyboard = frontEnd->settings.block.apl_keyboard;
    state.unifiedKeyboard = frontEnd->settings.block.unified_keyboard;
  }
  state.fontSize = TextFontSize();
  return state;
}

bool TAPLShellText::ObeyOptionsCommand(CommandT command) {
  if (IsFontSizeCommand(command)) {
    ShowTextInFontSize(FontSizeOfCommand(command));
    return true;
  }
  FrontEnd* frontEnd = OwningFrontEnd();
  const int mode = frontEnd ? KeyboardModeOfCommand(command, frontEnd->settings.block) : 0;
  if (mode == 0) return false;
  SwitchKeyboard(mode);
  return true;
}

bool TAPLShellText::OptionsCommandStatus(CommandT command, CommandStatus& status) const {
  const OptionsMenuState state = OptionsState();
  if (IsFontSizeCommand(command)) {
    const std::optional<int32_t> checked = FontSizeCommand(state.fontSize);
    status.enabled = true;
    status.uses_mark = true;
    status.mark = checked && *checked == command ? 1 : 0;
    return true;
  }
  switch (command) {
    case menu_command::kSwitchKeyboard:
      status.enabled = true;
      status.name = StripAmpersands(KeyboardItemCaption(state.aplKeyboard));
      return true;
    case menu_command::kLayoutMenu:
      status.enabled = state.aplKeyboard;
      return true;
    case menu_command::kStandardLayout:
    case menu_command::kUnifiedLayout:
      status.enabled = state.aplKeyboard;
      status.uses_mark = true;
      status.mark = state.aplKeyboard && state.unifiedKeyboard == (command == menu_command::kUnifiedLayout) ? 1 : 0;
      return true;
    default:
      return false;
  }
}

void TAPLShellText::NotifyMenu() {
  TAPLShellWindow::NotifyMenu();
  TMainMenu* bar = GetMenu();
  if (bar) UpdateOptionsMenu(*bar, OptionsState());
  if (!bar || !task) return;
  UpdateRecentFunctionMenu(*bar, task->GetFrontEnd().desktopIni.get(), task, !task->IsBusy(),
                           task->GetWorkspaceName());
}

void TAPLShellText::OpenRecentFunction(const std::string& name) {
  if (name.empty() || !shell || !task || task->IsBusy()) return;
  if (TAPLShellWindow* open = shell->FindWindowByName(name)) {
    SelectShellWindow(open);
    return;
  }
  // The task's answer is the editor's variable flag: 1 for a character
  // matrix, 0 for a function or operator (or a name gone since the menu
  // was made, which opens as a new function), -1 for a name the editor
  // refuses, which its open reports.
  std::unique_ptr<EditorTaskLink> link = MakeEditorTaskLink(task);
  std::string definition;
  const int variableFlag = link ? link->GetDefinition(name, definition) : -1;
  OpenNameInShellEditor(*shell, name, variableFlag);
}

bool TAPLShellText::ObeyCommand(CommandT command, void* parameter) {
  if (IsRecentFunctionCommand(command)) {
    // The items as the menu shows them now: a bar whose menus have not
    // been shown yet still holds the resource's placeholder texts.
    NotifyMenu();
    TMainMenu* bar = GetMenu();
    TMenuItem* item = bar ? bar->FindItem(command) : nullptr;
    if (item && item->Enabled && item->Visible) OpenRecentFunction(item->GetCaption().ToStdString());
    return true;
  }
  // Undo belongs to every text window that keeps an undo history (the
  // editors); in the others the history stays off and Undo stays grey.
  if (command == menu_command::kUndo) {
    if (UndoAvailable()) UndoLastChange();
    return true;
  }
  if (ObeyOptionsCommand(command)) return true;
  switch (command) {
    case menu_command::kCopyUnicode:
      // The pane's own copy, then the selection as Unicode text beside it.
      textPane_->ProcessCommand(text_command::kCopy);
      textPane_->CopyAsUnicode(false);
      return true;
    case menu_command::kPasteUnicode: {
      int32_t start = 0, count = 0;
      textPane_->PasteUnicode(start, count);
      return true;
    }
    case menu_command::kFindReplace:
    case menu_command::kFindNext:
    case menu_command::kFindSelection:
    case menu_command::kReplaceFindNext:
      ObeyFindCommand(command);
      return true;
    case menu_command::kEditName:
      EditNameAtCursor();
      return true;
    case menu_command::kDisplayVariable:
      DisplayNameAtCursor();
      return true;
    case menu_command::kChartVariable:
      ChartNameAtCursor();
      return true;
    default:
      break;
  }
  EnvironmentWindowText text;
  text.lines = [this] {
    std::vector<std::string> lines;
    for (int32_t line = 0; line <= textPane_->LastLine(); ++line) lines.push_back(textPane_->LineText(line));
    return lines;
  };
  text.wordAtCaret = [this] { return HelpWord(); };
  text.sessionPrintWidth = SessionPrintWidth();
  if (ObeyEnvironmentCommand(*this, command, text)) return true;
  if (IsMenuInspectionCommand(command)) return ObeyInspectionCommand(*this, command);
  return TAPLShellWindow::ObeyCommand(command, parameter);
}

bool TAPLShellText::UndoAvailable() const {
  return CanUndo() && textPane_ && !textPane_->GetReadOnly() && textPane_->GetVisible();
}

void TAPLShellText::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (IsRecentFunctionCommand(command)) {
    // The item keeps the state the menu update gave it.
    TMainMenu* bar = GetMenu();
    TMenuItem* item = bar ? bar->FindItem(command) : nullptr;
    status.enabled = item && item->Enabled;
    return;
  }
  if (command == menu_command::kUndo) {
    status.enabled = UndoAvailable();
    return;
  }
  if (OptionsCommandStatus(command, status)) return;
  if (command == menu_command::kCopyUnicode) {
    status.enabled = textPane_->GetSelLength() > 0 && textPane_->IsVisible();
    return;
  }
  if (command == menu_command::kPasteUnicode) {
    status.enabled = textPane_->CanPasteUnicode();
    return;
  }
  if (command == menu_command::kFindReplace || command == menu_command::kFindNext ||
      command == menu_command::kFindSelection || command == menu_command::kReplaceFindNext) {
    FindItemStatus(command, status);
    return;
  }
  if (command == menu_command::kHelpOnItem) {
    HelpItemStatus(status);
    return;
  }
  if (command == menu_command::kEditName || command == menu_command::kDisplayVariable ||
      command == menu_command::kChartVariable) {
    NameLaunchStatus(command, status);
    return;
  }
  if (EnvironmentCommandStatus(*this, command, status)) return;
  if (IsMenuInspectionCommand(command) && InspectionCommandStatus(*this, command, status)) return;
  TAPLShellWindow::FindCommandStatus(command, status);
}

void TAPLShellText::ObeyFindCommand(CommandT command) {
  TAPLFindDialog* dialog = FindDialogOf(OwningFrontEnd());
  if (!dialog) return;
  switch (command) {
    case menu_command::kFindReplace: dialog->ShowFor(this, textPane_); return;
    case menu_command::kFindSelection: dialog->FindSelection(this, textPane_); return;
    case menu_command::kFindNext:
      dialog->SetTarget(this, textPane_);
      dialog->FindNext();
      return;
    default:
      dialog->SetTarget(this, textPane_);
      dialog->ReplaceAndFindNext();
      return;
  }
}

void TAPLShellText::FindItemStatus(CommandT command, CommandStatus& status) const {
  FrontEnd* frontEnd = OwningFrontEnd();
  const bool offered = WindowKind() == window_kind::kSession
                           ? !task || task->IsWaitingForInput() || (frontEnd && frontEnd->runtimeMode)
                           : textPane_->IsVisible();
  const TAPLFindDialog* dialog = FindDialogOf(frontEnd);
  const bool searchText = dialog && !dialog->SearchField()->GetText().ToStdString().empty();
  switch (command) {
    case menu_command::kFindReplace: status.enabled = offered && dialog; return;
    case menu_command::kFindSelection: status.enabled = offered && dialog && textPane_->GetSelLength() > 0; return;
    case menu_command::kFindNext: status.enabled = offered && searchText; return;
    default: status.enabled = offered && searchText && !textPane_->GetReadOnly(); return;
  }
}

std::string TAPLShellText::HelpWord() const {
  // A selection of a few characters is the word; else the word at the caret.
  constexpr int32_t kLongestSelection = 29, kLongestWord = 31;
  const int32_t length = textPane_->GetSelLength();
  if (length >= 1 && length <= kLongestSelection) return textPane_->TextRange(textPane_->GetSelStart(), length);
  const int32_t caret = textPane_->GetSelStart();
  const int32_t line = textPane_->LineOf(caret);
  const std::string word = WordAt(caret).substr(0, kLongestWord);
  const FrontEnd* frontEnd = OwningFrontEnd();
  return FirstWithTopic(AplHelpWords(textPane_->LineText(line), caret - textPane_->StartOfLine(line), word),
                        [frontEnd](const std::string& candidate) {
                          std::string description, topic;
                          return frontEnd && frontEnd->findHelpTopic &&
                                 frontEnd->findHelpTopic(candidate, &description, &topic);
                        });
}

void TAPLShellText::HelpItemStatus(CommandStatus& status) const {
  const FrontEnd* frontEnd = OwningFrontEnd();
  const std::string word = HelpWord();
  std::string description, topic;
  status.enabled = frontEnd && !frontEnd->runtimeMode && frontEnd->findHelpTopic && !word.empty() &&
                   frontEnd->findHelpTopic(word, &description, &topic);
  status.name = status.enabled && textPane_->GetSelLength() == 0 ? "Help on Item at Cursor" : "Help on Selected Item";
}

std::string TAPLShellText::SelectedNameText() const {
  const int32_t length = textPane_->GetSelLength();
  if (length < 1 || length > 30) return {};
  std::string text = textPane_->TextRange(textPane_->GetSelStart(), length);
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  size_t end = at;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
         text[end] != '\n')
    ++end;
  if (end == at) return {};
  for (size_t i = at; i < end; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (IsHostNameLetter(c)) continue;
    if (i > at && (IsHostNameDigit(c) || IsHostNameMark(c))) continue;
    return {};
  }
  return text.substr(at, end - at);
}

namespace {

// Runs a name dialog of the shell modally; one that cannot be made is
// reported with `failure`.
template <typename Dialog>
void RunNameDialog(APLShell& shell, const char* failure) {
  FrontEnd* frontEnd = shell.task ? &shell.task->GetFrontEnd() : FrontEnd::Current();
  std::unique_ptr<Dialog> dialog(
      MakeOrReport<Dialog>(frontEnd, failure, [&] { return new Dialog(shell.sessionWindow, &shell); }));
  if (dialog) dialog->ShowModal();
}

}  // namespace

bool TAPLShellText::NameLaunchesOffered() const { return task && !task->IsBusy(); }

bool TAPLShellText::GetSelectedName(bool strict, SelectedName& out) const {
  out = SelectedName{};
  // The workspace is read only while its task waits for an ordinary line.
  if (!NameLaunchesOffered()) return false;
  const std::string name = SelectedNameText();
  if (name.empty()) return false;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(task);
  return inspector && ClassifySelectedName(*inspector, name, strict, out);
}

void TAPLShellText::NameLaunchStatus(CommandT command, CommandStatus& status) const {
  status.enabled = NameLaunchesOffered();
  SelectedName selected;
  switch (command) {
    case menu_command::kEditName: {
      SelectedNameKind kind = SelectedNameKind::kNone;
      if (status.enabled && GetSelectedName(false, selected)) {
        kind = selected.isTextVariable ? SelectedNameKind::kTextVariable
               : selected.isOperator   ? SelectedNameKind::kOperator
                                       : SelectedNameKind::kFunction;
      }
      status.name = StripAmpersands(EditItemCaption(kind, selected.name));
      return;
    }
    case menu_command::kDisplayVariable:
      // Only a variable of the workspace is named: a new name opens the
      // dialog.
      if (status.enabled && GetSelectedName(true, selected) && selected.isVariable) {
        status.name = StripAmpersands(DisplayItemCaption(selected.name));
      } else {
        status.name = StripAmpersands(DisplayItemCaption(""));
      }
      return;
    default:
      // Only a chartable variable is named: any other name opens the
      // dialog.
      if (status.enabled && GetSelectedName(true, selected) && selected.isChartable) {
        status.name = StripAmpersands(ChartItemCaption(selected.name));
      } else {
        status.name = StripAmpersands(ChartItemCaption(""));
      }
      return;
  }
}

void TAPLShellText::EditNameAtCursor() {
  if (!NameLaunchesOffered() || !shell) return;
  SelectedName selected;
  if (GetSelectedName(false, selected)) {
    bool editorMade = false;
    if (OpenNameInShellEditor(*shell, selected.name, selected.isTextVariable ? 1 : 0, &editorMade)) return;
    // An editor that could not be made has been reported; one that refused
    // the name has said why, and the dialog offers the names there are.
    if (!editorMade) return;
  }
  RunNameDialog<TAPLEditDialog>(*shell, "Cannot edit function/operator/variable");
}

void TAPLShellText::DisplayNameAtCursor() {
  if (!NameLaunchesOffered() || !shell) return;
  static constexpr const char* kCannotOpen = "Cannot open display window";
  SelectedName selected;
  if (GetSelectedName(true, selected)) {
    const DisplayLaunch launch = OpenDisplayWindow(*shell, selected.name, kCannotOpen);
    if (launch != DisplayLaunch::kRefused) return;
  }
  RunNameDialog<TAPLDisplayDlg>(*shell, kCannotOpen);
}

void TAPLShellText::ChartNameAtCursor() {
  if (!NameLaunchesOffered() || !shell) return;
  static constexpr const char* kCannotOpen = "Cannot chart variable";
  SelectedName selected;
  if (GetSelectedName(true, selected) && selected.isChartable) {
    const ChartLaunch launch = OpenChartWindow(*shell, selected.name, kCannotOpen);
    if (launch != ChartLaunch::kRefused) return;
  }
  RunNameDialog<TAPLChartDlg>(*shell, kCannotOpen);
}

// --- the undo history --------------------------------------------------------------------

void TAPLShellText::FreeChain(std::unique_ptr<UndoRecord> record) {
  while (record) record = std::move(record->next);
}

int32_t TAPLShellText::UndoDepth() const {
  int32_t n = 0;
  for (const UndoRecord* r = newest_.get(); r; r = r->next.get()) ++n;
  return n;
}

void TAPLShellText::ClearUndo() {
  FreeChain(std::move(newest_));
  pending_.reset();
  trimMark_ = nullptr;
  undoCount_ = 0;
}

void TAPLShellText::RecordChangeStart(int32_t start, int32_t end, bool& allow) {
  allow = true;
  if (!textPane_ || textPane_->GetReadOnly() || !undoEnabled || undoing_) return;
  pending_.reset();
  try {
    auto record = std::make_unique<UndoRecord>();
    record->start = start;
    record->end = end;
    record->lengthBefore = textPane_->GetTextLength();
    record->selectionStart = textPane_->GetSelStart();
    record->selectionLength = textPane_->GetSelLength();
    if (end > start) {
      record->oldText = textPane_->TextRange(start, end - start);
      record->hasOldText = true;
    }
    // The lines around the change: from the line before the first changed
    // one to two lines after the last.
    const int32_t firstLine = std::max(textPane_->LineOf(start) - 1, 0);
    const int32_t lastLine = textPane_->LineOf(end) + 2;
    record->regionStart = textPane_->StartOfLine(firstLine);
    const int32_t regionEnd = lastLine < textPane_->GetLineCount() ? textPane_->StartOfLine(lastLine)
                                                                   : textPane_->GetTextLength();
    record->region = textPane_->TextRange(record->regionStart, std::max(regionEnd - record->regionStart, 0));
    pending_ = std::move(record);
  } catch (const std::bad_alloc&) {
    pending_.reset();  // the change goes on unrecorded
  }
}

void TAPLShellText::RecordChangeEnd() {
  if (!undoEnabled || !pending_ || undoing_) return;
  std::unique_ptr<UndoRecord> record = std::move(pending_);
  record->lengthAfter = textPane_->GetTextLength();
  if (record->lengthAfter == record->lengthBefore && record->start == record->end) return;
  int32_t inserted = record->lengthAfter - record->lengthBefore + (record->end - record->start);
  if (inserted < 0) {
    // The pane reported a range that did not cover what it removed: find
    // the change from the region around it.
    const int32_t oldLength = int32_t(record->region.size());
    const int32_t newLength = std::clamp(oldLength + inserted, 0, textPane_->GetTextLength() - record->regionStart);
    const std::string now = textPane_->TextRange(record->regionStart, std::max(newLength, 0));
    int32_t prefix = 0;
    while (prefix < int32_t(now.size()) && prefix < oldLength && now[size_t(prefix)] == record->region[size_t(prefix)])
      ++prefix;
    record->start = record->regionStart + prefix;
    record->end = record->start - inserted;
    const int32_t removedAt = std::min(prefix, oldLength);
    record->oldText = record->region.substr(size_t(removedAt), size_t(std::min(-inserted, oldLength - removedAt)));
    record->hasOldText = true;
    inserted = 0;
  }
  record->region.clear();
  record->region.shrink_to_fit();
  // lengthAfter keeps what the record's undo needs: the inserted length is
  // lengthAfter - lengthBefore + (end - start).
  record->next = std::move(newest_);
  newest_ = std::move(record);
  if (++undoCount_ > kUndoTrimAt) {
    if (trimMark_) FreeChain(std::move(trimMark_->next));
    undoCount_ = 0;
    trimMark_ = newest_.get();
  }
}

namespace {

int32_t InsertedLength(int32_t start, int32_t end, int32_t before, int32_t after) {
  return std::max(after - before + (end - start), 0);
}

}  // namespace

void TAPLShellText::UndoLastChange() {
  if (!CanUndo()) return;
  textPane_->SetDrawing(false);
  undoing_ = true;
  for (;;) {
    std::unique_ptr<UndoRecord> record = std::move(newest_);
    newest_ = std::move(record->next);
    const int32_t inserted = InsertedLength(record->start, record->end, record->lengthBefore, record->lengthAfter);
    textPane_->SelectRange(record->start, record->start + inserted);
    textPane_->ReplaceSelection(record->hasOldText ? record->oldText : std::string());
    textPane_->SelectRange(record->selectionStart, record->selectionStart + record->selectionLength);
    if (trimMark_ == record.get()) trimMark_ = nullptr;
    if (--undoCount_ <= 0) {
      undoCount_ = 0;
      trimMark_ = nullptr;
    }
    UndoRecord* older = newest_.get();
    if (!older) break;
    // Typed characters, and characters deleted one by one, undo as a run.
    const bool typed = record->start == record->end && record->lengthAfter == record->lengthBefore + 1 &&
                       record->selectionLength == 0 && older->start == record->start - 1;
    const bool deleted = record->end - record->start == 1 && record->lengthAfter == record->lengthBefore - 1 &&
                         record->selectionLength == 0 && older->end - older->start == 1 &&
                         older->lengthAfter == older->lengthBefore - 1 &&
                         (older->start == record->start || older->start == record->start + 1);
    if (!typed && !deleted) break;
  }
  undoing_ = false;
  textPane_->SetDrawing(true);
  textPane_->Refresh();
}

}  // namespace zelk
