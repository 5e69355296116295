// Labels and group boxes.
#include "components/controls/label.h"

#include <algorithm>
#include <memory>

#include "components/base/string_colour_helpers.h"
#include "components/controls/buttons.h"
#include "components/graphics/control_drawing.h"
#include "platform/framework/theme_painter.h"
#include "platform/framework/window.h"
#include "platform/gfx/bitmap.h"

namespace zelk {

namespace {

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

int32_t PortWidth(std::string_view text, void* context) { return static_cast<gfx::Port*>(context)->StringWidth(text); }

// A label's text while its window is inactive or it is disabled.
constexpr gfx::RGBColor kInactiveText{0x9999, 0x9999, 0x9999};

// The port's text font, size and face from a label's text traits.
void SetPortTextTraits(gfx::Port& port, const TextTraitsRecord& traits) {
  port.TextFont(traits.fontNumber);
  port.TextSize(traits.size);
  port.TextFace(uint16_t(traits.style & 0xFF));
}

// A port to measure with: the window's when the pane has one, else a
// scratch port; its text state is restored when this goes.
class MeasuringPort {
 public:
  MeasuringPort(const LPane& pane, const TextTraitsRecord& traits) {
    if (LWindow* window = pane.GetWindow()) {
      port_ = &window->GetPort();
    } else {
      scratch_ = std::make_unique<gfx::Bitmap>(1, 1, 32);
      scratch_port_ = std::make_unique<gfx::Port>(*scratch_);
      port_ = scratch_port_.get();
    }
    saved_ = port_->GetTextState();
    SetPortTextTraits(*port_, traits);
  }
  ~MeasuringPort() { port_->SetTextState(saved_); }
  gfx::Port& operator*() { return *port_; }

 private:
  std::unique_ptr<gfx::Bitmap> scratch_;
  std::unique_ptr<gfx::Port> scratch_port_;
  gfx::Port* port_ = nullptr;
  gfx::TextState saved_;
};

}  // namespace

std::vector<std::pair<size_t, size_t>> WrapLines(std::string_view text, int32_t width, MeasureText measure,
                                                 void* context) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t s = 0, i = 0;
  bool broken_by_width = false;  // the last line ended because it was full
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(s, i);
      ++i;
      s = i;
      broken_by_width = false;
      continue;
    }
    if (measure(text.substr(s, i + 1 - s), context) <= width) {
      ++i;
      continue;
    }
    // Character i overflows the line.
    size_t k = i;
    if (s < i && !IsBlankOrTab(text[i])) {
      k = s;
      for (size_t j = i - 1; j > s; --j) {
        if (IsBlankOrTab(text[j])) {
          k = j;
          break;
        }
      }
    }
    // A break at the line's start takes at least one character, so that a
    // frame narrower than one character still ends.
    if (k == s && !IsBlankOrTab(text[s])) k = std::max(i, s + 1);
    size_t end = k;
    while (end > s && IsBlankOrTab(text[end - 1])) --end;
    lines.emplace_back(s, end);
    i = k;
    while (i < text.size() && IsBlankOrTab(text[i])) ++i;
    s = i;
    broken_by_width = true;
  }
  if (!(broken_by_width && s == text.size()) || lines.empty()) lines.emplace_back(s, text.size());
  return lines;
}

std::string LabelFrameworkText(std::string_view caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '\r' && i + 1 < caption.size() && caption[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (caption[i] == '\n') {
      out += '\r';
    } else {
      out += caption[i];
    }
  }
  return out;
}

// ----- TLabel

bool TLabel::setting_caption_ = false;

TLabel::TLabel(TComponent* owner) : TControl(this, owner) {
  ResizeFrameTo(kDefaultWidth, kDefaultHeight, false);
  GetFont()->ToTextTraitsRecord(traits_);
  Caption.Set(AnsiString("Label"));
}

