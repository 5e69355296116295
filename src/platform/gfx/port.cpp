// The port: state, shapes through regions, the pixel loops of the transfer
// modes, text, bits and scrolling.
#include "platform/gfx/port.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/exchange/host_text.h"
#include "platform/gfx/shapes.h"

namespace zelk::gfx {
namespace {

constexpr Pixel32 kRgbBits = 0x00FFFFFFu;

// The result of a raster operation on pen and screen pixels.
inline Pixel32 RasterOp(int code, Pixel32 p, Pixel32 d) {
  uint32_t t = uint32_t(code - 1);
  uint32_t r = 0;
  if (t & 8) r |= p & d;
  if (t & 4) r |= p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 1) r |= ~p & ~d;
  return (r & kRgbBits) | 0xFF000000u;
}

inline uint8_t Channel(Pixel32 p, int shift) { return uint8_t((p >> shift) & 0xFF); }

// d + (s - d) * a / 255 per channel, rounded.
inline Pixel32 Blend(Pixel32 d, Pixel32 s, uint32_t a) {
  if (a == 0) return d;
  if (a >= 255) return s | 0xFF000000u;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    int dc = Channel(d, shift), sc = Channel(s, shift);
    int v = dc + ((sc - dc) * int(a) + (sc >= dc ? 127 : -127)) / 255;
    out |= uint32_t(v) << shift;
  }
  return out;
}

bool IsBitwise(int16_t mode) { return IsRasterOpMode(mode) || (mode & 3) == 2; }

}  // namespace

struct Port::Source {
  enum class Kind { kPattern, kPixPat, kInvert } kind = Kind::kPattern;
  Pattern pattern = kBlackPattern;
  const Bitmap* pixPat = nullptr;
  Pixel32 fore = 0xFF000000u, back = 0xFFFFFFFFu;
};

Port::Port(Bitmap& target, FontCatalog& fonts)
    : target_(&target), fonts_(&fonts), bounds_(target.Bounds()), clip_(Region::WideOpen()) {}

Port::Port(cairo_t* context, const Rect& bounds, FontCatalog& fonts)
    : context_(cairo_reference(context)), fonts_(&fonts), bounds_(bounds), clip_(Region::WideOpen()) {}

Port::Port(Picture& recording, FontCatalog& fonts)
    : recording_(&recording), fonts_(&fonts), bounds_(recording.Frame()), clip_(Region::WideOpen()) {
  origin_ = {0, 0};
}

Port::~Port() {
  Flush();
  if (context_) cairo_destroy(context_);
}

void Port::Flush() {
  if (target_) target_->MarkDirty();
  if (context_) cairo_surface_flush(cairo_get_target(context_));
}

void Port::SetOrigin(int32_t h, int32_t v) {
  if (recording_) return;  // pictures are recorded in their own coordinates
  if (origin_.h != h || origin_.v != v) deviceClipValid_ = false;
  origin_ = {h, v};
}

Rect Port::PortRect() const { return bounds_.Offset(origin_.h, origin_.v); }

void Port::ClipRect(const Rect& r) { SetClip(Region(r)); }

void Port::SetClip(const Region& r) {
  clip_ = r;
  clipIsWide_ = r == Region::WideOpen();
  deviceClipValid_ = false;
}

void Port::PenSize(int32_t width, int32_t height) {
  pen_.width = width;
  pen_.height = height;
}
void Port::PenMode(int16_t mode) { pen_.mode = mode; }
void Port::PenPat(const Pattern& p) { pen_.pattern = p; }
void Port::PenNormal() {
  Point at = pen_.location;
  pen_ = PenState{};
  pen_.location = at;
}

void Port::LimitTo(const std::optional<Rect>& device) {
  limit_ = device;
  deviceClipValid_ = false;
}

Region Port::DeviceClip() const {
  Region device = clip_;
  device.Offset(-origin_.h, -origin_.v);
  device.Intersect(limit_ ? bounds_.Intersect(*limit_) : bounds_);
  return device;
}

Region Port::ToDevice(Region local) const {
  local.Offset(-origin_.h, -origin_.v);
  return local;
}

Shape Port::RectShape(const Rect& r) {
  Shape s;
  s.kind = ShapeKind::kRect;
  s.rect = r;
  return s;
}
Shape Port::OvalShape(const Rect& r) {
  Shape s = RectShape(r);
  s.kind = ShapeKind::kOval;
  return s;
}
Shape Port::RoundShape(const Rect& r, int32_t ow, int32_t oh) {
  Shape s = RectShape(r);
  s.kind = ShapeKind::kRoundRect;
  s.ovalWidth = ow;
  s.ovalHeight = oh;
  return s;
}
Shape Port::ArcShape(const Rect& r, int32_t start, int32_t arc) {
  Shape s = RectShape(r);
  s.kind = ShapeKind::kArc;
  s.startAngle = start;
  s.arcAngle = arc;
  return s;
}
Shape Port::PolyShape(const std::vector<Point>& pts) {
  Shape s;
  s.kind = ShapeKind::kPolygon;
  s.points = pts;
  return s;
}
Shape Port::RegionShape(const Region& r) {
  Shape s;
  s.kind = ShapeKind::kRegion;
  s.region = r;
  return s;
}

