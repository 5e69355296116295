#include "environment/session/session_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_remote.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/session_control_codes.h"
#include "components/application/menus.h"
#include "components/base/message_box_hook.h"
#include "components/base/string_colour_helpers.h"
#include "components/base/text_clipboard.h"
#include "components/dialogs/file_dialogs.h"
#include "environment/printing/printing.h"
#include "environment/session/session_menu_site.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_error_text.h"
#include "host/files/file_identity.h"
#include "host/files/posix_native_host.h"
#include "host/system/system_services.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/desktop.h"

namespace zelk {
namespace {

constexpr char kTitle[] = "ZELK Session";
constexpr uint8_t kReturn = 13;
constexpr uint8_t kBackspace = 8;
constexpr char kPrompt[] = "      ";
constexpr int32_t kSavedLineLength = 1999;
constexpr int kMessageOk = 65;
constexpr int kQuestion = 130;
// Bytes of text storage given back by a trim that make the heap worth
// returning to the system.
constexpr int64_t kLargeRelease = 1 << 20;

}  // namespace

// --- construction ------------------------------------------------------------------------

TAPLSessionWin::TAPLSessionWin(FrontEnd& frontEnd, TComponent* owner)
    : TAPLShellText(owner, kSessionWindowView, window_kind::kSession), frontEnd_(frontEnd) {
  const SettingsBlock& block = frontEnd_.settings.block;
  SetTitle(kTitle);
  OnCloseQuery.Set(this, &TAPLSessionWin::CloseQuery);
  outputColour_ = block.session_apl_output_color;
  shownColours_ = SettingsColours();
  TextPane()->SetBackColor(ColorToRGBColor(block.session_background_color));
  if (block.session_win_default_w < 1) {
    const os::Rect screen = os::ScreenBounds();
    SetLeft((screen.Width() - GetWidth()) / 2);
    SetTop((screen.Height() - GetHeight()) / 2);
  } else {
    SetLeft(block.session_win_default_x);
    SetTop(block.session_win_default_y);
    SetWidth(block.session_win_default_w);
    SetHeight(block.session_win_default_h);
  }
  // The bundle's name is host text (its folder's); a title the screen set's.
  if (frontEnd_.runtimeMode) SetTitle(HostTextToScreenText(AppBundleName(frontEnd_.application.bundle)));
  undoEnabled = false;
  TextPane()->SetHistoryOwner(this);
  TextPane()->SetText("");
  TextPane()->SetTypingColor(outputColour_);
  // The session's menus: File, Edit, Debug, Options, Window and Help (the
  // runtime File, Edit and Window in runtime mode).
  menuBar_.reset(MakeSessionMenuBar(this, frontEnd_.runtimeMode));
  SetMenu(menuBar_.get());
}

TAPLSessionWin::~TAPLSessionWin() {
  if (TextPane()) TextPane()->SetHistoryOwner(nullptr);
  // The bar goes with its view before the form does.
  SetMenu(nullptr);
  menuBar_.reset();
}

void TAPLSessionWin::NotifyMenu() {
  TAPLShellWindow::NotifyMenu();
  UpdateSessionWindowMenus(MenuWindow());
}

SessionMenuWindow TAPLSessionWin::MenuWindow() {
  return SessionMenuWindow{*this, frontEnd_, menuBar_.get(), TaskIdle(), TextFontSize(), workspaceName_, &startProgram};
}

int32_t TAPLSessionWin::InputColour() const { return frontEnd_.settings.block.session_user_input_color; }
int32_t TAPLSessionWin::ErrorColour() const { return frontEnd_.settings.block.session_error_message_color; }

size_t TAPLSessionWin::LongestInputLine() { return APLTask::kInputLineBytes - 1; }

// A line handed over and not yet taken counts as computing: keys typed
// meanwhile wait for the answer.
bool TAPLSessionWin::TaskWaiting() const { return task && task->IsWaitingForInput() && !task->wakeUpPending; }

bool TAPLSessionWin::TaskIdle() const { return TaskWaiting() && (task->GetState() & APLTask::kBusyStateBits) == 0; }

bool TAPLSessionWin::OffersSelectAll() {
  return frontEnd_.runtimeMode || !task || task->IsWaitingForInput();
}

// --- output --------------------------------------------------------------------------------

void TAPLSessionWin::InsertAtEnd(std::string_view text, int32_t colour) {
  TAPLTextPane& pane = *TextPane();
  pane.CaretToEnd();
  pane.SetTypingColor(colour);
  pane.ReplaceSelection(text);
  pane.ScrollToOffset(pane.GetSelStart());
}

void TAPLSessionWin::TrimSession() {
  TAPLTextPane& pane = *TextPane();
  const int32_t length = pane.GetTextLength();
  const int32_t limit = frontEnd_.settings.block.session_length;
  if (limit <= 0 || length <= limit - 100) return;
  // About the oldest third goes, in whole lines.
  const int32_t cut = pane.StartOfLine(pane.LineOf(length / 3));
  if (cut <= 0) return;
  const bool wasOn = pane.SetDrawing(false);
  const int64_t held = pane.StorageBytes();
  pane.DeleteRange(0, cut, false);
  savedLineText_.clear();
  pane.SetDrawing(wasOn);
  // What a long text held goes back to the system once the text is short
  // again (a small trim leaves the heap as it is: the walk costs).
  if (held - pane.StorageBytes() >= kLargeRelease) ReturnFreeMemoryToSystem();
}

void TAPLSessionWin::AppendText(std::string_view text) {
  if (text.empty()) return;
  TAPLTextPane& pane = *TextPane();
  if (overtype) {
    // The text replaces the characters from the caret to at most the line end.
    const int32_t caret = pane.GetSelStart();
    const int32_t lineEnd = pane.EndOfLine(pane.LineOf(caret));
    pane.SelectRange(caret, caret + std::min<int32_t>(int32_t(text.size()), std::max(lineEnd - caret, 0)));
  } else {
    TrimSession();
    pane.CaretToEnd();
  }
  pane.SetTypingColor(outputMode_ == 2 ? ErrorColour() : outputColour_);
  pane.ReplaceSelection(text);
  pane.ScrollToOffset(pane.GetSelStart());
  if (outputMode_ == 0) pane.SetTypingColor(InputColour());
  RememberOutputLine();
  // In runtime mode the window shows with the first output that is more
  // than blanks and line ends.
  if (frontEnd_.runtimeMode && !IsVisible() &&
      text.find_first_not_of(" \r\n") != std::string_view::npos)
    Show();
}

void TAPLSessionWin::AppendSystemText(std::string_view text) {
  if (text.empty()) return;
  TrimSession();
  InsertAtEnd(text, frontEnd_.settings.block.session_system_message_color);
  TextPane()->SetTypingColor(outputMode_ != 0 ? outputColour_ : InputColour());
  RememberOutputLine();
}

void TAPLSessionWin::AppendNote(std::string_view screenText) {
  if (screenText.empty()) return;
  TrimSession();
  TAPLTextPane& pane = *TextPane();
  const int32_t colour = frontEnd_.settings.block.session_system_message_color;
  if (TaskWaiting()) {
    // Above the input line of a task that waits (its prompt and what the
    // user has typed there), which stays as it was, the caret with it.
    const int32_t lineStart = pane.StartOfLine(pane.LastLine());
    int32_t start = 0, end = 0;
    pane.GetSelection(start, end);
    const int32_t before = pane.GetTextLength();
    pane.SelectRange(lineStart, lineStart);
    pane.SetTypingColor(colour);
    pane.ReplaceSelection(std::string(screenText) + "\r\n");
    const int32_t shift = pane.GetTextLength() - before;
    pane.SelectRange(start >= lineStart ? start + shift : start, end >= lineStart ? end + shift : end);
    pane.SetTypingColor(InputColour());
    pane.ScrollToOffset(pane.GetSelStart());
  } else {
    // Output under way: the line begun is ended first.
    const std::string line = pane.LineText(pane.LastLine());
    std::string text = line.empty() ? std::string() : "\r\n";
    text += std::string(screenText) + "\r\n";
    InsertAtEnd(text, colour);
    pane.SetTypingColor(outputMode_ != 0 ? outputColour_ : InputColour());
  }
  RememberOutputLine();
}

void TAPLSessionWin::RememberOutputLine() {
  // Output may come in pieces that end inside a line: the line at the
  // caret is remembered as the output has left it, so that putting it back
  // never brings back a piece of it.
  savedLineText_.clear();
  RememberCaretLine();
}

void TAPLSessionWin::SetErrorOutput(bool error) {
  const int mode = error ? 2 : 1;
  if (outputMode_ == mode) return;
  // What was produced before keeps its colour.
  if (task) task->Flush();
  outputMode_ = mode;
}

// Text the session's control codes insert takes the output colour; typing
// goes on in the colour it had.
void TAPLSessionWin::InsertAtCaret(std::string_view text) {
  TAPLTextPane& pane = *TextPane();
  pane.SetTypingColor(outputColour_);
  pane.ReplaceSelection(text);
  pane.SetTypingColor(outputMode_ == 0 ? InputColour() : outputColour_);
}

void TAPLSessionWin::SetSessionCursor(int32_t column, int32_t line) {
  TAPLTextPane& pane = *TextPane();
  column = std::clamp(column, 0, kWidestCursorColumn);
  const int32_t caret = pane.GetSelStart();
  pane.SelectRange(caret, caret);
  if (line < 0) line = pane.LineOf(caret);
  // Empty lines at the end until the line exists, blanks at its end until
  // the column does.
  if (pane.LastLine() < line) {
    pane.CaretToEnd();
    InsertAtCaret(std::string(size_t(line - pane.LastLine()), char(kReturn)));
  }
  const int32_t start = pane.StartOfLine(line);
  const int32_t end = pane.EndOfLine(line);
  if (end - start < column) {
    pane.SelectRange(end, end);
    InsertAtCaret(std::string(size_t(column - (end - start)), ' '));
  }
  pane.SelectRange(start + column, start + column);
  pane.ScrollToOffset(start + column);
  RememberOutputLine();
}

int TAPLSessionWin::SessionControl(int code) {
  TAPLTextPane& pane = *TextPane();
  const int32_t caret = pane.GetSelStart();
  const int32_t line = pane.LineOf(caret);
  const int32_t start = pane.StartOfLine(line);
  const int32_t column = caret - start;
  switch (code) {
    case 1:  // clear the whole text
      pane.SetText("");
      pane.SetTypingColor(outputColour_);
      break;
    case 2:  // to the start of the text
      pane.SelectRange(0, 0);
      break;
    case 3:  // to the start of the line
      pane.SelectRange(start, start);
      break;
    case 4:  // up, down, left and right
      SetSessionCursor(column, line - 1);
      break;
    case session_code::kNextLine:
      SetSessionCursor(column, line + 1);
      break;
    case session_code::kLeft:
      SetSessionCursor(column - 1, line);
      break;
    case 7:
      SetSessionCursor(column + 1, line);
      break;
    case 10:  // erase to the end of the line, of the text
    case 11:
      pane.SelectRange(caret, code == 10 ? std::max(pane.EndOfLine(line), caret) : pane.GetTextLength());
      pane.ReplaceSelection("");
      break;
    case 16:  // select the line, then the cursor back to its column
      pane.SelectRange(start, pane.EndOfLine(line));
      SetSessionCursor(column, line);
      break;
    case 17:  // insert a line above the caret's
      pane.SelectRange(start, start);
      InsertAtCaret(std::string(1, char(kReturn)));
      SetSessionCursor(column, line);
      break;
    case 18:  // delete the character at the caret
      if (caret < pane.EndOfLine(line)) {
        pane.SelectRange(caret, caret + 1);
        pane.ReplaceSelection("");
      }
      break;
    case 19:  // insert a blank at the caret, which stays
      InsertAtCaret(" ");
      pane.SelectRange(caret, caret);
      break;
    case session_code::kBeep:
      os::Beep();
      return 0;
    default:
      if (code >= 101 && code <= 108) {
        outputColour_ = int32_t(SessionOutputColour(code));
        if (outputMode_ != 0) pane.SetTypingColor(outputColour_);
      }
      return 0;
  }
  pane.ScrollToOffset(pane.GetSelStart());
  RememberOutputLine();
  return 0;
}

void TAPLSessionWin::CaretInfo(int32_t& column, int32_t& line) const {
  const int32_t caret = TextPane()->GetSelStart();
  line = TextPane()->LineOf(caret);
  column = caret - TextPane()->StartOfLine(line);
}

int32_t TAPLSessionWin::TextWidthInCharacters() const {
  const int32_t m = std::max(TextPane()->MonospaceWidth("m"), 1);
  return std::max(TextPane()->GetFrameWidth() / m, 1);
}

std::string TAPLSessionWin::CaretLine() const { return TextPane()->LineText(TextPane()->LastLine()); }

void TAPLSessionWin::UpdatePrintWidth(bool force) {
  const SettingsBlock& block = frontEnd_.settings.block;
  if (block.fixed_print_width && !force) return;
  if (!shell || !task) return;
  int32_t width = block.fixed_print_width ? block.quad_pw : TextWidthInCharacters() - 1;
  task->SetPrintWidth(std::clamp(width, 40, 390));
}

int32_t TAPLSessionWin::SessionPrintWidth() const {
  // The workspace is read only while its task waits.
  if (task && TaskWaiting()) return std::clamp(task->GetPrintWidth(), 30, 390);
  return std::clamp(frontEnd_.settings.block.quad_pw, 30, 390);
}

// --- session messages ------------------------------------------------------------------------

std::string SessionWindowTitle(int kind, const std::string& host, int number, const std::string& workspaceName) {
  const std::string session = "Session " + std::to_string(number) + ": " + workspaceName;
  if (kind != task_kind::kRemote) return "ZELK " + session;
  if (host == "localhost") return "ZELK64 " + session;
  return "ZELK64 [" + HostTextToScreenText(host) + "] " + session;
}

void TAPLSessionWin::Retitle() {
  const int number = shell ? shell->number : 1;
  const auto* remote = dynamic_cast<const APLTaskRemote*>(task);
  SetTitle(SessionWindowTitle(task ? task->Kind() : task_kind::kLocal, remote ? remote->HostName() : std::string(),
                              number, workspaceName_));
}

void TAPLSessionWin::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  const SettingsBlock& block = frontEnd_.settings.block;
  switch (message) {
    case session_message::kApplyDefaults:
      if (block.session_win_default_w != 0) {
        SetLeft(block.session_win_default_x);
        SetTop(block.session_win_default_y);
        SetWidth(block.session_win_default_w);
        SetHeight(block.session_win_default_h);
      }
      TextPane()->SetFontSize(SessionFontSize());
      UpdatePrintWidth(true);
      return;
    case session_message::kTextFont:
      TAPLShellText::HandleSessionMessage(message, argument1, argument2);
      UpdatePrintWidth(true);
      return;
    case session_message::kSessionColours:
      TextPane()->SetBackColor(ColorToRGBColor(block.session_background_color));
      outputColour_ = block.session_apl_output_color;
      RecolourText();
      TextPane()->Refresh();
      return;
    case session_message::kPrintWidthSettings:
      UpdatePrintWidth(true);
      return;
    case session_message::kWorkspaceRenamed: {
      if (frontEnd_.runtimeMode || !task) return;
      std::string name = task->GetWorkspaceName();
      if (name.empty()) name = "CLEAR WS";
      renamePending_ = false;
      workspaceName_ = name;
      Retitle();
      return;
    }
    case session_message::kExecutionStarted:
      if (!block.fixed_print_width) UpdatePrintWidth(false);
      return;
    case session_message::kAwaitingInput:
      TAPLShellText::HandleSessionMessage(message, argument1, argument2);
      TextPane()->SetTypingColor(InputColour());
      outputMode_ = 0;
      return;
    default:
      TAPLShellText::HandleSessionMessage(message, argument1, argument2);
  }
}

