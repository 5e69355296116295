// The canvas: the bracket of every operation and the shape, line, text,
// arc and copy operations.
#include "components/graphics/canvas.h"

#include <cmath>

#include "components/base/string_colour_helpers.h"
#include "components/graphics/graphic.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/picture.h"
#include "platform/gfx/shapes.h"

namespace zelk {

using gfx::Point;
using gfx::Rect;
using gfx::RGBColor;

TCanvas::TCanvas() : pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  ControlFontStyleRec* r = font_.TextTraits();
  r->flags = 0;
  r->font = 0;
  r->size = 0;
  r->style = 0;
  r->mode = 1;  // source or
}

TCanvas::TCanvas(const TCanvas& source)
    : pen_(std::make_unique<TPen>(*source.pen_)),
      penPos_(source.penPos_),
      brush_(std::make_unique<TBrush>()) {
  brush_->SetColor(source.brush_->Color());
  brush_->SetStyle(source.brush_->GetStyle());
  SetFont(source.font_);
  clientFlags = source.clientFlags;
  fore_ = source.fore_;
  back_ = source.back_;
  control_ = source.control_;
  printer_ = source.printer_;
}

TCanvas::~TCanvas() = default;

void TCanvas::GetClipRect(Rect& r) {
  if (control_) r = control_->SurfaceRect();
  else if (printer_) r = printer_->SurfaceRect();
}

Point TCanvas::Origin() {
  Rect r;
  GetClipRect(r);
  return {r.left, r.top};
}

void TCanvas::ClipToSurface() {
  Rect r;
  GetClipRect(r);
  if (clipRect_) {
    const Rect& c = *clipRect_;
    r = r.Intersect({r.top + c.top, r.left + c.left, r.top + c.bottom, r.left + c.right});
  }
  port_->ClipRect(r);
}

void TCanvas::ApplyFontToPort(gfx::Port& port) {
  const ControlFontStyleRec* r = font_.TextTraits();
  port.TextFont(r->font);
  port.TextSize(r->size);
  port.TextFace(uint16_t(r->style & 0xFF));
  port.TextMode(r->mode);
}

bool TCanvas::FocusDraw() {
  if (control_) port_ = control_->FocusDraw();
  else if (printer_) port_ = printer_->FocusDraw();
  else port_ = nullptr;
  return port_ != nullptr;
}

bool TCanvas::BeginDraw(RGBColor& penColour, RGBColor& brushColour) {
  if (control_ && !control_->IsShowing()) return false;
  if (!FocusDraw()) return false;
  saved_ = std::make_unique<gfx::PortState>(*port_);
  if (!clip_) clip_ = gfx::Region(Rect{-32768, -32768, 32767, 32767});
  port_->SetClip(*clip_);
  ApplyFontToPort(*port_);
  gfx::PenState pen;
  pen.location = penPos_;
  pen.width = pen_->WidthH();
  pen.height = pen_->WidthV();
  pen.mode = pen_->HostMode();
  pen.pattern = pen_->Pattern();
  port_->SetPenState(pen);
  port_->RGBForeColor(fore_);
  port_->RGBBackColor(back_);
  switch (pen_->GetMode()) {
    case 0:
      penColour = brushColour = gfx::kBlack;
      break;
    case 1:
      penColour = brushColour = gfx::kWhite;
      break;
    default:
      penColour = ColorToRGBColor(pen_->Color());
      brushColour = ColorToRGBColor(brush_->Color());
      break;
  }
  return true;
}

void TCanvas::EndDraw() {
  if (!port_) return;
  if (clip_) clip_ = port_->GetClip();
  const gfx::TextState& text = port_->GetTextState();
  ControlFontStyleRec* r = font_.TextTraits();
  r->font = text.font;
  r->size = int16_t(text.size);
  r->style = uint16_t(text.face & 0xFF);
  r->mode = text.mode;
  fore_ = port_->ForeColor();
  back_ = port_->BackColor();
  const gfx::PenState& pen = port_->GetPenState();
  pen_->SetFromPort(pen.pattern, pen.width, pen.height, pen.mode);
  penPos_ = pen.location;
  if (control_) control_->EndDraw();
  else if (printer_) printer_->EndDraw();
  saved_.reset();  // restores the port
  if (control_ || printer_) port_ = nullptr;
}

