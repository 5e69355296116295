// The one-line edit: text, selection, keys, clicks and drawing.
#include "components/controls/simple_edit.h"

#include <algorithm>

#include "components/base/text_clipboard.h"
#include "host/exchange/host_text.h"
#include "platform/framework/table_view.h"
#include "platform/gfx/port.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {
constexpr gfx::RGBColor kEditFrame{0x4444, 0x4444, 0x4444};
constexpr int32_t kTextInset = 3;
}

TSimpleEdit::TSimpleEdit(TComponent* owner, LCommander* super)
    : LCommander(super), TWinControl(this, owner), CControlDrawing(this) {
  tab_stop = true;
}

TSimpleEdit::TSimpleEdit(LStream& stream)
    : LPane(stream), LCommander(LCommander::GetDefaultCommander()), TWinControl(stream, this), CControlDrawing(this) {
  tab_stop = true;
  std::string initial = stream.ReadPString();
  TSimpleEdit::SetText(AnsiString(initial.data(), static_cast<int32_t>(initial.size())));
}

const AnsiString& TSimpleEdit::SetText(const AnsiString& new_text) {
  const AnsiString& stored = TWinControl::SetText(new_text);
  SetSelection(0, static_cast<int32_t>(text.Length()));
  Refresh();
  return stored;
}

void TSimpleEdit::SetSelection(int32_t start, int32_t end) {
  auto length = static_cast<int32_t>(text.Length());
  sel_start_ = std::clamp(std::min(start, end), 0, length);
  sel_end_ = std::clamp(std::max(start, end), 0, length);
  Refresh();
}

void TSimpleEdit::ReplaceSelection(const std::string& with) {
  std::string now = text.ToStdString();
  now.replace(static_cast<size_t>(sel_start_), static_cast<size_t>(sel_end_ - sel_start_), with);
  text = AnsiString(now.data(), static_cast<int32_t>(now.size()));
  caption = text;
  sel_start_ = sel_end_ = sel_start_ + static_cast<int32_t>(with.size());
  Refresh();
}

void TSimpleEdit::TypeText(std::string_view utf8) {
  std::string typed;
  for (size_t i = 0; i < utf8.size();) {
    size_t used = 0;
    const uint32_t cp = DecodeUtf8(utf8.substr(i), used);
    i += std::max<size_t>(used, 1);
    if (const uint8_t c = TypedHostCharacter(cp); c != 0) {
      typed += char(c);
    } else if (cp >= 0x20) {
      // A character the interpreter has no code for is refused, audibly.
      os::Beep();
    }
  }
  if (!typed.empty()) ReplaceSelection(typed);
}

bool TSimpleEdit::EditKey(const os::Event& event) {
  if (event.modifiers & (os::modifier::kCommand | os::modifier::kControl)) return LCommander::HandleKeyPress(event);
  // A key that types text goes in by its text, not its one-byte code: an
  // APL character from the layout (or several from an input method) has
  // no Latin-1 code of its own.
  if (EventTypesText(event)) {
    TypeText(event.text);
    return true;
  }
  uint8_t c = event.char_code;
  auto length = static_cast<int32_t>(text.Length());
  bool caret = sel_start_ == sel_end_;
  switch (c) {
    case 8:  // Delete: the selection, or the character before the caret
      if (caret && sel_start_ > 0) --sel_start_;
      ReplaceSelection({});
      return true;
    case 127:  // forward delete
      if (caret && sel_end_ < length) ++sel_end_;
      ReplaceSelection({});
      return true;
    case 28:  // left arrow: a selection collapses to its start
      SetSelection(caret ? sel_start_ - 1 : sel_start_, caret ? sel_start_ - 1 : sel_start_);
      return true;
    case 29:  // right arrow: a selection collapses to its end
      SetSelection(caret ? sel_end_ + 1 : sel_end_, caret ? sel_end_ + 1 : sel_end_);
      return true;
    case 1:  // Home
      SetSelection(0, 0);
      return true;
    case 4:  // End
      SetSelection(length, length);
      return true;
    default:
      if (c >= 32) {
        ReplaceSelection(std::string(1, static_cast<char>(c)));
        return true;
      }
      return LCommander::HandleKeyPress(event);
  }
}

bool TSimpleEdit::HandleKeyPress(const os::Event& event) { return EditKey(event); }

void TSimpleEdit::ClickSelf(const SMouseDownEvent& event) {
  LCommander::SwitchTarget(this);
  gfx::Port* port = FocusDraw();
  if (!port) return;
  gfx::PortState saved(*port);
  ApplyFontToPort(*port, ControlFont());
  int32_t x = event.whereLocal.h - (CalcLocalFrameRect().left + kTextInset);
  std::string s = text.ToStdString();
  // The boundary nearest the click.
  int32_t best = 0, best_distance = INT32_MAX;
  for (size_t i = 0; i <= s.size(); ++i) {
    int32_t distance = std::abs(port->StringWidth(std::string_view(s).substr(0, i)) - x);
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  SetSelection(best, best);
}

void TSimpleEdit::DrawSelf(gfx::Port& port) {
  gfx::Rect r = ToGfxRect(CalcLocalFrameRect());
  port.PenNormal();
  port.RGBForeColor(IsEnabled() ? gfx::kWhite : gfx::RGBColor{0xEEEE, 0xEEEE, 0xEEEE});
  port.PaintRect(r);
  port.RGBForeColor(kEditFrame);
  port.FrameRect(r);
  ClipScope clip(port, r.Inset(1, 1));
  ApplyFontToPort(port, ControlFont());
  if (!IsEnabled()) port.RGBForeColor(Dimmed(ControlFont().TextTraits()->foreColor));
  port.TextMode(gfx::srcOr);
  gfx::FontMetrics m = port.GetFontInfo();
  std::string s = text.ToStdString();
  int32_t left = r.left + kTextInset;
  int32_t top = r.top + (r.Height() - m.LineHeight()) / 2;
  int32_t a = left + port.StringWidth(std::string_view(s).substr(0, size_t(sel_start_)));
  int32_t b = left + port.StringWidth(std::string_view(s).substr(0, size_t(sel_end_)));
  bool focused = IsTarget();
  if (focused && a != b) PaintHiliteBackground(port, {top, a, top + m.LineHeight(), b});
  port.MoveTo(left, top + m.ascent);
  port.DrawString(s);
  if (focused && a == b) {
    port.PenNormal();
    port.RGBForeColor(gfx::kBlack);
    port.MoveTo(a, top);
    port.LineTo(a, top + m.LineHeight() - 1);
  }
}

}  // namespace zelk