TAPLSessionWin::TextColours TAPLSessionWin::SettingsColours() const {
  const SettingsBlock& block = frontEnd_.settings.block;
  return {block.session_user_input_color, block.session_apl_output_color, block.session_error_message_color,
          block.session_system_message_color};
}

void TAPLSessionWin::RecolourText() {
  const TextColours now = SettingsColours();
  const TextColours was = shownColours_;
  shownColours_ = now;
  // Text in a colour that two kinds shared stays with the first of them.
  const std::pair<int32_t, int32_t> changes[] = {
      {was.input, now.input}, {was.output, now.output}, {was.error, now.error}, {was.system, now.system}};
  bool any = false;
  for (const auto& [from, to] : changes) any = any || from != to;
  if (!any) return;
  TAPLTextPane& pane = *TextPane();
  const bool wasOn = pane.SetDrawing(false);
  const int32_t length = pane.GetTextLength();
  for (int32_t at = 0; at < length;) {
    const int32_t style = pane.GetCharStyle(at);
    int32_t end = at + 1;
    while (end < length && pane.GetCharStyle(end) == style) ++end;
    const uint32_t colour = pane.MTextEdit::GetStyle(style).colour;
    for (const auto& [from, to] : changes) {
      if (colour != uint32_t(from)) continue;
      if (from != to) pane.SetRangeColor(at, end - at, to);
      break;
    }
    at = end;
  }
  pane.SetTypingColor(outputMode_ == 0 ? now.input : outputMode_ == 2 ? now.error : now.output);
  pane.SetDrawing(wasOn);
}