void TCanvas::LoadTextTraits(int16_t id) {
  TFont traits(nullptr, id);
  ControlFontStyleRec* r = font_.TextTraits();
  const ControlFontStyleRec* t = traits.TextTraits();
  r->font = t->font;
  r->size = t->size;
  r->style = uint16_t(t->style & 0xFF);
  r->mode = t->mode;
}

void TCanvas::FontColorChanged() { fore_ = font_.TextTraits()->foreColor; }

// ---------------------------------------------------------------------------
// Shapes

void TCanvas::FillRegion(const gfx::Region& region, const RGBColor& brushColour) {
  if (Graphics::TBitmap* bitmap = brush_->Bitmap()) {
    if (const gfx::Bitmap* pattern = bitmap->GetPixPat()) port_->FillCRgn(region, *pattern);
    return;
  }
  if (brush_->GetStyle() == 1 || pen_->GetMode() == 2) return;
  std::optional<gfx::Pattern> pattern = brush_->GetPattern();
  if (!pattern) return;  // styles beyond the hatches fill nothing
  gfx::PenState saved = port_->GetPenState();
  RGBColor fore = port_->ForeColor();
  port_->RGBForeColor(brushColour);
  port_->PenPat(*pattern);
  port_->PenMode(pen_->HostMode());
  port_->PaintRgn(region);
  port_->SetPenState(saved);
  port_->RGBForeColor(fore);
}

void TCanvas::FillShape(const gfx::Shape& shape, const RGBColor& brushColour) {
  if (brush_->Bitmap()) {
    FillRegion(port_->ShapeRegion(shape, gfx::Verb::kPaint), brushColour);
    return;
  }
  // The shape itself, so that a recording keeps it as the shape it is.
  if (brush_->GetStyle() == 1 || pen_->GetMode() == 2) return;
  std::optional<gfx::Pattern> pattern = brush_->GetPattern();
  if (!pattern) return;
  gfx::PenState saved = port_->GetPenState();
  RGBColor fore = port_->ForeColor();
  port_->RGBForeColor(brushColour);
  port_->PenPat(*pattern);
  port_->PenMode(pen_->HostMode());
  port_->DrawShape(shape, gfx::Verb::kPaint);
  port_->SetPenState(saved);
  port_->RGBForeColor(fore);
}

void TCanvas::OutlineShape(const gfx::Shape& shape, const RGBColor& penColour, const RGBColor& brushColour) {
  if (pen_->GetStyle() == 5 || pen_->GetMode() == 2) return;
  port_->RGBForeColor(penColour);
  port_->RGBBackColor(brushColour);
  port_->DrawShape(shape, gfx::Verb::kFrame);
}

namespace {

gfx::Shape Moved(gfx::Shape shape, Point o) {
  shape.rect = shape.rect.Offset(o.h, o.v);
  for (Point& p : shape.points) p = {p.h + o.h, p.v + o.v};
  shape.region.Offset(o.h, o.v);
  return shape;
}

}  // namespace

void TCanvas::ShapeOperation(const gfx::Shape& shape, bool fill, bool outline) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  gfx::Shape moved = Moved(shape, Origin());
  if (fill) FillShape(moved, brushColour);
  if (outline) OutlineShape(moved, penColour, brushColour);
  EndDraw();
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ShapeOperation(gfx::Port::RectShape(gfx::RectLTRB(x1, y1, x2, y2)), true, true);
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  ShapeOperation(gfx::Port::OvalShape(gfx::RectLTRB(x1, y1, x2, y2)), true, true);
}

void TCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t ow, int16_t oh) {
  ShapeOperation(gfx::Port::RoundShape(gfx::RectLTRB(x1, y1, x2, y2), ow, oh), true, true);
}

void TCanvas::FillRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  ShapeOperation(gfx::Port::RectShape({top, left, bottom, right}), true, false);
}

void TCanvas::FrameRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  ShapeOperation(gfx::Port::RectShape({top, left, bottom, right}), false, true);
}