TLabel::TLabel(LStream& stream) : LPane(stream), TControl(this, nullptr) {
  std::string initial = stream.ReadPString();
  name = AnsiString(stream.ReadPString().c_str());
  AutoSize.Set(stream.ReadU8() != 0);
  WordWrap.Set(stream.ReadU8() != 0);
  GetFont()->ToTextTraitsRecord(traits_);
  Caption.Set(AnsiString(initial.c_str()));
}

void TLabel::FontNameChanged() {
  GetFont()->ToTextTraitsRecord(traits_);
  SizeToText();
  Refresh();
}

bool TLabel::DrawsOwnText() const {
  std::string_view name(reinterpret_cast<const char*>(traits_.fontName + 1), traits_.fontName[0]);
  return name == "ZELK Bitmapped" || name == "ZELK Mac";
}

gfx::RGBColor TLabel::OwnTextColour() const {
  bool live = IsActive() && IsEnabled();
  if (traits_.color == gfx::kBlack) return live ? gfx::kBlack : kInactiveText;
  return live ? traits_.color : Dimmed(traits_.color);
}

const AnsiString& TLabel::SetCaption(const AnsiString& new_caption) {
  if (setting_caption_) return caption;
  caption = new_caption;
  SizeToText();
  setting_caption_ = true;
  SetDescriptor(LabelFrameworkText(caption.ToStdString()));
  setting_caption_ = false;
  return caption;
}

void TLabel::SetDescriptor(const std::string& text) {
  Caption.Set(AnsiString(text.c_str()));
  framework_text_ = text;
  Refresh();
}

int32_t TLabel::SetBorderStyle(int32_t style) {
  if (style != border_style_) {
    border_style_ = style;
    Refresh();
  }
  return style;
}

bool TLabel::SetStyleBit128(bool on) {
  if (on != style_bit_128_) {
    style_bit_128_ = on;
    Refresh();
  }
  return on;
}

int32_t TLabel::LineHeight(gfx::Port& port) const {
  gfx::FontMetrics m = port.GetFontInfo();
  return m.ascent + m.descent + m.leading;
}

void TLabel::SizeToText() {
  if (!AutoSize.Get()) return;
  MeasuringPort port(*this, traits_);
  int32_t line_height = LineHeight(*port);
  std::string text = caption.ToStdString();
  if (text.empty()) {
    if (!WordWrap.Get()) Width.Set(0);
    Height.Set(line_height);
    return;
  }
  if (!WordWrap.Get()) {
    CaptionFit fit = FitRadioCaption(text, line_height, PortWidth, &*port);
    int32_t lines = 1 + static_cast<int32_t>(std::count_if(text.begin(), text.end(),
                                                           [](char c) { return c == '\r' || c == '\n'; }));
    Width.Set(fit.width - 30 + 10);
    Height.Set(lines * line_height);
    return;
  }
  int32_t widest_word = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
      if (i > start) widest_word = std::max(widest_word, (*port).StringWidth(std::string_view(text).substr(start, i - start)));
      start = i + 1;
    }
  }
  if (GetWidth() < widest_word + 10) Width.Set(widest_word + 10);
  Height.Set(static_cast<int32_t>(WrapLines(text, GetWidth(), PortWidth, &*port).size()) * line_height);
}

