// The one-line edit.
#include "components/controls/edit.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "components/base/text_clipboard.h"
#include "components/model/form.h"
#include "components/model/timer_screen_mouse.h"
#include "host/exchange/host_text.h"
#include "platform/framework/edit_commands.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/os/clipboard.h"
#include "platform/os/cursor.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr int32_t kInset = 3;  // between the frame and the text

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Keeps a port's text state and sets the control font.
class ControlFontScope {
 public:
  explicit ControlFontScope(gfx::Port& port) : port_(port), saved_(port.GetTextState()) {
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
    port.TextMode(gfx::srcOr);
  }
  ~ControlFontScope() { port_.SetTextState(saved_); }

 private:
  gfx::Port& port_;
  gfx::TextState saved_;
};

// Character classes of a double click: word characters are letters,
// digits and the underscore.
bool IsWordCharacter(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0xC0; }

}  // namespace

TEdit::TEdit(TComponent* owner)
    : LCommander(dynamic_cast<LCommander*>(owner)), TWinControl(this, owner) {
  ResizeFrameTo(kDefaultWidth, kDefaultHeight, false);
  tab_stop = true;
}

TEdit::TEdit(LStream& stream) : LPane(stream), LCommander(GetDefaultCommander()), TWinControl(this, nullptr) {
  text_ = stream.ReadPString();
  name = AnsiString(stream.ReadPString().c_str());
  text = AnsiString(text_.c_str());
  tab_stop = true;
}

const AnsiString& TEdit::GetText() const {
  // The whole text: a field holds up to 32767 characters.
  text_copy_ = AnsiString(text_.c_str());
  return text_copy_;
}

const AnsiString& TEdit::SetText(const AnsiString& new_text) {
  SetDescriptor(new_text.ToStdString());
  text = new_text;
  caption = new_text;
  return text;
}

void TEdit::SetDescriptor(const std::string& new_text) {
  text_ = new_text.substr(0, std::min(new_text.find('\0'), kMaxLength));
  sel_start_ = 0;
  sel_end_ = text_.size();
  anchor_ = 0;
  scroll_ = 0;
  Refresh();
}

int32_t TEdit::SetSelStart(int32_t offset) {
  size_t at = static_cast<size_t>(std::clamp<int32_t>(offset, 0, static_cast<int32_t>(text_.size())));
  SetSelection(at, at);
  return offset;
}

void TEdit::SetSelection(size_t start, size_t end) {
  start = std::min(start, text_.size());
  end = std::min(end, text_.size());
  if (start > end) std::swap(start, end);
  sel_start_ = start;
  sel_end_ = end;
  anchor_ = start;
  ScrollToCaret();
  Refresh();
}

