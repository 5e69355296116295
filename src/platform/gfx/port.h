// Port: a drawing port with QuickDraw's semantics, drawn into a Bitmap
// (pixel-exact, our own loops), onto a Cairo context of any other surface
// (PDF pages: the direct path only) or into a Picture being recorded.
//
// How a window layer uses it:
//  - Wrap the window's backing store (a Cairo image surface, ARGB32 or
//    RGB24) with Bitmap::WrapSurface and make one Port on that bitmap; keep
//    both as long as the store.  When the store is resized, make both anew.
//  - Before drawing a pane, set the port to the pane: SetOrigin so that the
//    pane's local top-left maps onto its place in the window, ClipRect (or
//    SetClip) to the visible part of the pane in local coordinates, then
//    PenNormal, colours and text state as the pane needs.  A PortState
//    saved before and restored after keeps panes from seeing each other's
//    state.  The pane then draws in its own coordinates.
//  - Drawing writes the pixels directly: call Flush() before Cairo (or the
//    presenter) reads the surface; it tells Cairo the pixels changed.
//  - The theme painter draws through the same calls (rectangles, round
//    rects, ovals, lines, patterns, text with the APL or sans font).
//
// Coordinates are local: the pixel at device (x, y) of the target has the
// local coordinates (x + origin.h, y + origin.v).  The clip is kept in local
// coordinates, as QuickDraw keeps it, so SetOrigin moves it on the device.
// Patterns are aligned to the target's own pixels (device (0, 0), or the
// pattern origin), so a pattern runs on seamlessly across the panes of a
// window.
//
// Shapes follow shapes.h: the pen hangs right of and below the path, frames
// lie inside their shape, a line includes both its ends (the canvas leaves
// its end point out itself).  Transfer modes are QuickDraw's numbers (0 to
// 7 source modes, 8 to 15 pattern modes) and the 16 binary raster
// operations (RasterOpMode(1) to RasterOpMode(16)): copy-like modes with
// solid colour fill spans directly; every other mode and every pattern
// combines pixel by pixel; glyph and rotated-text coverage is blended in
// copy-like modes and thresholded at one half in the bitwise ones (so an
// XOR drawn twice restores the pixels).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/font.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/picture.h"
#include "platform/gfx/region.h"

typedef struct _cairo cairo_t;

namespace zelk::gfx {

// QuickDraw's transfer modes.
enum TransferMode : int16_t {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
};

// The 16 binary raster operations of pen P and screen D, numbered 1 to 16
// as the drawing commands number them (1 black, 7 P xor D, 13 P, 16 white);
// code - 1 is the truth table: bit (2p + d) gives the result for P bit p
// and D bit d.
inline constexpr int16_t kRasterOpBase = 0x100;
inline constexpr int16_t RasterOpMode(int code) { return int16_t(kRasterOpBase + code); }
inline constexpr bool IsRasterOpMode(int16_t mode) {
  return mode > kRasterOpBase && mode <= kRasterOpBase + 16;
}

class Port {
 public:
  // A port drawing into a bitmap of any depth.
  explicit Port(Bitmap& target, FontCatalog& fonts = FontCatalog::Shared());
  // A port drawing on a Cairo context (a PDF page, a recording surface);
  // bounds are the page's device rectangle.  The context is referenced.
  Port(cairo_t* context, const Rect& bounds, FontCatalog& fonts = FontCatalog::Shared());
  // A port that records every operation into a picture and draws nothing;
  // its port rectangle is the picture's frame.
  explicit Port(Picture& recording, FontCatalog& fonts = FontCatalog::Shared());
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  Bitmap* Target() const { return target_; }
  cairo_t* Context() const { return context_; }
  Picture* Recording() const { return recording_; }
  FontCatalog& Fonts() const { return *fonts_; }
  void Flush();

  // Coordinates and clipping.
  void SetOrigin(int32_t h, int32_t v);
  Point Origin() const { return origin_; }
  Rect PortRect() const;  // the target's bounds in local coordinates
  void ClipRect(const Rect& r);
  void SetClip(const Region& r);
  const Region& GetClip() const { return clip_; }
  // A device rectangle that nothing is drawn outside of, whatever the clip
  // says (the part of a window being updated); none by default.
  void LimitTo(const std::optional<Rect>& device);
  // Where the target's pixel (0, 0) lies on the surface the patterns align
  // to, when the target holds only part of it (a window's store that keeps
  // the part of the window on the screen); (0, 0) by default.  Not negative.
  void SetPatternOrigin(Point origin) { patternOrigin_ = origin; }

  // The pen.
  void PenSize(int32_t width, int32_t height);
  void PenMode(int16_t mode);
  void PenPat(const Pattern& p);
  void PenNormal();
  const PenState& GetPenState() const { return pen_; }
  void SetPenState(const PenState& s) { pen_ = s; }
  void MoveTo(int32_t h, int32_t v) { pen_.location = {h, v}; }
  void Move(int32_t dh, int32_t dv) { pen_.location = {pen_.location.h + dh, pen_.location.v + dv}; }
  void LineTo(int32_t h, int32_t v);
  void Line(int32_t dh, int32_t dv) { LineTo(pen_.location.h + dh, pen_.location.v + dv); }
  Point GetPen() const { return pen_.location; }

