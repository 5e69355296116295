#include "app/plain_session_window.h"

#include <algorithm>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/session_control_codes.h"
#include "base/unicode_map.h"
#include "components/base/text_clipboard.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/desktop.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

constexpr char kTitle[] = "ZELK Session";
constexpr int32_t kMargin = 6;
constexpr int32_t kDefaultWidth = 760;
constexpr int32_t kDefaultHeight = 520;
constexpr int32_t kDefaultLeft = 60;
constexpr int32_t kDefaultTop = 60;
constexpr uint8_t kHostReturn = '\r';
constexpr uint8_t kHostBlank = ' ';
constexpr uint8_t kFirstPrintingCharacter = 32;
constexpr gfx::RGBColor kOutputColour{0, 0, 0};
constexpr gfx::RGBColor kErrorColour{0xB000, 0, 0};
constexpr gfx::RGBColor kInputColour{0, 0, 0xA000};

// Text through a translation pair character by character (a NUL is a
// character like any other here).
std::string Translated(std::string_view text, uint8_t (*translate)(uint8_t, int), int pair) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += char(translate(uint8_t(c), pair));
  return out;
}

// Draws internal characters: each in the host's font, or, when the host
// set lacks it (⍬), from its Unicode form.
void DrawCodes(gfx::Port& port, std::string_view codes, int pair) {
  for (char c : codes) {
    const uint8_t host = InternalToHostChar(uint8_t(c), pair);
    if (HostToInternalChar(host, pair) == uint8_t(c)) {
      port.DrawChar(host);
    } else {
      std::string utf8;
      AppendUtf8(utf8, InternalCharToUnicode(uint8_t(c)));
      port.DrawUtf8(utf8);
    }
  }
}

}  // namespace

TAPLPlainSession::TAPLPlainSession(FrontEnd& frontEnd, TForm* /*owner*/)
    : TAPLShellWindow(window_kind::kSession), frontEnd_(frontEnd) {
  SetDescriptor(kTitle);
  SetAttributes(GetAttributes() | window_attr::kCloseBox | window_attr::kResizable |
                window_attr::kSizeBox | window_attr::kZoomable);
  DoSetBounds({kDefaultTop, kDefaultLeft, kDefaultTop + kDefaultHeight, kDefaultLeft + kDefaultWidth});
  SetBackgroundColor(0xFFFFFF);
}

int32_t TAPLPlainSession::LineHeight() const {
  const gfx::Font& font = gfx::FontCatalog::Shared().AplFont(frontEnd_.settings.block.text_font_size);
  return std::max(1, font.Metrics().LineHeight());
}

int32_t TAPLPlainSession::CharWidth() const {
  const gfx::Font& font = gfx::FontCatalog::Shared().AplFont(frontEnd_.settings.block.text_font_size);
  return std::max(1, font.CharWidth('m'));
}

// --- output --------------------------------------------------------------------------

void TAPLPlainSession::NewLine() {
  lines_.emplace_back();
  column_ = 0;
  caretLine_ = lines_.size() - 1;
}

void TAPLPlainSession::Append(std::string_view text) {
  // Output goes on at the end, wherever a control code left the caret.
  if (caretLine_ + 1 != lines_.size()) {
    caretLine_ = lines_.size() - 1;
    column_ = lines_.back().size();
  }
  for (char c : text) {
    if (uint8_t(c) == kHostReturn) {
      NewLine();
      continue;
    }
    std::string& line = lines_.back();
    // Output goes at the output column, typing over what stands there.
    if (column_ < line.size()) {
      line[column_] = c;
    } else {
      line.append(column_ - line.size(), char(kHostBlank));
      line += c;
      ++storedCharacters_;
    }
    ++column_;
  }
}

void TAPLPlainSession::TrimToSessionLength() {
  const size_t limit = size_t(std::max(frontEnd_.settings.block.session_length, 0));
  while (lines_.size() > 1 && storedCharacters_ > limit) {
    storedCharacters_ -= std::min(storedCharacters_, lines_.front().size());
    lines_.pop_front();
    ++droppedLines;
    if (caretLine_ > 0) --caretLine_;
  }
}

