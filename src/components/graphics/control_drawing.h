// The font a control draws its text with and the canvas it draws on, for
// the list, tree, grid and button controls.  The font tells the control of
// every change (ControlFontChanged); the canvas measures from the top-left
// of the control's drawing rectangle and clips to it.
#pragma once

#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "platform/framework/pane.h"
#include "platform/framework/theme_painter.h"
#include "platform/gfx/font.h"
#include "platform/gfx/region.h"

namespace zelk {

class CControlDrawing {
 public:
  explicit CControlDrawing(LPane* pane);
  virtual ~CControlDrawing() = default;
  CControlDrawing(const CControlDrawing&) = delete;
  CControlDrawing& operator=(const CControlDrawing&) = delete;

  TFont& ControlFont() { return font_holder_.Font(); }
  const TFont& ControlFont() const { return const_cast<FontHolder&>(font_holder_).Font(); }
  TCanvas& ControlCanvas() { return canvas_; }
  // The rectangle the canvas draws in, in the pane's local coordinates:
  // the pane's frame unless a control says otherwise.
  virtual os::Rect GetDrawingRect() const;
  // Told of every change of the font: name, colour, size and style.
  virtual void ControlFontChanged() {}

  // The metrics of the control's font, measured with the fonts the pane's
  // window draws with.
  gfx::FontMetrics ControlFontMetrics() const;

 private:
  class FontHolder : public CFontOwner {
   public:
    explicit FontHolder(CControlDrawing* owner) : owner_(owner) {}
    TFont& Font() { return font_; }
    void FontNameChanged() override { owner_->ControlFontChanged(); }
    void FontColorChanged() override { owner_->ControlFontChanged(); }
    void FontSizeChanged() override { owner_->ControlFontChanged(); }
    void FontStyleChanged() override { owner_->ControlFontChanged(); }

   private:
    CControlDrawing* owner_;
  };
  class Surface : public CanvasSurface {
   public:
    explicit Surface(CControlDrawing* owner) : owner_(owner) {}
    bool IsShowing() const override { return owner_->pane_ && owner_->pane_->IsVisible(); }
    gfx::Port* FocusDraw() override { return owner_->pane_ ? owner_->pane_->FocusDraw() : nullptr; }
    gfx::Rect SurfaceRect() const override;

   private:
    CControlDrawing* owner_;
  };

  LPane* pane_;
  FontHolder font_holder_{this};
  Surface surface_{this};
  TCanvas canvas_;
};

// The fonts a pane's window draws with (the process's catalog outside a
// window).
gfx::FontCatalog& FontsOfPane(const LPane* pane);
// Sets the port's text font, size, face and mode from a font, and its
// foreground colour to the font's colour.
void ApplyFontToPort(gfx::Port& port, const TFont& font);
// The state with the control's title drawn in the font (a theme-painted
// control: a button, a box, a tab).
ThemeState ThemeStateInFont(ThemeState state, const TFont& font);
gfx::FontMetrics MetricsOfFont(gfx::FontCatalog& fonts, const TFont& font);

inline gfx::Rect ToGfxRect(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }
inline os::Rect ToOsRect(const gfx::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// Narrows a port's clip to a rectangle for as long as it lives, then puts
// the clip back.
class ClipScope {
 public:
  ClipScope(gfx::Port& port, const gfx::Rect& r);
  ~ClipScope();
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  gfx::Port& port_;
  gfx::Region saved_;
};

// The two lines along the long sides of a bar (a splitter, a resize
// handle), in the port's pen: its left and right edges when it is
// vertical, else its top and bottom.
void FrameBarSides(gfx::Port& port, const os::Rect& bar, bool vertical);

// The text colour of a control that is not both enabled and visible: each
// component halfway to white.
inline gfx::RGBColor Dimmed(gfx::RGBColor c) {
  return {uint16_t((c.red + 65535u) / 2), uint16_t((c.green + 65535u) / 2), uint16_t((c.blue + 65535u) / 2)};
}

}  // namespace zelk