Region Port::ShapeRegion(const Shape& s, Verb verb) const {
  // Pens beyond the coordinate range draw as the largest pen there is.
  int32_t pw = std::min(pen_.width, 32767), ph = std::min(pen_.height, 32767);
  bool frame = verb == Verb::kFrame;
  if (frame && (pw <= 0 || ph <= 0)) return Region();
  // Only what can show is rasterised: the clip within the port's bounds,
  // in local coordinates.
  Rect visible = recording_ ? bounds_ : Region(clip_).Intersect(PortRect()).Bounds();
  const Rect* limit = &visible;
  switch (s.kind) {
    case ShapeKind::kRect:
      return frame ? RectFrameRegion(s.rect, pw, ph) : Region(s.rect);
    case ShapeKind::kOval:
      return frame ? OvalFrameRegion(s.rect, pw, ph, limit) : OvalRegion(s.rect, limit);
    case ShapeKind::kRoundRect:
      return frame ? RoundRectFrameRegion(s.rect, s.ovalWidth, s.ovalHeight, pw, ph, limit)
                   : RoundRectRegion(s.rect, s.ovalWidth, s.ovalHeight, limit);
    case ShapeKind::kArc:
      return frame ? ArcFrameRegion(s.rect, s.startAngle, s.arcAngle, pw, ph, limit)
                   : ArcRegion(s.rect, s.startAngle, s.arcAngle, limit);
    case ShapeKind::kPolygon: {
      if (!frame) return PolygonRegion(s.points, limit);
      std::vector<Rect> rects;
      for (size_t i = 0; i + 1 < s.points.size(); ++i) {
        std::vector<Rect> line = LineRegion(s.points[i], s.points[i + 1], pw, ph, limit).Rects();
        rects.insert(rects.end(), line.begin(), line.end());
      }
      return Region::FromRects(rects);
    }
    case ShapeKind::kRegion:
      return frame ? Region(s.region).Subtract(InsetRegion(s.region, pw, ph)) : s.region;
    case ShapeKind::kLine:
      if (s.points.size() < 2) return Region();
      return LineRegion(s.points[0], s.points[1], pw, ph, limit);
  }
  return Region();
}

PictureOp Port::Snapshot() const {
  PictureOp op;
  op.pen = pen_;
  op.fore = fore_;
  op.back = back_;
  op.backPattern = backPattern_;
  op.text = text_;
  op.clipped = !clipIsWide_;
  if (op.clipped) op.clip = clip_;
  return op;
}

void Port::DrawShape(const Shape& s, Verb verb, const Pattern* fill) {
  if (recording_) {
    PictureOp op = Snapshot();
    op.kind = PictureOp::Kind::kShape;
    op.verb = verb;
    op.shape = s;
    if (fill) op.fillPattern = *fill;
    recording_->Append(std::move(op));
    return;
  }
  if (context_) {
    VectorShape(s, verb, fill);
    return;
  }
  Region device = ToDevice(ShapeRegion(s, verb));
  Source source;
  source.fore = ToPixel(fore_);
  source.back = ToPixel(back_);
  int16_t mode = patCopy;
  switch (verb) {
    case Verb::kFrame:
    case Verb::kPaint:
      source.pattern = pen_.pattern;
      mode = pen_.mode;
      break;
    case Verb::kErase:
      source.pattern = backPattern_;
      break;
    case Verb::kInvert:
      source.kind = Source::Kind::kInvert;
      break;
    case Verb::kFill:
      source.pattern = fill ? *fill : kBlackPattern;
      break;
  }
  PaintDevice(device, source, mode);
}

void Port::LineTo(int32_t h, int32_t v) {
  Shape s;
  s.kind = ShapeKind::kLine;
  s.points = {pen_.location, {h, v}};
  DrawShape(s, Verb::kFrame);
  pen_.location = {h, v};
}

void Port::FillCRgn(const Region& r, const Bitmap& pixPat) {
  if (recording_) {
    PictureOp op = Snapshot();
    op.kind = PictureOp::Kind::kPixPatFill;
    op.shape = RegionShape(r);
    op.bits = std::make_shared<Bitmap>(pixPat);
    recording_->Append(std::move(op));
    return;
  }
  if (context_) {
    VectorShape(RegionShape(r), Verb::kFill, nullptr);
    return;
  }
  Source source;
  source.kind = Source::Kind::kPixPat;
  source.pixPat = &pixPat;
  PaintDevice(ToDevice(r), source, patCopy);
}