// --- input ------------------------------------------------------------------------------------

bool TAPLSessionWin::FilterKey(uint8_t& key, uint16_t modifiers) {
  const bool command = (modifiers & os::modifier::kCommand) != 0;
  if (command && key == '.') {
    Attention();
    return true;
  }
  if (!task) return false;
  if (!TaskWaiting()) {
    // Typed while the task computes: characters and Return wait their
    // turn, Backspace takes back the last of them; cursor movement, command
    // keys and the rest work on the text as usual.
    if (command) return false;
    if (key == kBackspace) {
      if (typeAheadCount_ > typeAheadRead_) {
        --typeAheadCount_;
        return true;
      }
      return false;
    }
    // Control keys act at once; characters (the screen set's below 32 too)
    // wait.
    if (key != kReturn && (UnicodeOfHostCharacter(key) < 32 || key == 127)) return false;
    if (typeAheadCount_ >= kTypeAheadSize) {
      os::Beep();
    } else {
      typeAhead_[size_t(typeAheadCount_++)] = key;
    }
    key = 0;
    return true;
  }
  SubmitLineAtCursor(key, modifiers);
  return key == 0;
}

void TAPLSessionWin::SubmitLineAtCursor(uint8_t& key, uint16_t modifiers) {
  TAPLTextPane& pane = *TextPane();
  if (!task) return;
  if (!TaskWaiting()) {
    if (typeAheadCount_ >= kTypeAheadSize) {
      os::Beep();
    } else {
      typeAhead_[size_t(typeAheadCount_++)] = key;
    }
    key = 0;
    return;
  }
  pane.SetTypingColor(InputColour());
  if (key != kReturn) return;
  if (modifiers & (os::modifier::kCommand | os::modifier::kControl | os::modifier::kRightControl)) return;

  // The line: the selection, the last line, or an earlier line re-entered.
  std::string line;
  const int32_t selStart = pane.GetSelStart(), selLength = pane.GetSelLength();
  const int32_t caretLine = pane.LineOf(selStart);
  const int32_t lastLine = pane.LastLine();
  bool atPrompt = false;
  if (selLength != 0) {
    line = pane.TextRange(selStart, selLength);
  } else {
    line = pane.LineText(caretLine);
    atPrompt = caretLine == lastLine;
  }
  const std::string firstLine = line.substr(0, line.find_first_of("\r\n"));
  // A line longer than the interpreter takes is refused whole, never cut:
  // it stays where it is for the user to shorten.
  if (firstLine.size() > LongestInputLine()) {
    os::Beep();
    frontEnd_.MessageBox("The line is too long to enter (" + std::to_string(firstLine.size()) +
                             " characters; at most " + std::to_string(LongestInputLine()) + ").",
                         kErrorCaption, kMessageOk);
    key = 0;
    return;
  }
  if (selLength != 0) {
    RestoreEditedLine();
    InsertAtEnd(line, InputColour());
  } else if (!atPrompt) {
    RestoreEditedLine();
    const int32_t last = pane.LastLine();
    if (pane.LineText(last) == kPrompt) {
      // The empty prompt makes way for the line.
      const int32_t start = pane.StartOfLine(last);
      pane.SelectRange(start, pane.GetTextLength());
      pane.ReplaceSelection("");
    } else {
      InsertAtEnd("\r", InputColour());
    }
    InsertAtEnd(line, InputColour());
  }

  // The history keeps the line without its leading blanks.
  const size_t first = firstLine.find_first_not_of(" \t");
  if (first != std::string::npos) {
    history_[size_t(historyNext_)] = firstLine.substr(first);
    historyUsed_[size_t(historyNext_)] = true;
    historyNext_ = (historyNext_ + 1) % kHistorySize;
  }
  historyRecall_ = -1;

  const std::string internal = ScreenToInternalString(firstLine, frontEnd_.settings.translationPair);
  InsertAtEnd("\r", InputColour());
  savedLineText_.clear();
  key = 0;
  // While the session is printed, the typed line goes to the paper too.
  PrintTypedLine(frontEnd_, *task, firstLine);
  task->SubmitLine(internal);
}