  // Colours.
  void RGBForeColor(RGBColor c) { fore_ = c; }
  void RGBBackColor(RGBColor c) { back_ = c; }
  RGBColor ForeColor() const { return fore_; }
  RGBColor BackColor() const { return back_; }
  void BackPat(const Pattern& p) { backPattern_ = p; }

  // Shapes.  Frame draws with the pen, Paint fills with the pen's pattern
  // and mode, Erase with the background pattern in patCopy, Invert inverts
  // the pixels, Fill uses the pattern given in patCopy.
  void FrameRect(const Rect& r) { DrawShape(RectShape(r), Verb::kFrame); }
  void PaintRect(const Rect& r) { DrawShape(RectShape(r), Verb::kPaint); }
  void EraseRect(const Rect& r) { DrawShape(RectShape(r), Verb::kErase); }
  void InvertRect(const Rect& r) { DrawShape(RectShape(r), Verb::kInvert); }
  void FillRect(const Rect& r, const Pattern& p) { DrawShape(RectShape(r), Verb::kFill, &p); }
  void FrameOval(const Rect& r) { DrawShape(OvalShape(r), Verb::kFrame); }
  void PaintOval(const Rect& r) { DrawShape(OvalShape(r), Verb::kPaint); }
  void EraseOval(const Rect& r) { DrawShape(OvalShape(r), Verb::kErase); }
  void InvertOval(const Rect& r) { DrawShape(OvalShape(r), Verb::kInvert); }
  void FillOval(const Rect& r, const Pattern& p) { DrawShape(OvalShape(r), Verb::kFill, &p); }
  void FrameRoundRect(const Rect& r, int32_t ow, int32_t oh) { DrawShape(RoundShape(r, ow, oh), Verb::kFrame); }
  void PaintRoundRect(const Rect& r, int32_t ow, int32_t oh) { DrawShape(RoundShape(r, ow, oh), Verb::kPaint); }
  void EraseRoundRect(const Rect& r, int32_t ow, int32_t oh) { DrawShape(RoundShape(r, ow, oh), Verb::kErase); }
  void InvertRoundRect(const Rect& r, int32_t ow, int32_t oh) { DrawShape(RoundShape(r, ow, oh), Verb::kInvert); }
  void FillRoundRect(const Rect& r, int32_t ow, int32_t oh, const Pattern& p) {
    DrawShape(RoundShape(r, ow, oh), Verb::kFill, &p);
  }
  void FrameArc(const Rect& r, int32_t start, int32_t arc) { DrawShape(ArcShape(r, start, arc), Verb::kFrame); }
  void PaintArc(const Rect& r, int32_t start, int32_t arc) { DrawShape(ArcShape(r, start, arc), Verb::kPaint); }
  void EraseArc(const Rect& r, int32_t start, int32_t arc) { DrawShape(ArcShape(r, start, arc), Verb::kErase); }
  void InvertArc(const Rect& r, int32_t start, int32_t arc) { DrawShape(ArcShape(r, start, arc), Verb::kInvert); }
  void FillArc(const Rect& r, int32_t start, int32_t arc, const Pattern& p) {
    DrawShape(ArcShape(r, start, arc), Verb::kFill, &p);
  }
  void FramePoly(const std::vector<Point>& pts) { DrawShape(PolyShape(pts), Verb::kFrame); }
  void PaintPoly(const std::vector<Point>& pts) { DrawShape(PolyShape(pts), Verb::kPaint); }
  void ErasePoly(const std::vector<Point>& pts) { DrawShape(PolyShape(pts), Verb::kErase); }
  void InvertPoly(const std::vector<Point>& pts) { DrawShape(PolyShape(pts), Verb::kInvert); }
  void FillPoly(const std::vector<Point>& pts, const Pattern& p) { DrawShape(PolyShape(pts), Verb::kFill, &p); }
  void FrameRgn(const Region& r) { DrawShape(RegionShape(r), Verb::kFrame); }
  void PaintRgn(const Region& r) { DrawShape(RegionShape(r), Verb::kPaint); }
  void EraseRgn(const Region& r) { DrawShape(RegionShape(r), Verb::kErase); }
  void InvertRgn(const Region& r) { DrawShape(RegionShape(r), Verb::kInvert); }
  void FillRgn(const Region& r, const Pattern& p) { DrawShape(RegionShape(r), Verb::kFill, &p); }
  // Fills a region with a pixel pattern: the bitmap tiled from the target's
  // device (0, 0), in patCopy.
  void FillCRgn(const Region& r, const Bitmap& pixPat);

  // The shapes as regions in local coordinates, as Paint would cover them.
  Region ShapeRegion(const Shape& s, Verb verb) const;
  void DrawShape(const Shape& s, Verb verb, const Pattern* fill = nullptr);
  static Shape RectShape(const Rect& r);
  static Shape OvalShape(const Rect& r);
  static Shape RoundShape(const Rect& r, int32_t ow, int32_t oh);
  static Shape ArcShape(const Rect& r, int32_t start, int32_t arc);
  static Shape PolyShape(const std::vector<Point>& pts);
  static Shape RegionShape(const Region& r);