void TCanvas::Polygon(const int32_t* points, int32_t lastIndex) {
  if (!points || lastIndex < 0) return;
  std::vector<Point> pts;
  for (int32_t i = 0; i <= lastIndex; ++i) pts.push_back({points[2 * i], points[2 * i + 1]});
  pts.push_back(pts.front());  // the line back to the first point
  ShapeOperation(gfx::Port::PolyShape(pts), true, true);
}

void TCanvas::MoveTo(int32_t x, int32_t y) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  Point o = Origin();
  port_->MoveTo(o.h + x, o.v + y);
  EndDraw();
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  Point o = Origin();
  Point target{o.h + x, o.v + y};
  Point from = port_->GetPen();
  if (pen_->GetStyle() != 5 && pen_->GetMode() != 2) {
    // The end point itself is left out: the line stops one pixel short of
    // it on each axis on which the ends differ.
    Point end = target;
    if (end.h > from.h) end.h -= 1;
    else if (end.h < from.h) end.h += 1;
    if (end.v > from.v) end.v -= 1;
    else if (end.v < from.v) end.v += 1;
    port_->RGBForeColor(penColour);
    port_->RGBBackColor(brushColour);
    port_->LineTo(end.h, end.v);
  }
  port_->MoveTo(target.h, target.v);
  EndDraw();
}

// ---------------------------------------------------------------------------
// Text

gfx::Point TCanvas::TextExtent(const std::string& text) {
  const ControlFontStyleRec* r = font_.TextTraits();
  const gfx::Font& font = gfx::FontCatalog::Shared().Resolve(r->font, r->size, uint16_t(r->style & 0xFF));
  return {font.TextWidth(text), font_.GetHeight()};
}
int32_t TCanvas::TextWidth(const std::string& text) { return TextExtent(text).h; }
int32_t TCanvas::TextHeight(const std::string& text) { return TextExtent(text).v; }

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (font_.angle != 0) {
    if (DrawRotatedText(x, y, text) || DrawRotatedTextBitmap(x, y, text)) return;
  }
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  port_->RGBForeColor(font_.TextTraits()->foreColor);
  port_->RGBBackColor(ColorToRGBColor(brush_->Color()));
  port_->TextMode(brush_->GetStyle() == 1 ? gfx::srcOr : gfx::srcCopy);
  ClipToSurface();
  Point o = Origin();
  port_->MoveTo(o.h + x, o.v + y + port_->GetFontInfo().ascent);
  port_->DrawString(text);
  EndDraw();
}

void TCanvas::TextRect(int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t x, int32_t y,
                       const std::string& text) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  port_->RGBForeColor(font_.TextTraits()->foreColor);
  port_->RGBBackColor(ColorToRGBColor(brush_->Color()));
  port_->TextMode(brush_->GetStyle() == 1 ? gfx::srcOr : gfx::srcCopy);
  Point o = Origin();
  Rect surface;
  GetClipRect(surface);
  Rect clip = Rect{top, left, bottom - 1, right - 1}.Offset(o.h, o.v).Intersect(surface);
  port_->ClipRect(clip);
  port_->MoveTo(o.h + x, o.v + y + port_->GetFontInfo().ascent);
  port_->DrawString(text);
  EndDraw();
}

bool TCanvas::DrawRotatedText(int32_t x, int32_t y, const std::string& text) {
  if (IsRecording()) return false;  // rotated text cannot be recorded
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return false;
  Point o = Origin();
  port_->RGBForeColor(font_.TextTraits()->foreColor);
  port_->DrawRotatedText(text, {o.h + x, o.v + y}, font_.angle / 10.0);
  EndDraw();
  return true;
}