int32_t TAPLSessionWin::HistoryEnd() const { return std::clamp(historyEnd_, 0, TextPane()->GetTextLength()); }

void TAPLSessionWin::RecordChangeStart(int32_t start, int32_t end, bool& allow) {
  TAPLShellText::RecordChangeStart(start, end, allow);
  TAPLTextPane& pane = *TextPane();
  change_ = Change{start, pane.GetTextLength(), pane.InUserEdit(), true};
  if (!change_.user || !allow) return;
  // A line end of the history inside the range: the change would merge or
  // delete lines the user cannot get back.
  const int32_t limit = std::min(end, HistoryEnd());
  for (int32_t at = std::max(start, 0); at < limit; ++at) {
    if (pane.CharAt(at) == '\r') {
      allow = false;
      change_.pending = false;
      os::Beep();
      return;
    }
  }
}

void TAPLSessionWin::RecordChangeEnd() {
  TAPLShellText::RecordChangeEnd();
  if (!change_.pending) return;
  change_.pending = false;
  TAPLTextPane& pane = *TextPane();
  if (!change_.user) {
    historyEnd_ = pane.StartOfLine(pane.LastLine());
  } else if (change_.start < historyEnd_) {
    historyEnd_ += pane.GetTextLength() - change_.lengthBefore;
  }
}