void TLabel::DrawSelf(gfx::Port& port) {
  gfx::Rect frame = ToGfx(CalcLocalFrameRect());
  gfx::TextState saved = port.GetTextState();
  gfx::RGBColor saved_fore = port.ForeColor();
  SetPortTextTraits(port, traits_);
  port.TextMode(gfx::srcOr);
  std::string text;
  if (DrawsOwnText()) {
    // In an APL font: the label's own colour rules, and at most 4999
    // characters of the caption.
    port.RGBForeColor(OwnTextColour());
    text = LabelFrameworkText(caption.ToStdString());
    if (text.size() > 4999) text.resize(4999);
  } else {
    // The static text of the host: the font's colour, greyed when off.
    bool live = IsActive() && IsEnabled();
    port.RGBForeColor(live ? traits_.color : kInactiveText);
    text = framework_text_;
  }
  gfx::FontMetrics m = port.GetFontInfo();
  int32_t line_height = m.ascent + m.descent + m.leading;
  int32_t baseline = frame.top + m.ascent + m.leading;
  for (auto [from, to] : WrapLines(text, frame.Width(), PortWidth, &port)) {
    if (baseline > frame.bottom) break;
    std::string_view line = std::string_view(text).substr(from, to - from);
    int32_t w = port.StringWidth(line);
    int32_t h = frame.left;
    if (traits_.justification == 1) h = frame.left + (frame.Width() - w) / 2;
    if (traits_.justification == -1) h = frame.right - w;
    port.MoveTo(h, baseline);
    port.DrawString(line);
    baseline += line_height;
  }
  port.RGBForeColor(saved_fore);
  port.SetTextState(saved);
  FirePaint();
}

// ----- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(this, owner), CAligner(this), CTabGroup(this) {
  ResizeFrameTo(kDefaultWidth, kDefaultHeight, false);
  ResizeImageTo(kDefaultWidth, kDefaultHeight, false);
  tab_stop = true;
}

TGroupBox::TGroupBox(LStream& stream) : LView(stream), TWinControl(stream, this), CAligner(this), CTabGroup(this) {
  title_ = stream.ReadPString();
  caption = AnsiString(title_.c_str());
  tab_stop = true;
}

TGroupBox::~TGroupBox() = default;

void TGroupBox::SetDescriptor(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  Refresh();
  AlignControls();
}

void TGroupBox::Draw(const os::Rect* update_port_rect) {
  LView::Draw(update_port_rect);
  FirePaint();
}

void TGroupBox::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawGroupBox(port, ToGfx(CalcLocalFrameRect()), title_,
                             ThemeStateInFont({IsEnabled(), IsActive(), false, false}, font_));
}

void TGroupBox::FinishCreateSelf() {}

os::Rect TGroupBox::GetAlignArea() const {
  os::Rect r = CalcLocalFrameRect();
  if (!title_.empty()) {
    r = {r.top + 1 + 20, r.left + 1, r.bottom - 1, r.right - 1};
  }
  return r;
}

void TGroupBox::ListenToMessage(MessageT message, void* parameter) {
  if (message != message::kRadioTurnedOn) return;
  LRadioGroup::ListenToMessage(message, parameter);
  Refresh();
}

void TGroupBox::TakeInRadio(TRadioButton* radio) { TakeRadioIntoGroup(*this, radio); }

void TakeRadioIntoGroup(LRadioGroup& group, TRadioButton* radio) {
  bool first = group.GetRadios().empty();
  group.AddRadio(radio);
  if (first) {
    radio->SetChecked(true);
  } else if (radio->GetChecked()) {
    group.LRadioGroup::ListenToMessage(message::kRadioTurnedOn, static_cast<LControl*>(radio));
  }
}

void TGroupBox::LetGoRadio(TRadioButton* radio) { RemoveRadio(radio); }

namespace {

LRadioGroup* EnclosingRadioGroup(TRadioButton* radio) {
  for (LView* view = radio->GetSuperView(); view; view = view->GetSuperView()) {
    if (auto* group = dynamic_cast<LRadioGroup*>(view)) return group;
  }
  return nullptr;
}

}  // namespace

void JoinEnclosingRadioGroup(TRadioButton* radio) {
  // A form's own group only holds its radios; group boxes and tab sheets
  // turn the first one on.
  LRadioGroup* group = EnclosingRadioGroup(radio);
  if (dynamic_cast<TForm*>(group)) {
    group->AddRadio(radio);
  } else if (group) {
    TakeRadioIntoGroup(*group, radio);
  }
}

void LeaveEnclosingRadioGroup(TRadioButton* radio) {
  if (LRadioGroup* group = EnclosingRadioGroup(radio)) group->RemoveRadio(radio);
}

}  // namespace zelk
