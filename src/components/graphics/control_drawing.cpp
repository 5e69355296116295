// Control fonts and canvases.
#include "components/graphics/control_drawing.h"

#include "platform/framework/window.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/port.h"

namespace zelk {

CControlDrawing::CControlDrawing(LPane* pane) : pane_(pane) { canvas_.SetControl(&surface_); }

os::Rect CControlDrawing::GetDrawingRect() const { return pane_ ? pane_->CalcLocalFrameRect() : os::Rect{}; }

gfx::Rect CControlDrawing::Surface::SurfaceRect() const {
  os::Rect r = owner_->GetDrawingRect();
  return {r.top, r.left, r.bottom, r.right};
}

gfx::FontMetrics CControlDrawing::ControlFontMetrics() const {
  return MetricsOfFont(FontsOfPane(pane_), ControlFont());
}

gfx::FontCatalog& FontsOfPane(const LPane* pane) {
  if (LWindow* window = pane ? pane->GetWindow() : nullptr) return window->GetPort().Fonts();
  return gfx::FontCatalog::Shared();
}

void ApplyFontToPort(gfx::Port& port, const TFont& font) {
  const ControlFontStyleRec* r = font.TextTraits();
  port.TextFont(r->font);
  // The size the font was given (0: the host's default, as the labels and
  // buttons beside the control draw theirs).
  port.TextSize(r->size);
  port.TextFace(uint16_t(r->style & 0xFF));
  port.TextMode(r->mode);
  port.RGBForeColor(r->foreColor);
}

ThemeState ThemeStateInFont(ThemeState state, const TFont& font) {
  const ControlFontStyleRec* r = font.TextTraits();
  state.title_font = r->font;
  state.title_size = r->size;
  state.title_face = int16_t(r->style & 0xFF);
  return state;
}

gfx::FontMetrics MetricsOfFont(gfx::FontCatalog& fonts, const TFont& font) {
  const ControlFontStyleRec* r = font.TextTraits();
  return fonts.Resolve(r->font, r->size, uint16_t(r->style & 0xFF)).Metrics();
}

ClipScope::ClipScope(gfx::Port& port, const gfx::Rect& r) : port_(port), saved_(port.GetClip()) {
  gfx::Region clip = saved_;
  clip.Intersect(r);
  port.SetClip(clip);
}

ClipScope::~ClipScope() { port_.SetClip(saved_); }

void FrameBarSides(gfx::Port& port, const os::Rect& bar, bool vertical) {
  if (vertical) {
    port.MoveTo(bar.left, bar.top);
    port.LineTo(bar.left, bar.bottom - 1);
    port.MoveTo(bar.right - 1, bar.top);
    port.LineTo(bar.right - 1, bar.bottom - 1);
  } else {
    port.MoveTo(bar.left, bar.top);
    port.LineTo(bar.right - 1, bar.top);
    port.MoveTo(bar.left, bar.bottom - 1);
    port.LineTo(bar.right - 1, bar.bottom - 1);
  }
}

}  // namespace zelk