void TAPLSessionWin::RememberCaretLine() {
  if (restoringLine_) return;
  TAPLTextPane& pane = *TextPane();
  const int32_t caret = pane.GetSelStart();
  const int32_t line = pane.LineOf(caret);
  if (line == savedLineIndex_ && !savedLineText_.empty()) return;
  savedLineIndex_ = line;
  savedLineText_ = pane.LineText(line).substr(0, size_t(kSavedLineLength));
  savedLineColour_ = pane.GetColorAt(std::min(caret, std::max(pane.GetTextLength() - 1, 0)));
}

void TAPLSessionWin::RestoreEditedLine() {
  if (savedLineText_.empty()) return;
  TAPLTextPane& pane = *TextPane();
  restoringLine_ = true;
  if (savedLineIndex_ <= pane.LastLine()) {
    const int32_t start = pane.StartOfLine(savedLineIndex_);
    pane.SelectRange(start, pane.EndOfLine(savedLineIndex_));
    pane.SetTypingColor(savedLineColour_);
    pane.ReplaceSelection(savedLineText_);
  }
  restoringLine_ = false;
}

void TAPLSessionWin::RecallHistory(bool older) {
  if (!TaskIdle()) return;
  int slot;
  if (historyRecall_ == -1) {
    if (!older) return;
    slot = (historyNext_ + kHistorySize - 1) % kHistorySize;
  } else {
    slot = older ? (historyRecall_ + kHistorySize - 1) % kHistorySize : (historyRecall_ + 1) % kHistorySize;
  }
  if (!historyUsed_[size_t(slot)] || !historyUsed_[0]) return;
  historyRecall_ = slot;
  RestoreEditedLine();
  InsertAtEnd(history_[size_t(slot)], InputColour());
}

void TAPLSessionWin::Attention() {
  if (!task) return;
  task->Interrupt(true);
  // A task waiting for a line gives up the wait: the line is interrupted.
  if (task->IsWaitingForInput()) task->Wake();
}

// --- type-ahead ---------------------------------------------------------------------------------

int TAPLSessionWin::TakeTypeAheadKey() {
  if (typeAheadRead_ >= typeAheadCount_) return -1;
  const uint8_t key = typeAhead_[size_t(typeAheadRead_++)];
  if (typeAheadRead_ >= typeAheadCount_) EmptyTypeAhead();
  return key;
}

int TAPLSessionWin::ReadTypeahead(char* buffer, size_t size, size_t& count) {
  count = 0;
  if (typeAheadRead_ >= typeAheadCount_) return 0;
  const size_t pending = size_t(typeAheadCount_ - typeAheadRead_);
  if (pending + 1 > size) return 4;
  for (size_t i = 0; i < pending; ++i)
    buffer[i] = char(ScreenToInternalChar(typeAhead_[size_t(typeAheadRead_) + i], frontEnd_.settings.translationPair));
  buffer[pending] = 0;
  count = pending;
  EmptyTypeAhead();
  return 0;
}

