// Replaying a picture into a port, scaled from its frame to a rectangle.
#include "platform/gfx/picture.h"

#include <algorithm>

#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

// Maps picture coordinates onto the destination: each coordinate moves
// by the frame's offset and scales by the ratio of the sizes, rounding down.
class Mapping {
 public:
  Mapping(const Rect& frame, const Rect& dst) : frame_(frame), dst_(dst) {}
  bool Identity() const {
    return frame_.Width() == dst_.Width() && frame_.Height() == dst_.Height();
  }
  int32_t H(int32_t h) const { return dst_.left + Scale(h - frame_.left, dst_.Width(), frame_.Width()); }
  int32_t V(int32_t v) const { return dst_.top + Scale(v - frame_.top, dst_.Height(), frame_.Height()); }
  Point Map(Point p) const { return {H(p.h), V(p.v)}; }
  Rect Map(const Rect& r) const { return {V(r.top), H(r.left), V(r.bottom), H(r.right)}; }
  int32_t Width(int32_t w) const { return Size(w, dst_.Width(), frame_.Width()); }
  int32_t Height(int32_t h) const { return Size(h, dst_.Height(), frame_.Height()); }
  Region Map(const Region& r) const {
    if (Identity()) return Region(r).Offset(dst_.left - frame_.left, dst_.top - frame_.top);
    std::vector<Rect> rects = r.Rects();
    for (Rect& x : rects) x = Map(x);
    return Region::FromRects(rects);
  }

 private:
  static int32_t Scale(int64_t d, int64_t to, int64_t from) {
    if (from == 0) return 0;
    int64_t q = d * to;
    return int32_t(q >= 0 ? q / from : -((-q + from - 1) / from));
  }
  static int32_t Size(int32_t s, int64_t to, int64_t from) {
    if (s <= 0 || from == 0) return s;
    return std::max<int32_t>(1, Scale(s, to, from));
  }
  Rect frame_, dst_;
};

Shape MapShape(const Shape& s, const Mapping& m) {
  Shape out = s;
  out.rect = m.Map(s.rect);
  out.ovalWidth = m.Width(s.ovalWidth);
  out.ovalHeight = m.Height(s.ovalHeight);
  for (Point& p : out.points) p = m.Map(p);
  if (s.kind == ShapeKind::kRegion) out.region = m.Map(s.region);
  return out;
}

}  // namespace

void Picture::Draw(Port& port, const Rect& dst) const {
  if (frame_.IsEmpty() || dst.IsEmpty()) return;
  PortState saved(port);
  Mapping m(frame_, dst);
  Region baseClip = port.GetClip();
  for (const PictureOp& op : ops_) {
    PenState pen = op.pen;
    pen.location = m.Map(op.pen.location);
    pen.width = m.Width(op.pen.width);
    pen.height = m.Height(op.pen.height);
    port.SetPenState(pen);
    port.RGBForeColor(op.fore);
    port.RGBBackColor(op.back);
    port.BackPat(op.backPattern);
    TextState text = op.text;
    text.size = m.Height(op.text.size);
    port.SetTextState(text);
    Region clip = baseClip;
    if (op.clipped) clip.Intersect(m.Map(op.clip));
    port.SetClip(clip);
    switch (op.kind) {
      case PictureOp::Kind::kShape:
        port.DrawShape(MapShape(op.shape, m), op.verb, &op.fillPattern);
        break;
      case PictureOp::Kind::kText: {
        Point at = m.Map(op.at);
        port.MoveTo(at.h, at.v);
        port.DrawString(op.chars);
        break;
      }
      case PictureOp::Kind::kBits:
        if (op.bits) {
          Region mask;
          if (op.hasMask) mask = m.Map(op.mask);
          port.CopyBits(*op.bits, op.srcRect, m.Map(op.dstRect), op.copyMode,
                        op.hasMask ? &mask : nullptr);
        }
        break;
      case PictureOp::Kind::kPixPatFill:
        if (op.bits) port.FillCRgn(MapShape(op.shape, m).region, *op.bits);
        break;
    }
  }
}

}  // namespace zelk::gfx