namespace {

// Every pattern mode as a function of the destination: for source bit s
// the result is (D & keep[s]) | (~D & flip[s]) on the colour bits, where
// copy gives a constant, or keeps D for a clear bit, xor inverts, and the
// raster operations combine D with the pen or back colour bit by bit.
struct Combiner {
  uint32_t keep[2], flip[2];
};

Combiner MakeCombiner(int16_t mode, Pixel32 f, Pixel32 b) {
  Combiner c{};
  for (int bit = 0; bit < 2; ++bit) {
    uint32_t keep, flip;
    if (IsRasterOpMode(mode)) {
      uint32_t t = uint32_t(mode - kRasterOpBase - 1);
      uint32_t p = bit ? f : b;
      uint32_t m8 = (t & 8) ? ~0u : 0, m4 = (t & 4) ? ~0u : 0, m2 = (t & 2) ? ~0u : 0,
               m1 = (t & 1) ? ~0u : 0;
      keep = (p & m8) | (~p & m2);
      flip = (p & m4) | (~p & m1);
    } else {
      bool s = bit;
      if (mode & 4) s = !s;
      switch (mode & 3) {
        case 0: keep = flip = s ? f : b; break;
        case 1: keep = s ? f : ~0u; flip = s ? f : 0; break;
        case 2: keep = s ? 0 : ~0u; flip = s ? ~0u : 0; break;
        default: keep = s ? b : ~0u; flip = s ? b : 0; break;
      }
    }
    c.keep[bit] = keep & kRgbBits;
    c.flip[bit] = flip & kRgbBits;
  }
  return c;
}

inline uint32_t Combine(const Combiner& c, int bit, uint32_t d) {
  return (d & c.keep[bit]) | (~d & c.flip[bit]) | 0xFF000000u;
}

// d + (s - d) * a / 255 per channel, for a in 0 to 255, rounded.
inline uint32_t Div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }
inline Pixel32 BlendFast(Pixel32 d, Pixel32 s, uint32_t a) {
  uint32_t na = 255 - a;
  uint32_t r = Div255(((d >> 16) & 0xFF) * na + ((s >> 16) & 0xFF) * a);
  uint32_t g = Div255(((d >> 8) & 0xFF) * na + ((s >> 8) & 0xFF) * a);
  uint32_t bl = Div255((d & 0xFF) * na + (s & 0xFF) * a);
  return 0xFF000000u | (r << 16) | (g << 8) | bl;
}

}  // namespace

void Port::ForEachClipRect(const Rect& box, const std::function<void(const Rect&)>& f) const {
  if (!deviceClipValid_) {
    deviceClip_ = DeviceClip();
    deviceClipIsRect_ = deviceClip_.IsRectangular();
    deviceClipRect_ = deviceClip_.Bounds();
    deviceClipValid_ = true;
  }
  if (deviceClipIsRect_) {
    Rect r = box.Intersect(deviceClipRect_);
    if (!r.IsEmpty()) f(r);
    return;
  }
  Region area = deviceClip_;
  area.Intersect(box);
  for (int i = 0, n = area.RectCount(); i < n; ++i) f(area.RectAt(i));
}

void Port::PaintDevice(const Region& device, const Source& source, int16_t mode) {
  if (!target_ || device.IsEmpty()) return;
  Bitmap& bm = *target_;
  bool direct = bm.Depth() == 32;
  Combiner c = MakeCombiner(mode, source.fore, source.back);
  bool solidPattern = source.pattern == kBlackPattern || source.pattern == kWhitePattern;
  int solidBit = source.pattern == kBlackPattern ? 1 : 0;
  // A solid pattern whose result does not depend on the destination fills.
  bool fill = source.kind == Source::Kind::kPattern && solidPattern &&
              c.keep[solidBit] == c.flip[solidBit];
  Pixel32 fillColour = bm.Quantise(c.keep[solidBit] | 0xFF000000u);
  bool nothing = source.kind == Source::Kind::kPattern && solidPattern &&
                 c.keep[solidBit] == kRgbBits && c.flip[solidBit] == 0;
  if (nothing) return;

  auto paint = [&](const Rect& bounds) {
    // Locals, so that the loops neither reload them nor fear that the
    // pixels written alias them.
    const int32_t left = bounds.left, right = bounds.right;
    const int32_t width = right - left;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
      if (direct) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bm.Row(y)) + left;
        if (fill) {
          const uint32_t colour = fillColour;
          for (int32_t i = 0; i < width; ++i) row[i] = colour;
        } else if (source.kind == Source::Kind::kInvert) {
          for (int32_t i = 0; i < width; ++i) row[i] ^= kRgbBits;
        } else if (source.kind == Source::Kind::kPixPat) {
          const Bitmap& p = *source.pixPat;
          if (p.Width() <= 0 || p.Height() <= 0) return;
          int32_t py = (y + patternOrigin_.v) % p.Height();
          for (int32_t x = left; x < right; ++x)
            row[x - left] = p.ReadPixel32((x + patternOrigin_.h) % p.Width(), py);
        } else if (solidPattern) {
          const uint32_t keep = c.keep[solidBit], flip = c.flip[solidBit];
          for (int32_t i = 0; i < width; ++i) row[i] = (row[i] & keep) | (~row[i] & flip) | 0xFF000000u;
        } else {
          const uint8_t bits = source.pattern.rows[(y + patternOrigin_.v) & 7];
          const Combiner k = c;
          const int32_t shift = patternOrigin_.h;
          for (int32_t x = left; x < right; ++x)
            row[x - left] = Combine(k, (bits >> (7 - ((x + shift) & 7))) & 1, row[x - left]);
        }
        continue;
      }
      for (int32_t x = left; x < right; ++x) {
        Pixel32 out;
        if (fill) out = fillColour;
        else if (source.kind == Source::Kind::kInvert) out = bm.ReadPixel32(x, y) ^ kRgbBits;
        else if (source.kind == Source::Kind::kPixPat) {
          const Bitmap& p = *source.pixPat;
          if (p.Width() <= 0 || p.Height() <= 0) return;
          out = p.ReadPixel32((x + patternOrigin_.h) % p.Width(), (y + patternOrigin_.v) % p.Height());
        } else {
          out = Combine(c, source.pattern.Bit(x + patternOrigin_.h, y + patternOrigin_.v), bm.ReadPixel32(x, y));
        }
        bm.WritePixel32(x, y, out);
      }
    }
  };
  if (device.IsRectangular()) {
    ForEachClipRect(device.Bounds(), paint);
    return;
  }
  if (!deviceClipValid_) ForEachClipRect(Rect{}, [](const Rect&) {});
  Region area = device;
  if (deviceClipIsRect_) area.Intersect(deviceClipRect_);
  else area.Intersect(deviceClip_);
  for (int i = 0, n = area.RectCount(); i < n; ++i) paint(area.RectAt(i));
}