void TAPLSessionWin::InputAwaited() { ReplayTypeAhead(); }

void TAPLSessionWin::ReplayTypeAhead() {
  if (typeAheadCount_ == 0) return;
  std::string keys;
  while (typeAheadRead_ < typeAheadCount_ && typeAhead_[size_t(typeAheadRead_)] != kReturn)
    keys += char(typeAhead_[size_t(typeAheadRead_++)]);
  if (!keys.empty()) InsertAtEnd(keys, InputColour());
  if (typeAheadRead_ >= typeAheadCount_) {
    EmptyTypeAhead();
    return;
  }
  // A Return typed ahead enters the line; keys after it wait for the next.
  ++typeAheadRead_;
  if (typeAheadRead_ >= typeAheadCount_) EmptyTypeAhead();
  TextPane()->CaretToEnd();
  uint8_t key = kReturn;
  SubmitLineAtCursor(key);
}

bool TAPLSessionWin::TypeFunctionKeyText(std::string_view hostText) {
  for (char c : hostText) {
    uint8_t key = uint8_t(c);
    if (FilterKey(key, 0)) continue;
    TextPane()->ReplaceSelection(std::string(1, c));
  }
  return true;
}

void TAPLSessionWin::ShowSubmittedLine(std::string_view hostText) {
  TAPLTextPane& pane = *TextPane();
  // The line stands where a typed one would: after the prompt, or on an
  // input line of its own when the last line holds text not entered.
  const std::string last = pane.LineText(pane.LastLine());
  if (last.find_first_not_of(' ') != std::string::npos) InsertAtEnd(std::string("\r") + kPrompt, InputColour());
  InsertAtEnd(hostText, InputColour());
  InsertAtEnd("\r", InputColour());
  savedLineText_.clear();
  // While the session is printed, the line goes to the paper as a typed one.
  if (task) PrintTypedLine(frontEnd_, *task, hostText);
}

bool TAPLSessionWin::SubmitText(const std::string& internalLine) {
  if (!task) return true;
  // Read before the line goes: a task that waits has shown its prompt.
  const bool waiting = task->IsWaitingForInput();
  if (task->SubmitLine(internalLine) != 0) return false;
  // A task not waiting yet prints its prompt first: the answer's line is
  // started when it comes to wait.
  if (waiting) {
    StartAnswerLine();
  } else {
    task->answerLinePending = true;
  }
  return true;
}

void TAPLSessionWin::StartAnswerLine() {
  TAPLTextPane& pane = *TextPane();
  pane.CaretToEnd();
  const std::string last = pane.LineText(pane.LastLine());
  if (last.empty()) return;
  // The prompt alone: its blanks go, and the answer takes its place.
  if (last.find_first_not_of(' ') == std::string::npos) {
    pane.SelectRange(pane.GetTextLength() - int32_t(last.size()), pane.GetTextLength());
    pane.ReplaceSelection("");
    return;
  }
  // Text typed and not entered keeps its line.
  if (!task || task->screenOutputSuppressed || frontEnd_.runtimeMode) return;
  AppendText("\r");
  if (task->sessionPrinting > 0) PrintSessionText(frontEnd_, "\r\n");
}

// --- the session file ----------------------------------------------------------------------------

std::string FormatSessionSaveTime(const std::string& format, int year, int month, int day, int hour,
                                  int minute, int second) {
  const char d = format.size() > 0 ? format[0] : '4';
  const char t = format.size() > 1 ? format[1] : '0';
  const char o = format.size() > 2 ? format[2] : '1';
  char date[40], time[40];
  const unsigned y = unsigned(year), mo = unsigned(month), da = unsigned(day);
  switch (d) {
    case '0': std::snprintf(date, sizeof date, "%02u/%02u/%02u", mo, da, y % 100); break;
    case '1': std::snprintf(date, sizeof date, "%02u/%02u/%04u", mo, da, y); break;
    case '2': std::snprintf(date, sizeof date, "%02u/%02u/%02u", da, mo, y % 100); break;
    case '3': std::snprintf(date, sizeof date, "%02u/%02u/%04u", da, mo, y); break;
    default: std::snprintf(date, sizeof date, "%04u-%02u-%02u", y, mo, da); break;
  }
  const unsigned h = unsigned(hour), mi = unsigned(minute), s = unsigned(second);
  const unsigned h12 = hour > 12 ? h - 12 : (hour == 0 ? 12 : h);
  const char* half = hour < 12 ? "AM" : "PM";
  switch (t) {
    case '0': std::snprintf(time, sizeof time, "%02u.%02u.%02u", h, mi, s); break;
    case '1': std::snprintf(time, sizeof time, "%02u:%02u:%02u", h, mi, s); break;
    case '2': std::snprintf(time, sizeof time, "%2u.%02u.%02u %s", h12, mi, s, half); break;
    default: std::snprintf(time, sizeof time, "%2u:%02u:%02u %s", h12, mi, s, half); break;
  }
  return o == '0' ? std::string(time) + " " + date : std::string(date) + " " + time;
}