bool TCanvas::DrawRotatedTextBitmap(int32_t x, int32_t y, const std::string& text) {
  int32_t angle = font_.angle;
  if (angle != 900 && angle != 1800 && angle != 2700) return false;
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return false;
  Point extent = TextExtent(text);
  int32_t w = (extent.h + 7) & ~3, h = (extent.v + 7) & ~3;
  try {
    gfx::Bitmap flat(w, h, 8);
    {
      gfx::Port draw(flat, port_->Fonts());
      ApplyFontToPort(draw);
      draw.TextMode(gfx::srcOr);
      draw.MoveTo(0, draw.GetFontInfo().ascent);
      draw.DrawString(text);
    }
    bool half = angle == 1800;
    int32_t W = half ? w : h, H = half ? h : w;
    gfx::Bitmap turned(W, H, 8);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        gfx::Pixel32 p = flat.ReadPixel32(c, r);
        if (angle == 1800) turned.WritePixel32(W - 1 - c, H - 1 - r, p);
        else if (angle == 900) turned.WritePixel32(r, H - 1 - c, p);
        else turned.WritePixel32(W - 1 - r, c, p);
      }
    Point o = Origin();
    Point at{o.h + x, o.v + y};
    Rect dst;
    if (angle == 1800) dst = {at.v - H, at.h - W, at.v, at.h};       // bottom-right corner at the point
    else if (angle == 900) dst = {at.v - H, at.h, at.v, at.h + W};   // bottom-left corner
    else dst = {at.v, at.h - W, at.v + H, at.h};                      // top-right corner
    ClipToSurface();
    port_->RGBForeColor(penColour);
    port_->RGBBackColor(brushColour);
    port_->CopyBits(turned, turned.Bounds(), dst, gfx::srcOr);
  } catch (const std::bad_alloc&) {
    EndDraw();
    return false;
  }
  EndDraw();
  return true;
}

// ---------------------------------------------------------------------------
// Arcs, chords and pies

namespace {

// A direction from the centre as a host angle: whole degrees clockwise from
// twelve o'clock, measured on the oval's rectangle.
int32_t HostAngle(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t w, int32_t h) {
  if (px == cx) return py > cy ? 180 : 0;
  constexpr double kDegrees = 57.29577950560105;
  double dx = px - cx, dy = double(cy - py) * w / h;
  double a;
  if (dy >= 0 && dx >= 0) a = 90 - std::atan(dy / dx) * kDegrees;
  else if (dy >= 0) a = 270 + std::atan(dy / -dx) * kDegrees;
  else if (dx >= 0) a = 90 + std::atan(-dy / dx) * kDegrees;
  else a = 270 - std::atan(dy / dx) * kDegrees;
  return int32_t(a);
}

}  // namespace

void TCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArcShape(x1, y1, x2, y2, x3, y3, x4, y4, 0);
}
void TCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArcShape(x1, y1, x2, y2, x3, y3, x4, y4, 1);
}
void TCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
  DrawArcShape(x1, y1, x2, y2, x3, y3, x4, y4, 2);
}

void TCanvas::DrawArcShape(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                           int32_t y4, int kind) {
  if (x1 == x2 || y1 == y2) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int32_t w = x2 - x1, h = y2 - y1, cx = x1 + w / 2, cy = y1 + h / 2;
  if (w % 2) {
    if (x3 == cx + 1) x3 = cx;
    if (x4 == cx + 1) x4 = cx;
  }
  if (h % 2) {
    if (y3 == cy + 1) y3 = cy;
    if (y4 == cy + 1) y4 = cy;
  }
  int32_t start = HostAngle(x3, y3, cx, cy, w, h), end = HostAngle(x4, y4, cx, cy, w, h);
  int32_t difference = start - end;
  if (difference < 0) difference += 360;
  int32_t sweep = -difference;  // anticlockwise
  // Start and end on one ray make the whole oval.
  if (sweep == 0) sweep = -360;

  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  Point o = Origin();
  Rect oval = gfx::RectLTRB(x1, y1, x2, y2).Offset(o.h, o.v);
  gfx::Shape wedge = gfx::Port::ArcShape(oval, start, sweep);
  if (kind == 1) {
    // The chord's four-sided figure: both direction points and their
    // reflections through the centre.
    gfx::Region quad = gfx::PolygonRegion({{x3 + o.h, y3 + o.v},
                                          {x4 + o.h, y4 + o.v},
                                          {2 * cx - x3 + o.h, 2 * cy - y3 + o.v},
                                          {2 * cx - x4 + o.h, 2 * cy - y4 + o.v}});
    gfx::Region savedClip = port_->GetClip();
    if (sweep >= -180) {
      port_->SetClip(gfx::Region(savedClip).Subtract(quad));
    } else {
      FillRegion(quad, brushColour);
    }
    FillShape(wedge, brushColour);
    port_->SetClip(savedClip);
  } else if (kind == 2) {
    FillShape(wedge, brushColour);
  }
  if (pen_->GetStyle() != 5 && pen_->GetMode() != 2) {
    port_->RGBForeColor(penColour);
    port_->RGBBackColor(brushColour);
    port_->FrameArc(oval, start, sweep);
    if (sweep % 360 != 0) {
      if (kind == 2) {
        port_->MoveTo(cx + o.h, cy + o.v);
        port_->LineTo(x3 + o.h, y3 + o.v);
        port_->MoveTo(x4 + o.h, y4 + o.v);
        port_->LineTo(cx + o.h, cy + o.v);
      } else if (kind == 1) {
        port_->MoveTo(x3 + o.h, y3 + o.v);
        port_->LineTo(x4 + o.h, y4 + o.v);
      }
    }
  }
  EndDraw();
}