void TEdit::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super) return;
  if (super->IsOnDuty() || super->IsTarget()) {
    SetFocusedControl(this);
    SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

void TEdit::UserChangedText() {
  Modified = true;
  OnChange.Fire(this);
}

void TEdit::BeTarget() {
  SetFocusedControl(this);
  Refresh();
}

void TEdit::DontBeTarget() { Refresh(); }

size_t TEdit::Room() const {
  const size_t kept = text_.size() - (sel_end_ - sel_start_);
  return max_length_ > kept ? max_length_ - kept : 0;
}

bool TEdit::ReplaceSelection(std::string_view with) {
  const size_t room = Room();
  if (with.size() > room) with = with.substr(0, room);
  if (with.empty() && sel_start_ == sel_end_) return false;
  text_.replace(sel_start_, sel_end_ - sel_start_, with);
  sel_start_ += with.size();
  sel_end_ = sel_start_;
  anchor_ = sel_start_;
  ScrollToCaret();
  Refresh();
  return true;
}

void TEdit::TypeCharacter(uint8_t c) {
  // The field holds only what it shows: no key types a control character.
  const uint16_t code_point = UnicodeOfHostCharacter(c);
  if (code_point < 0x20 || code_point == 0x7F) {
    os::Beep();
    return;
  }
  if (Room() == 0) {
    os::Beep();  // the field is full
    return;
  }
  const char typed = static_cast<char>(c);
  if (ReplaceSelection(std::string_view(&typed, 1))) UserChangedText();
}

bool TEdit::HandleKeyPress(const os::Event& event) {
  uint8_t c = event.char_code;
  bool shift = (event.modifiers & os::modifier::kShift) != 0;
  if (event.modifiers & os::modifier::kCommand) {
    switch (c) {
      case 'a': case 'A': SetSelection(0, text_.size()); return true;
      case 'c': case 'C': Copy(); return true;
      case 'x': case 'X': Cut(); return true;
      case 'v': case 'V': Paste(); return true;
      default: return LCommander::HandleKeyPress(event);
    }
  }
  // On the application's keyboard (the APL keyboard) a key types the
  // character the translation gives, whatever the layout made of it.
  if (const uint8_t translated = TranslatedKeyCharacter(event)) {
    TypeCharacter(translated);
    return true;
  }
  // A key that types text: each character in the host set of the text
  // controls; one the interpreter does not know is refused with a beep.
  if (EventTypesText(event)) {
    std::string typed;
    for (size_t i = 0; i < event.text.size();) {
      size_t used = 0;
      const uint32_t cp = DecodeUtf8(std::string_view(event.text).substr(i), used);
      i += std::max<size_t>(used, 1);
      const uint8_t host = TypedHostCharacter(cp);
      if (host != 0) {
        typed += char(host);
      } else if (cp >= 0x20) {
        os::Beep();
      }
    }
    if (typed.size() > Room()) {
      os::Beep();  // the field has no room for all of it: none goes in
      return true;
    }
    if (!typed.empty() && ReplaceSelection(typed)) UserChangedText();
    return true;
  }
  size_t caret = (anchor_ == sel_start_) ? sel_end_ : sel_start_;
  auto move_to = [&](size_t at) {
    if (shift) {
      sel_start_ = std::min(anchor_, at);
      sel_end_ = std::max(anchor_, at);
    } else {
      sel_start_ = sel_end_ = anchor_ = at;
    }
    ScrollToCaret();
    Refresh();
    return true;
  };
  switch (c) {
    case 28:  // left
      if (!shift && sel_start_ != sel_end_) return move_to(sel_start_);
      return move_to(caret > 0 ? caret - 1 : 0);
    case 29:  // right
      if (!shift && sel_start_ != sel_end_) return move_to(sel_end_);
      return move_to(std::min(caret + 1, text_.size()));
    case 1: return move_to(0);              // Home
    case 4: return move_to(text_.size());   // End
    case 8:  // Delete: the selection, else the character before the caret
      if (sel_start_ == sel_end_ && sel_start_ > 0) --sel_start_;
      if (ReplaceSelection({})) UserChangedText();
      return true;
    case 127:  // forward delete
      if (sel_start_ == sel_end_ && sel_end_ < text_.size()) ++sel_end_;
      if (ReplaceSelection({})) UserChangedText();
      return true;
    default: break;
  }
  if (c >= 32) {
    TypeCharacter(c);
    return true;
  }
  return LCommander::HandleKeyPress(event);
}

bool TEdit::ObeyCommand(CommandT command, void* parameter) {
  switch (command) {
    case text_command::kCut: Cut(); return true;
    case text_command::kCopy: Copy(); return true;
    case text_command::kPaste: Paste(); return true;
    case text_command::kClear:
      if (ReplaceSelection({})) UserChangedText();
      return true;
    case text_command::kSelectAll: SetSelection(0, text_.size()); return true;
    default: return LCommander::ObeyCommand(command, parameter);
  }
}

void TEdit::FindCommandStatus(CommandT command, CommandStatus& status) {
  const bool selection = sel_start_ != sel_end_;
  switch (command) {
    case text_command::kCut:
    case text_command::kClear: status.enabled = IsEnabled() && selection; return;
    case text_command::kCopy: status.enabled = selection; return;
    case text_command::kPaste: status.enabled = IsEnabled() && ClipboardHasText(); return;
    case text_command::kSelectAll: status.enabled = !text_.empty(); return;
    default: LCommander::FindCommandStatus(command, status);
  }
}

void TEdit::Copy() const {
  if (sel_start_ == sel_end_) return;
  const std::string part = text_.substr(sel_start_, sel_end_ - sel_start_);
  // As the text windows copy: the screen characters and their Unicode text,
  // which the other programs read.
  PutClipboardHostText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(part.data()), part.size()), true);
}

void TEdit::Cut() {
  if (sel_start_ == sel_end_) return;
  Copy();
  if (ReplaceSelection({})) UserChangedText();
}

void TEdit::Paste() {
  // One line, the clipboard's text up to its first line end, taken whole or
  // refused with the reason.
  std::string pasted;
  if (!ReadClipboardLineForField(pasted, Room())) return;
  if (ReplaceSelection(pasted)) UserChangedText();
}

int32_t TEdit::TextLeft() const { return CalcLocalFrameRect().left + kInset - scroll_; }

size_t TEdit::OffsetAt(int32_t h) const {
  LWindow* window = GetWindow();
  if (!window) return 0;
  gfx::Port& port = window->GetPort();
  ControlFontScope font(port);
  int32_t left = TextLeft();
  for (size_t i = 0; i < text_.size(); ++i) {
    int32_t before = port.StringWidth(std::string_view(text_).substr(0, i));
    int32_t after = port.StringWidth(std::string_view(text_).substr(0, i + 1));
    if (h < left + (before + after) / 2) return i;
  }
  return text_.size();
}