void TAPLPlainSession::AppendText(std::string_view text) {
  const std::string codes = Translated(text, ScreenToInternalChar, frontEnd_.settings.translationPair);
  Append(codes);
  appendedCharacters += text.size();
  TrimToSessionLength();
  Refresh();
}

void TAPLPlainSession::AppendNote(std::string_view screenText) {
  const std::string note = Translated(screenText, ScreenToInternalChar, frontEnd_.settings.translationPair);
  std::string& last = lines_.back();
  const char blank = char(HostToInternalChar(kHostBlank, frontEnd_.settings.translationPair));
  if (task && task->IsWaitingForInput() && !last.empty() && last.find_first_not_of(blank) == std::string::npos) {
    // Above the prompt of a task that waits, where the typing goes on.
    const std::string prompt = last;
    last = note;
    lines_.push_back(prompt);
    storedCharacters_ += note.size();
    caretLine_ = lines_.size() - 1;
    column_ = prompt.size();
  } else {
    // On a line of its own: a line begun is ended first.
    std::string text = last.empty() ? std::string() : std::string(1, char(kHostReturn));
    text += std::string(screenText) + char(kHostReturn);
    AppendText(text);
    return;
  }
  TrimToSessionLength();
  Refresh();
}

SessionCursorText TAPLPlainSession::CursorText() const {
  SessionCursorText text;
  text.lines.assign(lines_.begin(), lines_.end());
  text.line = int32_t(caretLine_);
  text.column = int32_t(column_);
  return text;
}

void TAPLPlainSession::TakeCursorText(const SessionCursorText& text) {
  lines_.assign(text.lines.begin(), text.lines.end());
  storedCharacters_ = 0;
  for (const std::string& line : lines_) storedCharacters_ += line.size();
  caretLine_ = size_t(std::clamp<int32_t>(text.line, 0, int32_t(lines_.size()) - 1));
  column_ = size_t(std::max(text.column, 0));
  Refresh();
}

int TAPLPlainSession::SessionControl(int code) {
  SessionCursorText text = CursorText();
  const SessionControlEffect effect = ApplySessionControl(text, code);
  TakeCursorText(text);
  if (effect.beep) frontEnd_.Log("bell");
  return 0;
}

void TAPLPlainSession::SetSessionCursor(int32_t column, int32_t line) {
  SessionCursorText text = CursorText();
  PlaceSessionCursor(text, column, line);
  TakeCursorText(text);
}

int32_t TAPLPlainSession::TextWidthInCharacters() const {
  const os::Rect bounds = GetContentBounds();
  return std::max(1, (bounds.right - bounds.left - 2 * kMargin) / CharWidth());
}

std::string TAPLPlainSession::Input() const {
  return Translated(input_, InternalToScreenChar, frontEnd_.settings.translationPair);
}

std::string TAPLPlainSession::CaretLine() const {
  return Translated(lines_.back(), InternalToScreenChar, frontEnd_.settings.translationPair) + Input();
}

void TAPLPlainSession::CaretInfo(int32_t& column, int32_t& line) const {
  column = int32_t(column_);
  line = int32_t(caretLine_);
}

void TAPLPlainSession::HandleSessionMessage(int message, intptr_t, intptr_t) {
  // A program's modal window disables the session while the program runs;
  // the session takes input again whenever the task asks for a line.
  if (message == session_message::kDisableWindows) SetEnabled(false);
  if (message == session_message::kEnableWindows || message == session_message::kAwaitingInput)
    SetEnabled(true);
  if (message == session_message::kWorkspaceRenamed && task) {
    const std::string name = task->GetWorkspaceName();
    SetDescriptor(name.empty() ? std::string(kTitle) : std::string(kTitle) + " - " + name);
  }
}

// --- input ---------------------------------------------------------------------------