  // Text in host characters, drawn from the pen along the baseline; the pen
  // moves on by the text's width.
  void TextFont(int16_t number) { text_.font = number; }
  void TextSize(int32_t size) { text_.size = size; }
  void TextFace(uint16_t face) { text_.face = face; }
  void TextMode(int16_t mode) { text_.mode = mode; }
  const TextState& GetTextState() const { return text_; }
  void SetTextState(const TextState& s) { text_ = s; }
  const Font& CurrentFont() const;
  FontMetrics GetFontInfo() const { return CurrentFont().Metrics(); }
  void DrawChar(uint8_t c) { DrawText(&c, 1); }
  void DrawText(const uint8_t* text, size_t length);
  void DrawString(std::string_view host) {
    DrawText(reinterpret_cast<const uint8_t*>(host.data()), host.size());
  }
  int32_t TextWidth(const uint8_t* text, size_t length) const {
    return CurrentFont().TextWidth(text, length);
  }
  int32_t StringWidth(std::string_view host) const { return CurrentFont().TextWidth(host); }
  int32_t CharWidth(uint8_t c) const { return CurrentFont().CharWidth(c); }
  // UTF-8 text from outside (file names, titles), shaped with HarfBuzz.
  void DrawUtf8(std::string_view utf8);
  int32_t Utf8Width(std::string_view utf8) const;
  // Host-character text turned by an angle in degrees, counter-clockwise,
  // about `at`; the text's top edge runs along the turned x axis through
  // `at`.  Drawn in the fore colour, srcOr; recording ports draw nothing.
  void DrawRotatedText(std::string_view host, Point at, double degrees);

  // Bits.  Copies srcRect of a bitmap to dstRect (scaled when the sizes
  // differ) in a transfer mode, within the clip and the mask region (local
  // coordinates of the port) when one is given.  srcCopy with black on
  // white copies colours unchanged; other colours colourise.
  void CopyBits(const Bitmap& src, const Rect& srcRect, const Rect& dstRect, int16_t mode,
                const Region* mask = nullptr);
  // Copies through a mask bitmap: source pixels where the mask is dark.
  void CopyMask(const Bitmap& src, const Bitmap& mask, const Rect& srcRect, const Rect& maskRect,
                const Rect& dstRect);
  // Scrolls the pixels of r (within the clip) by dh, dv; the vacated part
  // is erased with the background and returned in update when given.
  void ScrollRect(const Rect& r, int32_t dh, int32_t dv, Region* update);
  RGBColor GetCPixel(int32_t h, int32_t v) const;
  void SetCPixel(int32_t h, int32_t v, RGBColor c);

  // Replays a picture scaled from its frame to dst.
  void DrawPicture(const Picture& picture, const Rect& dst);

 private:
  struct Source;
  Region DeviceClip() const;
  // Calls f with each part of a device rectangle that the clip lets through.
  void ForEachClipRect(const Rect& box, const std::function<void(const Rect&)>& f) const;
  Region ToDevice(Region local) const;
  void PaintDevice(const Region& device, const Source& source, int16_t mode);
  void CompositeMask(int32_t x, int32_t y, const uint8_t* coverage, int32_t width, int32_t height,
                     int32_t stride, int16_t mode);
  void DrawGlyphRun(Point start, const std::vector<std::pair<Point, const GlyphMask*>>& glyphs,
                    int32_t width);
  void VectorShape(const Shape& s, Verb verb, const Pattern* fill);
  void VectorText(Point start, const std::vector<uint16_t>& faces,
                  const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& xs,
                  std::string_view utf8, const std::vector<int>& clusterBytes);
  PictureOp Snapshot() const;

  Bitmap* target_ = nullptr;
  cairo_t* context_ = nullptr;
  Picture* recording_ = nullptr;
  FontCatalog* fonts_;
  Rect bounds_;  // device rectangle of the target
  Point origin_;
  Region clip_;
  bool clipIsWide_ = true;
  std::optional<Rect> limit_;
  Point patternOrigin_;
  PenState pen_;
  RGBColor fore_ = kBlack, back_ = kWhite;
  Pattern backPattern_ = kWhitePattern;
  TextState text_;
  // The clip in device coordinates, kept until the clip or origin changes.
  mutable Region deviceClip_;
  mutable Rect deviceClipRect_;
  mutable bool deviceClipIsRect_ = false;
  mutable bool deviceClipValid_ = false;
};

// Saves a port's origin, clip, pen, colours and text state and restores
// them when it goes out of scope.
class PortState {
 public:
  explicit PortState(Port& port);
  ~PortState();
  PortState(const PortState&) = delete;
  PortState& operator=(const PortState&) = delete;

 private:
  Port& port_;
  Point origin_;
  Region clip_;
  PenState pen_;
  RGBColor fore_, back_;
  TextState text_;
};

}  // namespace zelk::gfx