void TEdit::ScrollToCaret() {
  LWindow* window = GetWindow();
  if (!window) return;
  gfx::Port& port = window->GetPort();
  ControlFontScope font(port);
  size_t caret = (anchor_ == sel_start_) ? sel_end_ : sel_start_;
  int32_t x = port.StringWidth(std::string_view(text_).substr(0, caret));
  int32_t visible = std::max(1, GetFrameWidth() - 2 * kInset - 1);
  if (x - scroll_ > visible) scroll_ = x - visible;
  if (x < scroll_) scroll_ = x;
  int32_t full = port.StringWidth(text_);
  if (full - scroll_ < visible) scroll_ = std::max(0, full - visible);
}

void TEdit::ClickSelf(const SMouseDownEvent& event) {
  if (!IsTarget()) SwitchTarget(this);
  size_t at = OffsetAt(event.whereLocal.h);
  bool shift = (event.macEvent.modifiers & os::modifier::kShift) != 0;
  if (LPane::GetClickCount() == 2) {
    size_t from = at, to = at;
    while (from > 0 && IsWordCharacter(static_cast<unsigned char>(text_[from - 1]))) --from;
    while (to < text_.size() && IsWordCharacter(static_cast<unsigned char>(text_[to]))) ++to;
    SetSelection(from, to);
    return;
  }
  if (shift) {
    sel_start_ = std::min(anchor_, at);
    sel_end_ = std::max(anchor_, at);
  } else {
    sel_start_ = sel_end_ = anchor_ = at;
  }
  Refresh();
  // Follow the mouse while the button is held: the selection runs from the
  // anchor to the mouse.
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point p = moved.global;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    size_t to = OffsetAt(p.h);
    sel_start_ = std::min(anchor_, to);
    sel_end_ = std::max(anchor_, to);
    ScrollToCaret();
    Refresh();
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  if (TForm* form = clicked_form) form->SetControlTrackResult(true);
}

void TEdit::AdjustMouseSelf(os::Point, const os::Event&) {
  if (Screen && Screen->Cursor.Get() != 0) return;
  static os::Cursor arrow(os::StandardCursor::Arrow);
  static os::Cursor ibeam(os::StandardCursor::IBeam);
  (IsEnabled() && IsActive() ? ibeam : arrow).Show();
}

void TEdit::DrawSelf(gfx::Port& port) {
  gfx::Rect frame = ToGfx(CalcLocalFrameRect());
  bool focused = IsTarget();
  gfx::RGBColor back = port.BackColor(), fore = port.ForeColor();
  port.RGBBackColor({0xFFFF, 0xFFFF, 0xFFFF});
  port.EraseRect(frame);
  {
    ControlFontScope font(port);
    gfx::FontMetrics m = port.GetFontInfo();
    gfx::Rect inner{frame.top + 1, frame.left + 2, frame.bottom - 1, frame.right - 2};
    gfx::Region saved_clip = port.GetClip();
    gfx::Region clip = saved_clip;
    clip.Intersect(inner);
    port.SetClip(clip);
    int32_t baseline = frame.top + (frame.Height() - m.ascent - m.descent) / 2 + m.ascent;
    int32_t left = frame.left + kInset - scroll_;
    if (focused && sel_start_ != sel_end_) {
      int32_t from = left + port.StringWidth(std::string_view(text_).substr(0, sel_start_));
      int32_t to = left + port.StringWidth(std::string_view(text_).substr(0, sel_end_));
      port.RGBForeColor({0xB4B4, 0xD5D5, 0xFEFE});
      port.PaintRect({baseline - m.ascent, from, baseline + m.descent, to});
    }
    port.RGBForeColor(IsEnabled() ? gfx::kBlack : gfx::RGBColor{0x9999, 0x9999, 0x9999});
    port.MoveTo(left, baseline);
    port.DrawString(text_);
    if (focused && sel_start_ == sel_end_) {
      int32_t x = left + port.StringWidth(std::string_view(text_).substr(0, sel_start_));
      port.RGBForeColor(gfx::kBlack);
      port.MoveTo(x, baseline - m.ascent);
      port.LineTo(x, baseline + m.descent);
    }
    port.SetClip(saved_clip);
  }
  ThemePainter::DrawEditFrame(port, frame, {IsEnabled(), IsActive(), false, focused, hot_});
  port.RGBForeColor(fore);
  port.RGBBackColor(back);
  FirePaint();
}

void TEdit::MouseEnter() {
  hot_ = true;
  Refresh();
}

void TEdit::MouseLeave() {
  hot_ = false;
  Refresh();
}

}  // namespace zelk