std::string TAPLSessionWin::ChooseFile(bool save, const std::string& title, const std::string& extension) {
  if (chooseFile) return chooseFile(save, title, extension);
  if (save) {
    TSaveDialog dialog;
    dialog.Title = title.c_str();
    dialog.DefaultExt = extension.c_str();
    dialog.Filter = "";
    if (!dialog.Execute()) return {};
    return PosixFromColon(dialog.FileName.ToStdString());
  }
  TOpenDialog dialog;
  dialog.Title = title.c_str();
  dialog.DefaultExt = extension.c_str();
  dialog.Filter = "APL Session Files|SESS;*.sess|All Documents|****";
  if (!dialog.Execute()) return {};
  return PosixFromColon(dialog.FileName.ToStdString());
}

void TAPLSessionWin::ClearSession() {
  if (frontEnd_.settings.block.safety &&
      frontEnd_.MessageBox("Clear the whole of your current session window?", kWarningCaption, kQuestion) !=
          msgbox::kAnswerOk)
    return;
  TAPLTextPane& pane = *TextPane();
  savedLineText_.clear();
  if (TaskIdle()) {
    pane.SetText(kPrompt);
    pane.CaretToEnd();
    pane.SetRangeColor(0, pane.GetTextLength(), InputColour());
    pane.SetTypingColor(InputColour());
  } else {
    pane.SetText("");
  }
  pane.Refresh();
  // A cleared session starts a new page of the hard copy.
  if (task) PrintSessionCleared(frontEnd_, *task);
}

void TAPLSessionWin::SaveSession() {
  const bool runtime = frontEnd_.runtimeMode;
  const std::string path = ChooseFile(true, runtime ? "Save" : "Save APL session", runtime ? "txt" : "sess");
  if (!path.empty()) SaveSessionTo(path);
}

bool TAPLSessionWin::SaveSessionTo(const std::string& path) {
  const bool runtime = frontEnd_.runtimeMode;
  TAPLTextPane& pane = *TextPane();
  int32_t bannerStart = -1;
  if (!runtime) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string format = task ? task->GetTimeFormat() : frontEnd_.settings.block.time_fmt;
    // The banner goes in whole after the trim, so that it can be taken
    // back whole.
    TrimSession();
    bannerStart = pane.GetTextLength();
    // The path is host text; the session shows the screen set's.
    AppendSystemText("\r\n ========= Session saved: " + HostTextToScreenText(path) + "  " +
                     FormatSessionSaveTime(format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           local.tm_hour, local.tm_min, local.tm_sec) +
                     " =========\r\n      ");
  }
  // The text pane writes through a new file that takes the old one's name
  // only once complete, the styles in a side-car file beside it, the two
  // as one change.
  MRichEdit::StyledTextFailure failure;
  const int writeError = pane.WriteStyledText(path, runtime ? 0 : 2, failure);
  if (failure == MRichEdit::StyledTextFailure::kText) {
    // Nothing was saved: the banner that says so goes again, and the user
    // hears why.
    if (bannerStart >= 0 && bannerStart <= pane.GetTextLength()) {
      pane.SelectRange(bannerStart, pane.GetTextLength());
      pane.ReplaceSelection("");
      pane.CaretToEnd();
      pane.SetTypingColor(outputMode_ != 0 ? outputColour_ : InputColour());
      RememberOutputLine();
    }
    frontEnd_.MessageBox("The session could not be saved in " + path + " (" + HostErrorText(writeError) + ").",
                         kErrorCaption, kMessageOk);
    return false;
  }
  PosixNativeHost host(nullptr);
  int32_t error = 0;
  const uint8_t sessType[4] = {'S', 'E', 'S', 'S'}, zelk[4] = {'Z', 'E', 'L', 'K'};
  const uint8_t text[4] = {'T', 'E', 'X', 'T'}, ttxt[4] = {'t', 't', 'x', 't'};
  host.SetTypeCreator(path, runtime ? text : sessType, runtime ? ttxt : zelk, error);
  return true;
}

void TAPLSessionWin::ReopenSession() {
  const std::string path = ChooseFile(false, "Load APL session", "sess");
  if (!path.empty()) ReopenSessionFrom(path);
}

void TAPLSessionWin::ReopenSessionFrom(const std::string& path) {
  // A file that cannot be read leaves the session as it is; a name that
  // holds no file (a named pipe would hold the open) says what it holds.
  if (const int why = NoFileToReadAt(path); why != 0) {
    frontEnd_.MessageBox("The session file " + path + " cannot be opened (" + HostErrorText(why) + ").",
                         kErrorCaption, kMessageOk);
    return;
  }
  TAPLTextPane& pane = *TextPane();
  pane.ClearAll();
  savedLineText_.clear();
  pane.SetTypingColor(outputColour_);
  pane.LoadStyledText(path);
  // Only the colours of a session file count: whatever fonts, sizes and
  // faces its styles name, the session keeps its own font.
  const int32_t length = pane.GetTextLength();
  if (length > 0) {
    const bool wasOn = pane.SetDrawing(false);
    pane.SetRangeFont(0, length, gfx::kAplFontNumber);
    pane.SetRangeSize(0, length, SessionFontSize());
    pane.SetRangeFace(0, length, 0);
    pane.SetDrawing(wasOn);
    pane.Refresh();
  }
  pane.CaretToEnd();
  pane.SetTypingColor(InputColour());
}

// --- closing, quitting and new sessions ------------------------------------------------------------

