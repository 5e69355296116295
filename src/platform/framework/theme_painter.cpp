// The light grey theme.
#include "platform/framework/theme_painter.h"

#include <algorithm>

namespace zelk::ThemePainter {

namespace {

using gfx::Port;
using gfx::Rect;
using gfx::RGBColor;

constexpr RGBColor Grey(uint8_t level) {
  return {static_cast<uint16_t>(level * 257), static_cast<uint16_t>(level * 257),
          static_cast<uint16_t>(level * 257)};
}

constexpr RGBColor kFace = Grey(0xDD);
constexpr RGBColor kFacePressed = Grey(0xAA);
constexpr RGBColor kFaceHot = Grey(0xEE);
constexpr RGBColor kLight = Grey(0xFF);
constexpr RGBColor kShadow = Grey(0x88);
constexpr RGBColor kFrame = Grey(0x44);
constexpr RGBColor kDisabledText = Grey(0x99);
constexpr RGBColor kAccent{0x3333, 0x6666, 0xCCCC};
constexpr RGBColor kTrack = Grey(0xBB);

// Keeps the port's pen, colours and text while a routine draws.
class Scope {
 public:
  // With a state, titles are drawn in its title font.
  explicit Scope(Port& port, const ThemeState* state = nullptr)
      : port_(port), pen_(port.GetPenState()), text_(port.GetTextState()), fore_(port.ForeColor()),
        back_(port.BackColor()) {
    port.PenNormal();
    port.TextFont(state != nullptr ? state->title_font : kControlFont);
    port.TextSize(state != nullptr && state->title_size > 0 ? state->title_size : kControlFontSize);
    port.TextFace(state != nullptr ? state->title_face : 0);
    port.TextMode(gfx::srcOr);
  }
  ~Scope() {
    port_.SetPenState(pen_);
    port_.SetTextState(text_);
    port_.RGBForeColor(fore_);
    port_.RGBBackColor(back_);
  }