// ---------------------------------------------------------------------------
// Text

const Font& Port::CurrentFont() const {
  return fonts_->Resolve(text_.font, text_.size, text_.face);
}

void Port::CompositeMask(int32_t x0, int32_t y0, const uint8_t* coverage, int32_t width,
                         int32_t height, int32_t stride, int16_t mode) {
  if (!target_ || width <= 0 || height <= 0) return;
  Bitmap& bm = *target_;
  Pixel32 f = ToPixel(fore_), b = ToPixel(back_);
  bool bitwise = IsBitwise(mode);
  bool inverse = !IsRasterOpMode(mode) && (mode & 4);
  int base = mode & 3;
  // Bitwise modes take a pixel where the coverage reaches one half.
  Combiner c = MakeCombiner(IsRasterOpMode(mode) ? mode : int16_t(patXor), f, b);
  bool direct = bm.Depth() == 32;
  ForEachClipRect(Rect{y0, x0, y0 + height, x0 + width}, [&](const Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* cov = coverage + int64_t(y - y0) * stride - x0;
      uint32_t* row = direct ? reinterpret_cast<uint32_t*>(bm.Row(y)) : nullptr;
      for (int32_t x = r.left; x < r.right; ++x) {
        uint32_t a = cov[x];
        if (inverse) a = 255 - a;
        if (a == 0 && (bitwise || base != 0)) continue;
        Pixel32 d = direct ? row[x] : bm.ReadPixel32(x, y), out;
        if (bitwise) {
          if (a < 128) continue;
          out = Combine(c, 1, d);
        } else {
          switch (base) {
            case 0: out = BlendFast(b, f, a); break;
            case 3: out = BlendFast(d, b, a); break;
            default: out = BlendFast(d, f, a); break;
          }
        }
        if (direct) row[x] = out;
        else bm.WritePixel32(x, y, out);
      }
    }
  });
}

void Port::DrawGlyphRun(Point start,
                        const std::vector<std::pair<Point, const GlyphMask*>>& glyphs,
                        int32_t width) {
  const Font& font = CurrentFont();
  const FontMetrics& m = font.Metrics();
  Point device{start.h - origin_.h, start.v - origin_.v};
  int16_t mode = text_.mode;
  bool opaque = !IsRasterOpMode(mode) && (mode & 3) == 0;
  if (opaque) {
    // Copy modes paint the text's cells in the background colour first.
    Source cell;
    cell.pattern = kWhitePattern;
    cell.back = ToPixel(back_);
    PaintDevice(Region(Rect{device.v - m.ascent, device.h, device.v + m.descent, device.h + width}),
                cell, patCopy);
    mode = int16_t((mode & 4) | srcOr);
  }
  for (const auto& [at, mask] : glyphs) {
    if (!mask || mask->width <= 0) continue;
    CompositeMask(device.h + at.h + mask->left, device.v + at.v - mask->top, mask->coverage.data(),
                  mask->width, mask->height, mask->width, mode);
  }
  if (text_.face & kUnderline) {
    int32_t thickness = std::max(1, text_.size / 16);
    int32_t y = device.v + std::min(std::max(1, m.descent - thickness), 2);
    Source line;
    line.fore = ToPixel(fore_);
    line.back = ToPixel(back_);
    int16_t lineMode = IsRasterOpMode(text_.mode) ? text_.mode : int16_t(patCopy + (text_.mode & 7));
    if ((lineMode & 3) == 0) lineMode = patCopy;
    PaintDevice(Region(Rect{y, device.h, y + thickness, device.h + width}), line, lineMode);
  }
}