void TAPLSessionWin::CloseQuery(TObject*, bool& mayClose) {
  if (!shell || !task || task->sessionEnded) {
    mayClose = true;
    return;
  }
  const bool busy = !task->IsWaitingForInput() || (task->GetState() & APLTask::kBusyStateBits) != 0;
  // The program may refuse: its handler of "onQuitMenu" then decides.
  if ((frontEnd_.runtimeMode || busy) && RaiseQuitMenuOn(*task) == wi_event::kQueued) {
    mayClose = false;
    return;
  }
  // Unsaved editors first, each asked as closing it would ask.
  if (!frontEnd_.runtimeMode && !shell->WindowsMayEndSession()) {
    mayClose = false;
    return;
  }
  if (frontEnd_.settings.block.safety && !frontEnd_.runtimeMode && task->WorkspaceHasContents() &&
      frontEnd_.MessageBox("Any unsaved changes to the workspace will be lost. Exit anyway?", kWarningCaption,
                           kQuestion) != msgbox::kAnswerOk) {
    mayClose = false;
    return;
  }
  // A computing task is stopped; it ends at its next input wait.
  if (!task->IsWaitingForInput()) task->Interrupt(true);
  task->RequestSessionEnd();
  mayClose = false;
}

void TAPLSessionWin::Quit() { QuitCommand(frontEnd_); }

void TAPLSessionWin::UpdateQuitItem() {
  if (!menuBar_) return;
  SessionMenuState state;
  state.waiting = !task || task->IsWaitingForInput();
  state.quitHandled = task && QuitMenuHandled(*task);
  UpdateQuitItemState(*menuBar_, state);
}

void TAPLSessionWin::NewSession() {
  frontEnd_.settings.block.default_apl = 0;
  // Placed below and right of this window before it shows, cascaded past
  // the sessions opened from here before.
  OpenFurtherSession(frontEnd_, this);
}

// --- commands --------------------------------------------------------------------------------------

bool TAPLSessionWin::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case session_command::kQuit:
      Quit();
      return true;
    case session_command::kClearSession:
      ClearSession();
      return true;
    case session_command::kReopenSession:
      ReopenSession();
      return true;
    case session_command::kSaveSession:
      SaveSession();
      return true;
    case session_command::kSaveWindowContents:
      if (!frontEnd_.runtimeMode) return TAPLShellText::ObeyCommand(command, parameter);
      SaveSession();
      return true;
    case session_command::kNewSession:
      NewSession();
      return true;
    case session_command::kCloseSession:
      // As the close box: the same questions, and the session ends.
      if (!frontEnd_.runtimeMode) Close();
      return true;
    case session_menu::kInterrupt:
      // Debug > Interrupt is the keyboard's attention (Ctrl+.): the item is
      // offered above all while the task computes.
      if (!frontEnd_.runtimeMode) Attention();
      return true;
    default:
      if (ObeySessionWindowMenuCommand(MenuWindow(), command)) return true;
      return TAPLShellText::ObeyCommand(command, parameter);
  }
}

void TAPLSessionWin::FindCommandStatus(CommandT command, CommandStatus& status) {
  switch (command) {
    case session_command::kQuit: {
      UpdateQuitItem();
      const TMenuItem* item = menuBar_ ? menuBar_->FindItem(command) : nullptr;
      status.enabled = !item || item->Enabled;
      return;
    }
    case session_command::kClearSession:
    case session_command::kReopenSession:
    case session_command::kSaveSession:
      status.enabled = true;
      return;
    case session_command::kSaveWindowContents:
      status.enabled = frontEnd_.runtimeMode;
      return;
    case session_command::kNewSession:
      status.enabled = !frontEnd_.runtimeMode;
      return;
    case session_command::kCloseSession:
      status.enabled = !frontEnd_.runtimeMode && (!task || task->IsWaitingForInput());
      return;
    default:
      if (command == session_menu::kInterrupt || IsSessionWindowMenuCommand(command)) {
        // The item keeps the state the menu update gave it for the task's
        // state (the File and Debug items grey while it computes).
        const TMenuItem* item = menuBar_ ? menuBar_->FindItem(command) : nullptr;
        status.enabled = !frontEnd_.runtimeMode && item && item->Enabled;
        return;
      }
      TAPLShellText::FindCommandStatus(command, status);
  }
}

}  // namespace zelk

namespace zelk {

void InstallSessionWindow(FrontEnd& frontEnd) {
  RegisterEnvironmentClasses();
  frontEnd.makers.sessionWindow = [&frontEnd](TForm* owner) -> TAPLShellWindow* {
    return new TAPLSessionWin(frontEnd, owner);
  };
  // A workspace document the desktop hands the running application (its
  // safety question already asked) is loaded as File > Open loads it: the
  // first session's )LOAD of the quoted path, then the recent list.
  frontEnd.loadWorkspaceDocument = [&frontEnd](const std::string& path) {
    APLShell* first = frontEnd.FirstShell();
    if (!first || !first->sessionWindow) return;
    ShellWindowWorkspaceSite site(*first->sessionWindow);
    SessionWorkspaceCommands commands(site);
    if (commands.SendWorkspaceCommand("LOAD", path)) commands.AddRecentWorkspace(path);
  };
}

}  // namespace zelk