void TAPLPlainSession::TypeText(std::string_view hostText) {
  TypeInternal(Translated(hostText, ScreenToInternalChar, frontEnd_.settings.translationPair));
}

void TAPLPlainSession::TypeUtf8(std::string_view utf8) {
  std::string internal;
  for (size_t at = 0; at < utf8.size();) {
    size_t used = 0;
    const uint32_t codePoint = DecodeUtf8(utf8.substr(at), used);
    at += std::max<size_t>(used, 1);
    if (codePoint < kFirstPrintingCharacter) continue;
    uint8_t code = 0;
    if (!FindInternalChar(codePoint, code)) {
      // A character the interpreter does not know is refused, audibly.
      os::Beep();
      continue;
    }
    internal += char(code);
  }
  TypeInternal(internal);
}

void TAPLPlainSession::TypeInternal(std::string_view internal) {
  input_ += internal;
  // Keys typed while the interpreter runs wait for a key read as well (a
  // key read takes host characters).
  if (task && !task->IsWaitingForInput())
    for (char c : internal) typedAheadKeys_.push_back(InternalToScreenChar(uint8_t(c), frontEnd_.settings.translationPair));
  Refresh();
}

int TAPLPlainSession::TakeTypeAheadKey() {
  if (typedAheadKeys_.empty()) return -1;
  const uint8_t key = typedAheadKeys_.front();
  typedAheadKeys_.pop_front();
  // A key taken by a key read is no longer part of a typed line.
  if (!input_.empty()) input_.erase(0, 1);
  return key;
}

bool TAPLPlainSession::TypeFunctionKeyText(std::string_view hostText) {
  constexpr char kCarriageReturn = 13;
  size_t from = 0;
  for (size_t at = 0; at <= hostText.size(); ++at) {
    if (at < hostText.size() && hostText[at] != kCarriageReturn) continue;
    if (at > from) TypeText(hostText.substr(from, at - from));
    if (at < hostText.size()) SubmitInput();
    from = at + 1;
  }
  return true;
}

void TAPLPlainSession::ShowSubmittedLine(std::string_view hostText) {
  Append(Translated(hostText, ScreenToInternalChar, frontEnd_.settings.translationPair));
  NewLine();
  Refresh();
}

void TAPLPlainSession::StartAnswerLine() {
  // The prompt alone gives way to the answer; any other text keeps its line.
  std::string& line = lines_.back();
  if (line.empty()) return;
  if (line.find_first_not_of(char(kHostBlank)) == std::string::npos) {
    storedCharacters_ -= std::min(storedCharacters_, line.size());
    line.clear();
    caretLine_ = lines_.size() - 1;
    column_ = 0;
  } else {
    NewLine();
  }
  Refresh();
}

void TAPLPlainSession::HandToTask(const std::string& typed) {
  // The whole line: what stood on it (the prompt) and what was typed.
  std::string internal = lines_.back() + typed;
  if (task->SubmitLine(internal) != 0) {
    frontEnd_.Log("an input line of " + std::to_string(internal.size()) +
                  " characters was refused: too long");
    internal.clear();
    task->SubmitLine(internal);
  }
  // The line stands as it was typed, a character the host set lacks too.
  Append(typed);
  NewLine();
  Refresh();
}

void TAPLPlainSession::SubmitInput() {
  std::string line = std::move(input_);
  input_.clear();
  typedAheadKeys_.clear();
  if (!task) return;
  if (task->IsWaitingForInput() && typedAheadLines_.empty())
    HandToTask(line);
  else
    typedAheadLines_.push_back(std::move(line));
  Refresh();
}

void TAPLPlainSession::InputAwaited() {
  typedAheadKeys_.clear();
  if (typedAheadLines_.empty() || !task) return;
  std::string line = std::move(typedAheadLines_.front());
  typedAheadLines_.pop_front();
  HandToTask(line);
}

void TAPLPlainSession::Attention() {
  if (!task) return;
  task->Interrupt(true);
  // A task waiting for a line gives up the wait: the line is interrupted.
  if (task->IsWaitingForInput()) task->Wake();
}