void TCanvas::AngleArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t start, int32_t sweep, bool fill) {
  start %= 360;
  sweep %= 360;
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  Point o = Origin();
  Rect r = gfx::RectLTRB(x1, y1, x2, y2).Offset(o.h, o.v);
  if (fill) {
    port_->RGBForeColor(brushColour);
    gfx::Shape wedge = gfx::Port::ArcShape(r, start, sweep);
    if (Graphics::TBitmap* bitmap = brush_->Bitmap()) {
      if (const gfx::Bitmap* pattern = bitmap->GetPixPat())
        port_->FillCRgn(port_->ShapeRegion(wedge, gfx::Verb::kPaint), *pattern);
    } else {
      port_->DrawShape(wedge, gfx::Verb::kPaint);
    }
  }
  port_->RGBForeColor(penColour);
  port_->FrameArc(r, start, sweep);
  if (!fill && sweep != 0) {
    int32_t cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
    constexpr double kRadians = 3.141592654 / 180;
    for (int32_t angle : {start, start + sweep}) {
      double a = angle * kRadians;
      int32_t px = cx + int32_t((cx - r.left) * std::sin(a)), py = cy + int32_t(-(cy - r.top) * std::cos(a));
      port_->MoveTo(cx, cy);
      port_->LineTo(px, py);
    }
  }
  EndDraw();
}

// ---------------------------------------------------------------------------
// Copies of graphics

void TCanvas::CopyGraphic(TGraphic& graphic, const Rect& src, const Rect& dst) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  port_->RGBForeColor(gfx::kBlack);  // copies are not colourised
  port_->RGBBackColor(gfx::kWhite);
  port_->CopyBits(graphic.GetGWorld(), src, dst, gfx::srcCopy);
  EndDraw();
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic& graphic) {
  Point o = Origin();
  Rect src = graphic.GetGWorld().Bounds();
  CopyGraphic(graphic, src, src.Offset(o.h + x, o.v + y));
}

void TCanvas::DrawPicture(int32_t x, int32_t y, const gfx::Picture& picture) {
  RGBColor penColour, brushColour;
  if (!BeginDraw(penColour, brushColour)) return;
  ClipToSurface();
  Point o = Origin();
  const Rect frame = picture.Frame();
  picture.Draw(*port_, Rect{0, 0, frame.Height(), frame.Width()}.Offset(o.h + x, o.v + y));
  EndDraw();
}

void TCanvas::DrawCropped(int32_t top, int32_t left, int32_t bottom, int32_t right, TGraphic& graphic) {
  Point o = Origin();
  Rect src = Rect{0, 0, bottom - top, right - left}.Intersect(graphic.GetGWorld().Bounds());
  if (src.IsEmpty()) return;
  CopyGraphic(graphic, src, src.Offset(o.h + left, o.v + top));
}

void TCanvas::StretchDraw(int32_t top, int32_t left, int32_t bottom, int32_t right, TGraphic& graphic) {
  Point o = Origin();
  CopyGraphic(graphic, graphic.GetGWorld().Bounds(), Rect{top, left, bottom, right}.Offset(o.h, o.v));
}

}  // namespace zelk