 private:
  Port& port_;
  gfx::PenState pen_;
  gfx::TextState text_;
  RGBColor fore_, back_;
};

void Fill(Port& port, const Rect& r, RGBColor c) {
  port.RGBForeColor(c);
  port.PaintRect(r);
}

void Frame(Port& port, const Rect& r, RGBColor c) {
  port.RGBForeColor(c);
  port.FrameRect(r);
}

// A raised (or, pressed, lowered) bevel inside r's frame.
void Bevel(Port& port, const Rect& r, bool lowered) {
  port.RGBForeColor(lowered ? kShadow : kLight);
  port.MoveTo(r.left + 1, r.bottom - 2);
  port.LineTo(r.left + 1, r.top + 1);
  port.LineTo(r.right - 2, r.top + 1);
  port.RGBForeColor(lowered ? kLight : kShadow);
  port.MoveTo(r.right - 2, r.top + 2);
  port.LineTo(r.right - 2, r.bottom - 2);
  port.LineTo(r.left + 2, r.bottom - 2);
}

// Title text centred vertically in r, starting at h (or centred when h < 0).
void Title(Port& port, const Rect& r, std::string_view title, int32_t h, bool enabled) {
  if (title.empty()) return;
  gfx::FontMetrics m = port.GetFontInfo();
  int32_t width = port.StringWidth(title);
  if (h < 0) h = r.left + (r.Width() - width) / 2;
  int32_t baseline = r.top + (r.Height() - (m.ascent + m.descent)) / 2 + m.ascent;
  port.RGBForeColor(enabled ? gfx::kBlack : kDisabledText);
  port.MoveTo(h, baseline);
  port.DrawString(title);
}

// The mouse over an enabled control that is not held down.
bool ShowsHot(const ThemeState& state) { return state.hot && state.enabled && !state.pressed; }

RGBColor FaceOf(const ThemeState& state) {
  return state.pressed ? kFacePressed : ShowsHot(state) ? kFaceHot : kFace;
}

RGBColor OutlineOf(const ThemeState& state) {
  return !state.enabled ? kShadow : ShowsHot(state) ? kAccent : kFrame;
}

Rect MarkRect(const Rect& r) {
  int32_t top = r.top + (r.Height() - kMarkSize) / 2;
  return {top, r.left, top + kMarkSize, r.left + kMarkSize};
}

}  // namespace

void DrawPushButton(Port& port, const Rect& r, std::string_view title, const ThemeState& state,
                    bool is_default) {
  Scope scope(port, &state);
  Rect body = r;
  if (is_default) {
    port.RGBForeColor(state.active && state.enabled ? kFrame : kShadow);
    port.PenSize(2, 2);
    port.FrameRoundRect(r, 12, 12);
    port.PenNormal();
    body = r.Inset(3, 3);
  }
  port.RGBForeColor(FaceOf(state));
  port.PaintRoundRect(body, 8, 8);
  port.RGBForeColor(OutlineOf(state));
  port.FrameRoundRect(body, 8, 8);
  if (!state.pressed) {
    port.RGBForeColor(kLight);
    port.MoveTo(body.left + 3, body.top + 1);
    port.LineTo(body.right - 4, body.top + 1);
  }
  Title(port, body, title, -1, state.enabled);
  if (state.focused) DrawFocusRing(port, body.Inset(2, 2));
}

void DrawCheckBox(Port& port, const Rect& r, std::string_view title, int32_t value,
                  const ThemeState& state) {
  Scope scope(port, &state);
  Rect box = MarkRect(r);
  Fill(port, box, state.pressed ? kFacePressed : kLight);
  Frame(port, box, OutlineOf(state));
  port.RGBForeColor(state.enabled ? gfx::kBlack : kDisabledText);
  if (value == 1) {
    port.PenSize(2, 2);
    port.MoveTo(box.left + 2, box.top + 5);
    port.LineTo(box.left + 4, box.bottom - 5);
    port.LineTo(box.right - 4, box.top + 2);
  } else if (value == 2) {
    port.PaintRect({box.top + 5, box.left + 3, box.top + 7, box.right - 3});
  }
  Title(port, r, title, box.right + 5, state.enabled);
  if (state.focused) DrawFocusRing(port, box.Inset(-2, -2));
}

void DrawRadioButton(Port& port, const Rect& r, std::string_view title, int32_t value,
                     const ThemeState& state) {
  Scope scope(port, &state);
  Rect mark = MarkRect(r);
  port.RGBForeColor(state.pressed ? kFacePressed : kLight);
  port.PaintOval(mark);
  port.RGBForeColor(OutlineOf(state));
  port.FrameOval(mark);
  if (value != 0) {
    port.RGBForeColor(state.enabled ? gfx::kBlack : kDisabledText);
    port.PaintOval(mark.Inset(3, 3));
  }
  Title(port, r, title, mark.right + 5, state.enabled);
  if (state.focused) DrawFocusRing(port, mark.Inset(-2, -2));
}

void DrawEditFrame(Port& port, const Rect& r, const ThemeState& state) {
  Scope scope(port);
  Frame(port, r, !state.enabled ? kTrack : ShowsHot(state) ? kFrame : kShadow);
  port.RGBForeColor(kLight);
  port.MoveTo(r.left, r.bottom - 1);
  port.LineTo(r.right - 1, r.bottom - 1);
  port.LineTo(r.right - 1, r.top);
  if (state.focused) DrawFocusRing(port, r);
}

void DrawPopupButton(Port& port, const Rect& r, std::string_view title, const ThemeState& state) {
  Scope scope(port, &state);
  port.RGBForeColor(FaceOf(state));
  port.PaintRoundRect(r, 6, 6);
  port.RGBForeColor(OutlineOf(state));
  port.FrameRoundRect(r, 6, 6);
  // The arrow part: a separator and a small down-pointing triangle.
  int32_t arrow_left = r.right - 18;
  port.MoveTo(arrow_left, r.top + 3);
  port.LineTo(arrow_left, r.bottom - 4);
  int32_t mid_v = r.top + r.Height() / 2;
  std::vector<gfx::Point> triangle{{arrow_left + 5, mid_v - 2}, {arrow_left + 13, mid_v - 2}, {arrow_left + 9, mid_v + 2}};
  port.PaintPoly(triangle);
  Title(port, {r.top, r.left, r.bottom, arrow_left}, title, r.left + 8, state.enabled);
  if (state.focused) DrawFocusRing(port, r.Inset(2, 2));
}

void DrawProgressBar(Port& port, const Rect& r, int32_t value, int32_t min, int32_t max,
                     const ThemeState& state) {
  Scope scope(port);
  Fill(port, r, kTrack);
  Frame(port, r, kFrame);
  if (max > min) {
    int64_t span = static_cast<int64_t>(max) - min;
    int64_t done = std::clamp<int64_t>(static_cast<int64_t>(value) - min, 0, span);
    int32_t width = static_cast<int32_t>((r.Width() - 2) * done / span);
    if (width > 0) Fill(port, {r.top + 1, r.left + 1, r.bottom - 1, r.left + 1 + width}, state.enabled ? kAccent : kShadow);
  }
}

Rect ScrollThumbRect(const Rect& r, bool vertical, int32_t value, int32_t min, int32_t max) {
  if (max <= min) return {};
  int32_t length = vertical ? r.Height() : r.Width();
  int32_t thickness = vertical ? r.Width() : r.Height();
  int32_t track = length - 2 * thickness;
  int32_t thumb = thickness;
  if (track <= thumb) return {};
  int64_t span = static_cast<int64_t>(max) - min;
  int64_t at = std::clamp<int64_t>(static_cast<int64_t>(value) - min, 0, span);
  int32_t offset = thickness + static_cast<int32_t>((track - thumb) * at / span);
  if (vertical) return {r.top + offset, r.left, r.top + offset + thumb, r.right};
  return {r.top, r.left + offset, r.bottom, r.left + offset + thumb};
}

void DrawScrollBar(Port& port, const Rect& r, bool vertical, int32_t value, int32_t min, int32_t max,
                   int32_t pressed_part, const ThemeState& state) {
  Scope scope(port);
  Fill(port, r, kTrack);
  Frame(port, r, kFrame);
  int32_t thickness = vertical ? r.Width() : r.Height();
  Rect first = vertical ? Rect{r.top, r.left, r.top + thickness, r.right}
                        : Rect{r.top, r.left, r.bottom, r.left + thickness};
  Rect second = vertical ? Rect{r.bottom - thickness, r.left, r.bottom, r.right}
                         : Rect{r.top, r.right - thickness, r.bottom, r.right};
  bool live = state.enabled && state.active && max > min;
  for (int part = 1; part <= 2; ++part) {
    Rect box = part == 1 ? first : second;
    Fill(port, box, pressed_part == part ? kFacePressed : live && ShowsHot(state) ? kFaceHot : kFace);
    Frame(port, box, kFrame);
    int32_t cx = box.left + box.Width() / 2, cy = box.top + box.Height() / 2;
    std::vector<gfx::Point> arrow;
    if (vertical) {
      arrow = part == 1 ? std::vector<gfx::Point>{{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}}
                        : std::vector<gfx::Point>{{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    } else {
      arrow = part == 1 ? std::vector<gfx::Point>{{cx + 2, cy - 4}, {cx + 2, cy + 4}, {cx - 2, cy}}
                        : std::vector<gfx::Point>{{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}};
    }
    port.RGBForeColor(live ? gfx::kBlack : kShadow);
    port.PaintPoly(arrow);
  }
  if (!live) return;
  Rect thumb = ScrollThumbRect(r, vertical, value, min, max);
  if (thumb.IsEmpty()) return;
  Fill(port, thumb, pressed_part == 3 ? kFacePressed : ShowsHot(state) ? kFaceHot : kFace);
  Frame(port, thumb, kFrame);
  Bevel(port, thumb, pressed_part == 3);
}

void DrawSlider(Port& port, const Rect& r, bool vertical, int32_t value, int32_t min, int32_t max,
                const ThemeState& state) {
  Scope scope(port);
  int32_t knob = 11;
  Rect track = vertical ? Rect{r.top + knob / 2, r.left + r.Width() / 2 - 2, r.bottom - knob / 2, r.left + r.Width() / 2 + 2}
                        : Rect{r.top + r.Height() / 2 - 2, r.left + knob / 2, r.top + r.Height() / 2 + 2, r.right - knob / 2};
  Fill(port, track, kTrack);
  Frame(port, track, kShadow);
  int64_t span = std::max<int64_t>(1, static_cast<int64_t>(max) - min);
  int64_t at = std::clamp<int64_t>(static_cast<int64_t>(value) - min, 0, span);
  int32_t length = (vertical ? r.Height() : r.Width()) - knob;
  int32_t offset = static_cast<int32_t>(length * at / span);
  Rect thumb = vertical ? Rect{r.bottom - knob - offset, r.left, r.bottom - offset, r.right}
                        : Rect{r.top, r.left + offset, r.bottom, r.left + offset + knob};
  port.RGBForeColor(FaceOf(state));
  port.PaintRoundRect(thumb, 4, 4);
  port.RGBForeColor(OutlineOf(state));
  port.FrameRoundRect(thumb, 4, 4);
}

void DrawTab(Port& port, const Rect& r, std::string_view title, bool selected, const ThemeState& state) {
  Scope scope(port, &state);
  Rect tab = selected ? r : Rect{r.top + 2, r.left, r.bottom, r.right};
  port.RGBForeColor(selected || ShowsHot(state) ? kFace : kTrack);
  port.PaintRoundRect({tab.top, tab.left, tab.bottom + 6, tab.right}, 8, 8);
  port.RGBForeColor(state.enabled ? kFrame : kShadow);
  port.FrameRoundRect({tab.top, tab.left, tab.bottom + 6, tab.right}, 8, 8);
  if (selected) {
    Fill(port, {tab.bottom - 1, tab.left + 1, tab.bottom + 6, tab.right - 1}, kFace);
  } else {
    Fill(port, {tab.bottom, tab.left, tab.bottom + 6, tab.right}, kFace);
    port.RGBForeColor(kFrame);
    port.MoveTo(tab.left, tab.bottom - 1);
    port.LineTo(tab.right - 1, tab.bottom - 1);
  }
  Title(port, tab, title, -1, state.enabled);
}

void DrawTabPane(Port& port, const Rect& r, const ThemeState& state) {
  Scope scope(port);
  Fill(port, r, kFace);
  Frame(port, r, state.enabled ? kFrame : kShadow);
}

void DrawGroupBox(Port& port, const Rect& r, std::string_view title, const ThemeState& state) {
  Scope scope(port, &state);
  gfx::FontMetrics m = port.GetFontInfo();
  int32_t line = r.top + (title.empty() ? 0 : (m.ascent + m.descent) / 2);
  Rect box{line, r.left, r.bottom, r.right};
  Frame(port, box, kShadow);
  Frame(port, box.Offset(1, 1), kLight);
  if (title.empty()) return;
  int32_t width = port.StringWidth(title);
  port.RGBForeColor(port.BackColor());
  port.EraseRect({r.top, r.left + 8, r.top + m.ascent + m.descent, r.left + 14 + width});
  port.RGBForeColor(state.enabled ? gfx::kBlack : kDisabledText);
  port.MoveTo(r.left + 11, r.top + m.ascent);
  port.DrawString(title);
}

void DrawGrowBox(Port& port, const Rect& r, bool active) {
  Scope scope(port);
  Fill(port, r, kFace);
  if (!active) return;
  // Three diagonal ridges in the corner.
  for (int i = 0; i < 3; ++i) {
    int32_t d = 4 + 4 * i;
    port.RGBForeColor(kShadow);
    port.MoveTo(r.right - 2 - d, r.bottom - 2);
    port.LineTo(r.right - 2, r.bottom - 2 - d);
    port.RGBForeColor(kLight);
    port.MoveTo(r.right - 1 - d, r.bottom - 2);
    port.LineTo(r.right - 2, r.bottom - 1 - d);
  }
}

void DrawFocusRing(Port& port, const Rect& r) {
  Scope scope(port);
  port.RGBForeColor(kAccent);
  port.PenSize(2, 2);
  port.FrameRect(r);
}

}  // namespace zelk::ThemePainter