std::string TAPLPlainSession::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += char(kHostReturn);
    text += Translated(lines_[i], InternalToScreenChar, frontEnd_.settings.translationPair);
  }
  return text;
}

bool TAPLPlainSession::ReplaceWholeText(std::string_view hostText) {
  SessionCursorText text;
  text.lines.clear();
  size_t start = 0;
  for (;;) {
    const size_t end = hostText.find(char(kHostReturn), start);
    // The session keeps its lines in internal characters.
    text.lines.emplace_back(Translated(hostText.substr(start, end == std::string_view::npos ? end : end - start),
                                       ScreenToInternalChar, frontEnd_.settings.translationPair));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The caret at the end, as after output.
  text.line = int32_t(text.lines.size()) - 1;
  text.column = int32_t(text.lines.back().size());
  TakeCursorText(text);
  TrimToSessionLength();
  return true;
}

// --- the framework's side ----------------------------------------------------------------

bool TAPLPlainSession::HandleKeyPress(const os::Event& event) {
  const bool command = (event.modifiers & os::modifier::kCommand) != 0;
  if (event.kind == os::EventKind::TextInput) {
    TypeUtf8(event.text);
    return true;
  }
  if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey) return false;
  if (command && event.key_code == os::keycode::kPeriod) {
    Attention();
    return true;
  }
  switch (event.key_code) {
    case os::keycode::kReturn:
    case os::keycode::kKeypadEnter:
      SubmitInput();
      return true;
    case os::keycode::kDelete:
      if (!input_.empty()) input_.pop_back();
      Refresh();
      return true;
    default:
      break;
  }
  if (command) return false;
  // The APL keyboard gives the key's character from its keymap, whatever
  // text the system layout made of it.
  if (frontEnd_.settings.block.apl_keyboard && event.key_code < keymap::kRecords) {
    const uint8_t typed = TranslateKey(frontEnd_, KeyCharacterCode(event), event.key_code, event.modifiers);
    if (typed >= kFirstPrintingCharacter) {
      TypeText(std::string(1, char(typed)));
      return true;
    }
  }
  if (event.text.empty()) return false;
  TypeUtf8(event.text);
  return true;
}

void TAPLPlainSession::DrawSelf(gfx::Port& port) {
  ++drawCount;
  const os::Rect frame = GetContentBounds();
  const int32_t width = frame.right - frame.left;
  const int32_t height = frame.bottom - frame.top;
  port.RGBBackColor({0xFFFF, 0xFFFF, 0xFFFF});
  port.EraseRect({0, 0, height, width});
  port.TextFont(gfx::kAplFontNumber);
  port.TextSize(frontEnd_.settings.block.text_font_size);
  port.TextFace(0);
  const int32_t lineHeight = LineHeight();
  const int32_t ascent = port.GetFontInfo().ascent;
  const size_t visible = size_t(std::max(1, (height - 2 * kMargin) / lineHeight));
  const size_t first = lines_.size() > visible ? lines_.size() - visible : 0;
  int32_t v = kMargin + ascent;
  for (size_t i = first; i < lines_.size(); ++i, v += lineHeight) {
    const bool last = i + 1 == lines_.size();
    port.RGBForeColor(last && errorOutput_ ? kErrorColour : kOutputColour);
    port.MoveTo(kMargin, v);
    DrawCodes(port, lines_[i], frontEnd_.settings.translationPair);
    if (!last) continue;
    port.RGBForeColor(kInputColour);
    DrawCodes(port, input_, frontEnd_.settings.translationPair);
    // The caret after the input.
    const int32_t h = port.GetPen().h;
    port.RGBForeColor(kOutputColour);
    port.PaintRect({v - ascent, h, v - ascent + lineHeight, h + 1});
  }
}

void TAPLPlainSession::ClickInGoAway(const os::Event&) { QuitCommand(frontEnd_); }

void TAPLPlainSession::Activate() {
  TAPLShellWindow::Activate();
  SwitchTarget(this);
}

}  // namespace zelk