void Port::DrawText(const uint8_t* text, size_t length) {
  const Font& font = CurrentFont();
  int32_t width = font.TextWidth(text, length);
  Point start = pen_.location;
  pen_.location.h += width;
  if (recording_) {
    PictureOp op = Snapshot();
    op.kind = PictureOp::Kind::kText;
    op.at = start;
    op.chars.assign(reinterpret_cast<const char*>(text), length);
    recording_->Append(std::move(op));
    return;
  }
  if (context_) {
    std::vector<uint16_t> faces;
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> xs;
    std::vector<int> clusterBytes;
    std::string utf8;
    int32_t x = 0;
    for (size_t i = 0; i < length; ++i) {
      const GlyphEntry& e = font.Entry(text[i]);
      uint32_t cp = fonts_->HostUnicode()[text[i]];
      size_t before = utf8.size();
      AppendUtf8(utf8, cp ? cp : uint32_t('?'));
      faces.push_back(e.face);
      glyphs.push_back(e.glyph);
      xs.push_back(x);
      clusterBytes.push_back(int(utf8.size() - before));
      x += e.advance;
    }
    VectorText(start, faces, glyphs, xs, utf8, clusterBytes);
    return;
  }
  std::vector<std::pair<Point, const GlyphMask*>> run;
  run.reserve(length);
  fonts_->StartGlyphRun();
  int32_t x = 0;
  for (size_t i = 0; i < length; ++i) {
    const GlyphEntry& e = font.Entry(text[i]);
    if (e.glyph) run.push_back({{x, 0}, &fonts_->Mask(e.face, e.glyph, font.Size(), font.Style())});
    x += e.advance;
  }
  DrawGlyphRun(start, run, width);
}

int32_t Port::Utf8Width(std::string_view utf8) const {
  return fonts_->Shape(CurrentFont(), utf8).width;
}

void Port::DrawUtf8(std::string_view utf8) {
  const Font& font = CurrentFont();
  ShapedText shaped = fonts_->Shape(font, utf8);
  Point start = pen_.location;
  pen_.location.h += shaped.width;
  if (recording_) {
    // Pictures hold host characters: record the text as the nearest host
    // text.
    PictureOp op = Snapshot();
    op.kind = PictureOp::Kind::kText;
    op.at = start;
    op.chars = fonts_->HostTextOf(utf8);
    recording_->Append(std::move(op));
    return;
  }
  if (context_) {
    std::vector<uint16_t> faces;
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> xs;
    std::vector<int> clusterBytes;
    // One glyph per cluster of bytes: the bytes up to the next glyph's
    // cluster (HarfBuzz clusters rise along left-to-right text).
    for (size_t i = 0; i < shaped.glyphs.size(); ++i) {
      const ShapedGlyph& g = shaped.glyphs[i];
      faces.push_back(g.face);
      glyphs.push_back(g.glyph);
      xs.push_back(g.x);
      uint32_t next = i + 1 < shaped.glyphs.size() ? shaped.glyphs[i + 1].cluster : uint32_t(utf8.size());
      clusterBytes.push_back(int(next > g.cluster ? next - g.cluster : 0));
    }
    VectorText(start, faces, glyphs, xs, utf8, clusterBytes);
    return;
  }
  std::vector<std::pair<Point, const GlyphMask*>> run;
  fonts_->StartGlyphRun();
  for (const ShapedGlyph& g : shaped.glyphs)
    if (g.glyph) run.push_back({{g.x, g.y}, &fonts_->Mask(g.face, g.glyph, font.Size(), font.Style())});
  DrawGlyphRun(start, run, shaped.width);
}

namespace {

void SetCairoFont(cairo_t* cr, cairo_font_face_t* face, int32_t size, bool hinted) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, hinted ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, hinted ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void SetCairoColour(cairo_t* cr, RGBColor c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

}  // namespace

void Port::VectorText(Point start, const std::vector<uint16_t>& faces,
                      const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& xs,
                      std::string_view utf8, const std::vector<int>& clusterBytes) {
  const Font& font = CurrentFont();
  cairo_t* cr = context_;
  cairo_save(cr);
  Region clip = DeviceClip();
  for (const Rect& r : clip.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_clip(cr);
  double dx = start.h - origin_.h, dy = start.v - origin_.v;
  const FontMetrics& m = font.Metrics();
  if ((text_.mode & 3) == 0 && !IsRasterOpMode(text_.mode) && !xs.empty()) {
    SetCairoColour(cr, back_);
    cairo_rectangle(cr, dx, dy - m.ascent, pen_.location.h - start.h, m.ascent + m.descent);
    cairo_fill(cr);
  }
  SetCairoColour(cr, (text_.mode & 3) == 3 && !IsRasterOpMode(text_.mode) ? back_ : fore_);
  size_t i = 0, byte = 0;
  while (i < glyphs.size()) {
    size_t j = i, bytes = 0;
    while (j < glyphs.size() && faces[j] == faces[i]) bytes += size_t(clusterBytes[j++]);
    cairo_font_face_t* face = fonts_->CairoFace(faces[i]);
    if (face) {
      SetCairoFont(cr, face, font.Size(), false);
      std::vector<cairo_glyph_t> cg;
      std::vector<cairo_text_cluster_t> clusters;
      for (size_t k = i; k < j; ++k) {
        cg.push_back({glyphs[k], dx + xs[k], dy});
        if (clusterBytes[k] > 0 || clusters.empty()) clusters.push_back({clusterBytes[k], 1});
        else clusters.back().num_glyphs += 1;
      }
      cairo_show_text_glyphs(cr, utf8.data() + byte, int(bytes), cg.data(), int(cg.size()),
                             clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
    }
    byte += bytes;
    i = j;
  }
  if (text_.face & kUnderline) {
    int32_t thickness = std::max(1, text_.size / 16);
    cairo_rectangle(cr, dx, dy + std::min(std::max(1, m.descent - thickness), 2),
                    pen_.location.h - start.h, thickness);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void Port::DrawRotatedText(std::string_view host, Point at, double degrees) {
  if (recording_ || host.empty()) return;
  const Font& font = CurrentFont();
  const auto* text = reinterpret_cast<const uint8_t*>(host.data());
  double radians = degrees * 3.14159265358979323846 / 180.0;
  Point device{at.h - origin_.h, at.v - origin_.v};
  int32_t ascent = font.Metrics().ascent;

  auto showGlyphs = [&](cairo_t* cr, double ox, double oy) {
    cairo_translate(cr, ox, oy);
    cairo_rotate(cr, -radians);  // counter-clockwise on a y-down surface
    int32_t x = 0;
    size_t i = 0;
    while (i < host.size()) {
      uint16_t face = font.Entry(text[i]).face;
      std::vector<cairo_glyph_t> run;
      size_t j = i;
      for (; j < host.size() && font.Entry(text[j]).face == face; ++j) {
        const GlyphEntry& e = font.Entry(text[j]);
        if (e.glyph) run.push_back({e.glyph, double(x), double(ascent)});
        x += e.advance;
      }
      if (cairo_font_face_t* cf = fonts_->CairoFace(face)) {
        SetCairoFont(cr, cf, font.Size(), false);
        cairo_show_glyphs(cr, run.data(), int(run.size()));
      }
      i = j;
    }
  };

  if (context_) {
    cairo_save(context_);
    Region clip = DeviceClip();
    for (const Rect& r : clip.Rects()) cairo_rectangle(context_, r.left, r.top, r.Width(), r.Height());
    cairo_clip(context_);
    SetCairoColour(context_, fore_);
    showGlyphs(context_, device.h, device.v);
    cairo_restore(context_);
    return;
  }
  if (!target_) return;
  // Rasterise the coverage into an A8 mask over the turned text's bounds,
  // then combine it in srcOr.
  int32_t w = font.TextWidth(text, host.size()), h = ascent + font.Metrics().descent;
  double c = std::cos(radians), s = std::sin(radians);
  double xs[4], ys[4];
  const double corners[4][2] = {{0, 0}, {double(w), 0}, {0, double(h)}, {double(w), double(h)}};
  for (int k = 0; k < 4; ++k) {
    xs[k] = corners[k][0] * c + corners[k][1] * s;
    ys[k] = -corners[k][0] * s + corners[k][1] * c;
  }
  int32_t left = int32_t(std::floor(*std::min_element(xs, xs + 4))) - 2;
  int32_t top = int32_t(std::floor(*std::min_element(ys, ys + 4))) - 2;
  int32_t right = int32_t(std::ceil(*std::max_element(xs, xs + 4))) + 2;
  int32_t bottom = int32_t(std::ceil(*std::max_element(ys, ys + 4))) + 2;
  int32_t mw = right - left, mh = bottom - top;
  if (mw <= 0 || mh <= 0 || int64_t(mw) * mh > kMaxBitmapPixels) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* cr = cairo_create(mask);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  showGlyphs(cr, -left, -top);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  CompositeMask(device.h + left, device.v + top, cairo_image_surface_get_data(mask), mw, mh,
                cairo_image_surface_get_stride(mask), srcOr);
  cairo_surface_destroy(mask);
}

// ---------------------------------------------------------------------------
// Vector output: shapes as the rectangles of their regions.

void Port::VectorShape(const Shape& s, Verb verb, const Pattern* fill) {
  cairo_t* cr = context_;
  Region device = ToDevice(ShapeRegion(s, verb));
  device.Intersect(DeviceClip());
  if (device.IsEmpty()) return;
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  Pattern pattern = verb == Verb::kErase ? backPattern_ : verb == Verb::kFill && fill ? *fill : pen_.pattern;
  RGBColor colour = verb == Verb::kErase ? back_ : fore_;
  if (verb == Verb::kInvert) colour = kBlack;
  int16_t mode = (verb == Verb::kFrame || verb == Verb::kPaint) ? pen_.mode : int16_t(patCopy);
  if (!IsRasterOpMode(mode) && (mode & 3) == 3) colour = back_;
  cairo_surface_t* tile = nullptr;
  if (verb != Verb::kInvert && !(pattern == kBlackPattern)) {
    // A pattern: an 8 by 8 tile of fore and back colour (clear bits left
    // out in the transparent modes).
    tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    uint8_t* data = cairo_image_surface_get_data(tile);
    int stride = cairo_image_surface_get_stride(tile);
    bool transparent = (mode & 3) != 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool bit = pattern.Bit(x, y);
        uint32_t px = bit ? ToPixel(colour) : transparent ? 0u : ToPixel(back_);
        std::memcpy(data + y * stride + 4 * x, &px, 4);
      }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
  } else {
    SetCairoColour(cr, colour);
  }
  for (const Rect& r : device.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
  if (tile) cairo_surface_destroy(tile);
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Bits

void Port::CopyBits(const Bitmap& src, const Rect& srcRect, const Rect& dstRect, int16_t mode,
                    const Region* mask) {
  if (srcRect.IsEmpty() || dstRect.IsEmpty()) return;
  if (recording_) {
    PictureOp op = Snapshot();
    op.kind = PictureOp::Kind::kBits;
    Rect part = srcRect.Intersect(src.Bounds());
    if (part.IsEmpty()) return;
    auto copy = std::make_shared<Bitmap>(part.Width(), part.Height(), src.Depth());
    for (int32_t y = 0; y < part.Height(); ++y)
      for (int32_t x = 0; x < part.Width(); ++x)
        copy->WritePixel32(x, y, src.ReadPixel32(part.left + x, part.top + y));
    op.bits = copy;
    op.srcRect = srcRect.Offset(-part.left, -part.top);
    op.dstRect = dstRect;
    op.copyMode = mode;
    if (mask) {
      op.hasMask = true;
      op.mask = *mask;
    }
    recording_->Append(std::move(op));
    return;
  }
  Region area(dstRect);
  if (mask) area.Intersect(*mask);
  area = ToDevice(area);
  area.Intersect(DeviceClip());
  if (area.IsEmpty()) return;
  Rect dstDevice = dstRect.Offset(-origin_.h, -origin_.v);
  int64_t sw = srcRect.Width(), sh = srcRect.Height(), dw = dstRect.Width(), dh = dstRect.Height();

  if (context_) {
    cairo_t* cr = context_;
    Rect part = srcRect.Intersect(src.Bounds());
    if (part.IsEmpty()) return;
    Bitmap copy(part.Width(), part.Height(), 32);
    for (int32_t y = 0; y < part.Height(); ++y)
      for (int32_t x = 0; x < part.Width(); ++x)
        copy.WritePixel32(x, y, src.ReadPixel32(part.left + x, part.top + y));
    copy.MarkDirty();
    cairo_save(cr);
    for (const Rect& r : area.Rects()) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_translate(cr, dstDevice.left, dstDevice.top);
    cairo_scale(cr, double(dw) / double(sw), double(dh) / double(sh));
    cairo_set_source_surface(cr, copy.Surface(), part.left - srcRect.left, part.top - srcRect.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  if (!target_) return;
  Bitmap& bm = *target_;
  Pixel32 f = ToPixel(fore_), b = ToPixel(back_);
  bool plain = fore_ == kBlack && back_ == kWhite;
  bool raster = IsRasterOpMode(mode);
  int base = mode & 3;
  bool inverse = !raster && (mode & 4);
  bool sameSize = sw == dw && sh == dh;
  // A plain copy of the same size into 32-bit pixels goes a run at a time.
  bool fast = sameSize && !raster && base == 0 && !inverse && plain && bm.Depth() == 32 &&
              (src.Depth() == 32 || src.Depth() == 16);
  auto colourise = [&](Pixel32 s) -> Pixel32 {
    if (plain) return s;
    return ((~s & f) | (s & b)) & kRgbBits;
  };
  for (int i = 0, n = area.RectCount(); i < n; ++i) {
    Rect r = area.RectAt(i);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      int32_t sy = srcRect.top + int32_t((int64_t(y - dstDevice.top) * sh) / dh);
      if (fast && sy >= 0 && sy < src.Height()) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bm.Row(y));
        // Destination columns whose source column lies inside the source;
        // those outside read as white, as ReadPixel32 has them.
        const int32_t shift = srcRect.left - dstDevice.left;
        const int32_t first = std::clamp(-shift, r.left, r.right);
        const int32_t last = std::clamp(src.Width() - shift, first, r.right);
        for (int32_t x = r.left; x < first; ++x) row[x] = 0xFFFFFFFFu;
        if (last > first) src.ReadRun32(first + shift, sy, last - first, row + first);
        for (int32_t x = last; x < r.right; ++x) row[x] = 0xFFFFFFFFu;
        continue;
      }
      for (int32_t x = r.left; x < r.right; ++x) {
        int32_t sx = srcRect.left + int32_t((int64_t(x - dstDevice.left) * sw) / dw);
        Pixel32 s = src.ReadPixel32(sx, sy);
        if (inverse) s ^= kRgbBits;
        Pixel32 d = bm.ReadPixel32(x, y), out;
        if (raster) {
          out = RasterOp(mode - kRasterOpBase, colourise(s), d);
        } else {
          switch (base) {
            case 0: out = colourise(s) | 0xFF000000u; break;
            case 2: out = d ^ (~s & kRgbBits); break;
            default: {
              // Or and bic: each channel's darkness in the source moves the
              // pixel towards the fore (or) or back (bic) colour.
              Pixel32 target = base == 1 ? f : b;
              out = 0xFF000000u;
              for (int shift = 0; shift <= 16; shift += 8) {
                uint32_t a = 255u - Channel(s, shift);
                out |= (Blend(d, target, a) & (0xFFu << shift));
              }
              break;
            }
          }
        }
        bm.WritePixel32(x, y, out);
      }
    }
  }
}

void Port::CopyMask(const Bitmap& src, const Bitmap& mask, const Rect& srcRect,
                    const Rect& maskRect, const Rect& dstRect) {
  if (dstRect.IsEmpty() || maskRect.IsEmpty()) return;
  // The mask as a region in the destination's local coordinates.
  SpanBuilder spans;
  int64_t mw = maskRect.Width(), mh = maskRect.Height(), dw = dstRect.Width(), dh = dstRect.Height();
  for (int32_t y = 0; y < dh; ++y) {
    int32_t my = maskRect.top + int32_t(int64_t(y) * mh / dh);
    int32_t runStart = 0;
    bool inside = false;
    for (int32_t x = 0; x <= dw; ++x) {
      bool in = false;
      if (x < dw) {
        int32_t mx = maskRect.left + int32_t(int64_t(x) * mw / dw);
        Pixel32 p = mask.ReadPixel32(mx, my);
        in = (Channel(p, 16) * 30 + Channel(p, 8) * 59 + Channel(p, 0) * 11) / 100 < 128;
      }
      if (in && !inside) runStart = x;
      if (!in && inside) spans.Add(dstRect.top + y, dstRect.left + runStart, dstRect.left + x);
      inside = in;
    }
  }
  Region region = spans.Build();
  CopyBits(src, srcRect, dstRect, srcCopy, &region);
}

void Port::ScrollRect(const Rect& r, int32_t dh, int32_t dv, Region* update) {
  Region visible = ToDevice(Region(r));
  visible.Intersect(DeviceClip());
  if (!target_ || (dh == 0 && dv == 0)) {
    if (update) *update = (dh == 0 && dv == 0) ? Region() : Region(r);
    return;
  }
  Region moved = visible;
  moved.Offset(dh, dv);
  moved.Intersect(visible);
  Bitmap& bm = *target_;
  // Copy in the order that never reads a pixel already written.
  std::vector<Rect> rects = moved.Rects();
  std::sort(rects.begin(), rects.end(), [&](const Rect& a, const Rect& b) {
    return dv > 0 ? a.top > b.top : a.top < b.top;
  });
  for (const Rect& m : rects) {
    for (int32_t k = 0; k < m.Height(); ++k) {
      int32_t y = dv > 0 ? m.bottom - 1 - k : m.top + k;
      if (bm.Depth() == 32) {
        std::memmove(bm.Row(y) + 4 * m.left, bm.Row(y - dv) + 4 * (m.left - dh), size_t(4 * m.Width()));
      } else {
        for (int32_t j = 0; j < m.Width(); ++j) {
          int32_t x = dh > 0 ? m.right - 1 - j : m.left + j;
          bm.WritePixel32(x, y, bm.ReadPixel32(x - dh, y - dv));
        }
      }
    }
  }
  Region vacated = visible;
  vacated.Subtract(moved);
  Source erase;
  erase.pattern = backPattern_;
  erase.fore = ToPixel(fore_);
  erase.back = ToPixel(back_);
  PaintDevice(vacated, erase, patCopy);
  if (update) {
    vacated.Offset(origin_.h, origin_.v);
    *update = vacated;
  }
}

RGBColor Port::GetCPixel(int32_t h, int32_t v) const {
  if (!target_) return kWhite;
  return target_->GetPixel(h - origin_.h, v - origin_.v);
}

void Port::SetCPixel(int32_t h, int32_t v, RGBColor c) {
  if (recording_ || context_) {
    Shape s = RectShape({v, h, v + 1, h + 1});
    RGBColor saved = fore_;
    PenState pen = pen_;
    fore_ = c;
    pen_.pattern = kBlackPattern;
    pen_.mode = patCopy;
    DrawShape(s, Verb::kPaint);
    fore_ = saved;
    pen_ = pen;
    return;
  }
  Point d{h - origin_.h, v - origin_.v};
  if (!DeviceClip().Contains(d)) return;
  target_->SetPixel(d.h, d.v, c);
}

void Port::DrawPicture(const Picture& picture, const Rect& dst) { picture.Draw(*this, dst); }

PortState::PortState(Port& port)
    : port_(port), origin_(port.Origin()), clip_(port.GetClip()), pen_(port.GetPenState()),
      fore_(port.ForeColor()), back_(port.BackColor()), text_(port.GetTextState()) {}

PortState::~PortState() {
  port_.SetOrigin(origin_.h, origin_.v);
  port_.SetClip(clip_);
  port_.SetPenState(pen_);
  port_.RGBForeColor(fore_);
  port_.RGBBackColor(back_);
  port_.SetTextState(text_);
}

}  // namespace zelk::gfx
