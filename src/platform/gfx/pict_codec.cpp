// Writing and reading QuickDraw picture data.
#include "platform/gfx/pict_codec.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/gfx/image_codecs.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

// ---------------------------------------------------------------------------
// Opcodes

enum : uint16_t {
  kNop = 0x0000,
  kClipRgn = 0x0001,
  kBkPat = 0x0002,
  kTxFont = 0x0003,
  kTxFace = 0x0004,
  kTxMode = 0x0005,
  kPnSize = 0x0007,
  kPnMode = 0x0008,
  kPnPat = 0x0009,
  kFillPat = 0x000A,
  kOvSize = 0x000B,
  kOrigin = 0x000C,
  kTxSize = 0x000D,
  kFgColor = 0x000E,
  kBkColor = 0x000F,
  kVersion = 0x0011,
  kRGBFgCol = 0x001A,
  kRGBBkCol = 0x001B,
  kDefHilite = 0x001E,
  kLine = 0x0020,
  kLineFrom = 0x0021,
  kShortLine = 0x0022,
  kShortLineFrom = 0x0023,
  kLongText = 0x0028,
  kDHText = 0x0029,
  kDVText = 0x002A,
  kDHDVText = 0x002B,
  kFontName = 0x002C,
  kRectBase = 0x0030,
  kRRectBase = 0x0040,
  kOvalBase = 0x0050,
  kArcBase = 0x0060,
  kPolyBase = 0x0070,
  kRgnBase = 0x0080,
  kBitsRect = 0x0090,
  kBitsRgn = 0x0091,
  kPackBitsRect = 0x0098,
  kPackBitsRgn = 0x0099,
  kDirectBitsRect = 0x009A,
  kDirectBitsRgn = 0x009B,
  kShortComment = 0x00A0,
  kLongComment = 0x00A1,
  kEndPic = 0x00FF,
  kHeaderOp = 0x0C00,
  kCompressedQuickTime = 0x8200,
};

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// ---------------------------------------------------------------------------
// Regions in QuickDraw's form: size word, bounds, then for a region that is
// not a rectangle the inversion points of each scan line where the edges
// change (y, x..., 0x7FFF), ended by 0x7FFF.

using EdgeRows = std::map<int32_t, std::vector<int32_t>>;  // y -> sorted edges from y on

EdgeRows RegionEdges(const Region& r) {
  // The edges of every row at which they change, then the inversion points.
  std::map<int32_t, std::vector<int32_t>> rows;
  for (const Rect& band : r.Rects()) {
    rows[band.top];
    rows[band.bottom];
  }
  std::vector<Rect> rects = r.Rects();
  EdgeRows inversions;
  std::vector<int32_t> previous;
  for (auto& [y, unused] : rows) {
    std::vector<int32_t> edges;
    for (const Rect& band : rects)
      if (band.top <= y && y < band.bottom) {
        edges.push_back(band.left);
        edges.push_back(band.right);
      }
    std::sort(edges.begin(), edges.end());
    // Touching spans share an edge that cancels.
    std::vector<int32_t> clean;
    for (int32_t e : edges) {
      if (!clean.empty() && clean.back() == e) clean.pop_back();
      else clean.push_back(e);
    }
    std::vector<int32_t> changes;
    std::set_symmetric_difference(previous.begin(), previous.end(), clean.begin(), clean.end(),
                                  std::back_inserter(changes));
    if (!changes.empty()) inversions[y] = changes;
    previous = clean;
  }
  return inversions;
}

// ---------------------------------------------------------------------------
// Writer

class Writer {
 public:
  std::vector<uint8_t> bytes;
  bool version2 = true;

  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint32_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void I16(int64_t v) { U16(uint16_t(Clamp16(v))); }
  void PutRect(const Rect& r) {
    I16(r.top);
    I16(r.left);
    I16(r.bottom);
    I16(r.right);
  }
  void PutPoint(Point p) {
    I16(p.v);
    I16(p.h);
  }
  void Op(uint16_t op) {
    if (bytes.size() & 1) U8(0);
    U16(op);
  }
  void PutPattern(const Pattern& p) {
    for (uint8_t row : p.rows) U8(row);
  }
  void PutColour(const RGBColor& c) {
    U16(c.red);
    U16(c.green);
    U16(c.blue);
  }
  void PutRegion(const Region& r) {
    size_t start = bytes.size();
    U16(0);
    PutRect(r.Bounds());
    if (r.RectCount() > 1) {
      for (const auto& [y, xs] : RegionEdges(r)) {
        I16(y);
        for (int32_t x : xs) I16(x);
        U16(0x7FFF);
      }
      U16(0x7FFF);
    }
    size_t size = std::min<size_t>(bytes.size() - start, 0xFFFF);
    bytes[start] = uint8_t(size >> 8);
    bytes[start + 1] = uint8_t(size);
  }
};

void PutDirectBits(Writer& w, const Bitmap& bits, const Rect& srcRect, const Rect& dstRect,
                   int16_t mode, const Region* mask) {
  int32_t width = bits.Width(), height = bits.Height();
  uint32_t rowBytes = uint32_t(width) * 4;
  w.Op(mask ? kDirectBitsRgn : kDirectBitsRect);
  w.U32(0x000000FF);                     // base address placeholder
  w.U16((rowBytes & 0x3FFF) | 0x8000);   // a pixel map
  w.PutRect(bits.Bounds());
  w.U16(0);                   // version
  w.U16(4);                   // pack type: planar components, PackBits
  w.U32(0);                   // pack size
  w.U32(0x00480000);          // 72 dpi
  w.U32(0x00480000);
  w.U16(16);  // RGB direct
  w.U16(32);  // pixel size
  w.U16(3);   // components
  w.U16(8);   // component size
  w.U32(0);   // plane bytes
  w.U32(0);   // colour table
  w.U32(0);   // reserved
  w.PutRect(srcRect);
  w.PutRect(dstRect);
  w.I16(mode);
  if (mask) w.PutRegion(*mask);
  std::vector<uint8_t> planes(size_t(width) * 3), packed;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      Pixel32 p = bits.ReadPixel32(x, y);
      planes[size_t(x)] = uint8_t(p >> 16);
      planes[size_t(width + x)] = uint8_t(p >> 8);
      planes[size_t(2 * width + x)] = uint8_t(p);
    }
    if (rowBytes < 8) {
      // Rows this short stand unpacked, still as planes.
      w.bytes.insert(w.bytes.end(), planes.begin(), planes.end());
      continue;
    }
    packed.clear();
    PackBits(planes.data(), planes.size(), packed);
    if (rowBytes > 250) w.U16(uint32_t(packed.size()));
    else w.U8(uint8_t(packed.size()));
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
  }
}

}  // namespace

void PackBits(const uint8_t* row, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    size_t run = 1;
    while (i + run < size && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    while (i + literal < size && literal < 128 &&
           !(i + literal + 1 < size && row[i + literal] == row[i + literal + 1]))
      ++literal;
    out.push_back(uint8_t(literal - 1));
    out.insert(out.end(), row + i, row + i + literal);
    i += literal;
  }
}

bool UnpackBits(const uint8_t* data, size_t available, size_t& used, uint8_t* row, size_t size,
                int unit) {
  size_t in = 0, outAt = 0;
  while (outAt < size) {
    if (in >= available) return false;
    int8_t n = int8_t(data[in++]);
    if (n >= 0) {
      size_t count = (size_t(n) + 1) * size_t(unit);
      if (in + count > available || outAt + count > size) return false;
      std::memcpy(row + outAt, data + in, count);
      in += count;
      outAt += count;
    } else if (n != -128) {
      size_t count = size_t(1 - n);
      if (in + size_t(unit) > available || outAt + count * size_t(unit) > size) return false;
      for (size_t k = 0; k < count; ++k) {
        std::memcpy(row + outAt, data + in, size_t(unit));
        outAt += size_t(unit);
      }
      in += size_t(unit);
    }
  }
  used = in;
  return true;
}

std::vector<uint8_t> WritePict(const Picture& picture, FontCatalog& fonts) {
  Writer w;
  const Rect frame = picture.Frame();
  w.U16(0);  // size word, filled in at the end
  w.PutRect(frame);
  w.U16(kVersion);
  w.U16(0x02FF);
  w.Op(kHeaderOp);
  w.U16(0xFFFE);  // extended version 2
  w.U16(0);
  w.U32(0x00480000);
  w.U32(0x00480000);
  w.PutRect(frame);
  w.U32(0);
  w.Op(kDefHilite);
  Region frameRegion(frame);
  Region clip = frameRegion;
  w.Op(kClipRgn);
  w.PutRegion(clip);

  PenState pen;
  RGBColor fore = kBlack, back = kWhite;
  Pattern backPattern = kWhitePattern, fillPattern = kBlackPattern;
  TextState text;
  Point ovalSize{0, 0};
  bool first = true;

  auto setClip = [&](const PictureOp& op) {
    Region want = op.clipped ? Region(op.clip).Intersect(frameRegion) : frameRegion;
    if (!(want == clip)) {
      w.Op(kClipRgn);
      w.PutRegion(want);
      clip = want;
    }
  };
  auto setColours = [&](const PictureOp& op) {
    if (first || !(op.fore == fore)) {
      w.Op(kRGBFgCol);
      w.PutColour(op.fore);
      fore = op.fore;
    }
    if (first || !(op.back == back)) {
      w.Op(kRGBBkCol);
      w.PutColour(op.back);
      back = op.back;
    }
    first = false;
  };
  auto setPen = [&](const PenState& p) {
    if (p.width != pen.width || p.height != pen.height) {
      w.Op(kPnSize);
      w.I16(p.height);
      w.I16(p.width);
    }
    if (p.mode != pen.mode) {
      w.Op(kPnMode);
      w.I16(p.mode);
    }
    if (!(p.pattern == pen.pattern)) {
      w.Op(kPnPat);
      w.PutPattern(p.pattern);
    }
    pen = p;
  };

  for (const PictureOp& op : picture.Ops()) {
    setClip(op);
    setColours(op);
    switch (op.kind) {
      case PictureOp::Kind::kShape: {
        const Shape& s = op.shape;
        if (op.verb == Verb::kFrame || op.verb == Verb::kPaint) setPen(op.pen);
        if (op.verb == Verb::kErase && !(op.backPattern == backPattern)) {
          w.Op(kBkPat);
          w.PutPattern(op.backPattern);
          backPattern = op.backPattern;
        }
        if (op.verb == Verb::kFill && !(op.fillPattern == fillPattern)) {
          w.Op(kFillPat);
          w.PutPattern(op.fillPattern);
          fillPattern = op.fillPattern;
        }
        uint16_t verb = uint16_t(op.verb);
        switch (s.kind) {
          case ShapeKind::kRect:
            w.Op(kRectBase + verb);
            w.PutRect(s.rect);
            break;
          case ShapeKind::kOval:
            w.Op(kOvalBase + verb);
            w.PutRect(s.rect);
            break;
          case ShapeKind::kRoundRect:
            if (ovalSize.h != s.ovalWidth || ovalSize.v != s.ovalHeight) {
              w.Op(kOvSize);
              w.I16(s.ovalHeight);
              w.I16(s.ovalWidth);
              ovalSize = {s.ovalWidth, s.ovalHeight};
            }
            w.Op(kRRectBase + verb);
            w.PutRect(s.rect);
            break;
          case ShapeKind::kArc:
            w.Op(kArcBase + verb);
            w.PutRect(s.rect);
            w.I16(s.startAngle);
            w.I16(s.arcAngle);
            break;
          case ShapeKind::kPolygon: {
            w.Op(kPolyBase + verb);
            Rect bounds{};
            if (!s.points.empty()) {
              bounds = {s.points[0].v, s.points[0].h, s.points[0].v, s.points[0].h};
              for (Point p : s.points) {
                bounds.top = std::min(bounds.top, p.v);
                bounds.left = std::min(bounds.left, p.h);
                bounds.bottom = std::max(bounds.bottom, p.v);
                bounds.right = std::max(bounds.right, p.h);
              }
            }
            size_t count = std::min<size_t>(s.points.size(), (0xFFFF - 10) / 4);
            w.U16(uint32_t(10 + 4 * count));
            w.PutRect(bounds);
            for (size_t i = 0; i < count; ++i) w.PutPoint(s.points[i]);
            break;
          }
          case ShapeKind::kRegion:
            w.Op(kRgnBase + verb);
            w.PutRegion(s.region);
            break;
          case ShapeKind::kLine:
            if (s.points.size() >= 2) {
              w.Op(kLine);
              w.PutPoint(s.points[0]);
              w.PutPoint(s.points[1]);
            }
            break;
        }
        break;
      }
      case PictureOp::Kind::kText: {
        const TextState& t = op.text;
        if (t.font != text.font) {
          std::string name = fonts.FontName(t.font);
          w.Op(kFontName);
          w.U16(uint32_t(3 + std::min<size_t>(name.size(), 255)));
          w.I16(t.font);
          w.U8(uint8_t(std::min<size_t>(name.size(), 255)));
          for (size_t i = 0; i < std::min<size_t>(name.size(), 255); ++i) w.U8(uint8_t(name[i]));
          w.Op(kTxFont);
          w.I16(t.font);
        }
        if (t.face != text.face) {
          w.Op(kTxFace);
          w.U8(uint8_t(t.face));
        }
        if (t.size != text.size) {
          w.Op(kTxSize);
          w.I16(t.size);
        }
        if (t.mode != text.mode) {
          w.Op(kTxMode);
          w.I16(t.mode);
        }
        text = t;
        const Font& font = fonts.Resolve(t.font, t.size, t.face);
        Point at = op.at;
        for (size_t i = 0; i < op.chars.size(); i += 255) {
          size_t n = std::min<size_t>(255, op.chars.size() - i);
          w.Op(kLongText);
          w.PutPoint(at);
          w.U8(uint8_t(n));
          for (size_t k = 0; k < n; ++k) w.U8(uint8_t(op.chars[i + k]));
          at.h += font.TextWidth(std::string_view(op.chars).substr(i, n));
        }
        break;
      }
      case PictureOp::Kind::kBits:
        if (op.bits) PutDirectBits(w, *op.bits, op.srcRect, op.dstRect, op.copyMode, op.hasMask ? &op.mask : nullptr);
        break;
      case PictureOp::Kind::kPixPatFill: {
        // The tiled fill as a bitmap of the region's bounds, masked by it.
        Rect bounds = op.shape.region.Bounds();
        if (!op.bits || bounds.IsEmpty() || int64_t(bounds.Width()) * bounds.Height() > kMaxBitmapPixels) break;
        Bitmap tile(bounds.Width(), bounds.Height(), 32);
        Port port(tile, fonts);
        port.SetOrigin(bounds.left, bounds.top);
        port.FillCRgn(Region(bounds), *op.bits);
        PutDirectBits(w, tile, tile.Bounds(), bounds, srcCopy, &op.shape.region);
        break;
      }
    }
  }
  w.Op(kEndPic);
  uint32_t size = uint32_t(std::min<size_t>(w.bytes.size(), 0xFFFF));
  w.bytes[0] = uint8_t(size >> 8);
  w.bytes[1] = uint8_t(size);
  return w.bytes;
}

std::vector<uint8_t> WritePictFile(const Picture& picture, FontCatalog& fonts) {
  std::vector<uint8_t> file(512, 0);
  std::vector<uint8_t> data = WritePict(picture, fonts);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// ---------------------------------------------------------------------------
// Reader

namespace {

class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return ok_; }
  size_t At() const { return at_; }
  size_t Left() const { return size_ - at_; }
  const uint8_t* Here() const { return data_ + at_; }
  bool Need(size_t n) {
    if (!ok_ || n > size_ - at_) ok_ = false;
    return ok_;
  }
  void Skip(size_t n) {
    if (Need(n)) at_ += n;
  }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return data_[at_++];
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t v = uint16_t((data_[at_] << 8) | data_[at_ + 1]);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t hi = U16();
    return (hi << 16) | U16();
  }
  int16_t I16() { return int16_t(U16()); }
  Rect GetRect() {
    Rect r;
    r.top = I16();
    r.left = I16();
    r.bottom = I16();
    r.right = I16();
    return r;
  }
  Point GetPoint() {
    Point p;
    p.v = I16();
    p.h = I16();
    return p;
  }
  Pattern GetPattern() {
    Pattern p;
    for (uint8_t& row : p.rows) row = U8();
    return p;
  }
  RGBColor GetColour() {
    RGBColor c;
    c.red = U16();
    c.green = U16();
    c.blue = U16();
    return c;
  }
  void Fail() { ok_ = false; }
  void AlignWord(size_t origin) {
    if ((at_ - origin) & 1) Skip(1);
  }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
  bool ok_ = true;
};

Region GetRegion(Cursor& c) {
  size_t start = c.At();
  uint16_t size = c.U16();
  Rect bounds = c.GetRect();
  if (!c.Ok() || size < 10) {
    c.Fail();
    return Region();
  }
  size_t end = start + size;
  if (size == 10) return Region(bounds);
  // Inversion points, scan line by scan line.
  std::vector<int32_t> edges;
  std::vector<Rect> rects;
  int32_t lastY = 0;
  bool haveRow = false;
  auto emit = [&](int32_t untilY) {
    if (!haveRow) return;
    for (size_t i = 0; i + 1 < edges.size(); i += 2) rects.push_back({lastY, edges[i], untilY, edges[i + 1]});
  };
  while (c.Ok() && c.At() + 2 <= end) {
    int16_t y = c.I16();
    if (y == 0x7FFF) break;
    emit(y);
    std::vector<int32_t> change;
    while (c.Ok()) {
      int16_t x = c.I16();
      if (x == 0x7FFF) break;
      change.push_back(x);
      if (c.At() > end) c.Fail();
    }
    std::sort(change.begin(), change.end());
    std::vector<int32_t> next;
    std::set_symmetric_difference(edges.begin(), edges.end(), change.begin(), change.end(),
                                  std::back_inserter(next));
    edges = next;
    lastY = y;
    haveRow = true;
  }
  if (c.At() != end) {
    // Skip to the end the size word gives; data past it is an error.
    if (c.At() > end) c.Fail();
    else c.Skip(end - c.At());
  }
  return Region::FromRects(rects).Intersect(bounds);
}

struct ReaderState {
  PenState pen;
  RGBColor fore = kBlack, back = kWhite;
  Pattern backPattern = kWhitePattern, fillPattern = kBlackPattern;
  TextState text;
  Point ovalSize{0, 0};
  Point textAt;
  Point origin;
  Region clip;
  bool clipped = false;
  Rect lastRect, lastRRect, lastOval, lastArc;
  int32_t lastStart = 0, lastArcAngle = 0;
  std::vector<Point> lastPoly;
  Region lastRegion;
  std::map<int16_t, std::string> fontNames;
};

// The colours of the classic eight-colour opcodes (FgColor, BkColor).
RGBColor ClassicColour(uint32_t code) {
  switch (code) {
    case 33: return kBlack;
    case 30: return kWhite;
    case 205: return {0xFFFF, 0, 0};
    case 341: return {0, 0xFFFF, 0};
    case 409: return {0, 0, 0xFFFF};
    case 273: return {0, 0xFFFF, 0xFFFF};
    case 137: return {0xFFFF, 0, 0xFFFF};
    case 69: return {0xFFFF, 0xFFFF, 0};
    default: return kBlack;
  }
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size, Picture& out) : c_(data, size), out_(out) {}
  int Run();

 private:
  PictureOp Base() const {
    PictureOp op;
    op.pen = s_.pen;
    op.fore = s_.fore;
    op.back = s_.back;
    op.backPattern = s_.backPattern;
    op.fillPattern = s_.fillPattern;
    op.text = s_.text;
    op.clipped = s_.clipped;
    if (s_.clipped) op.clip = s_.clip;
    return op;
  }
  Rect Shift(Rect r) const { return r.Offset(-s_.origin.h, -s_.origin.v); }
  Point Shift(Point p) const { return {p.h - s_.origin.h, p.v - s_.origin.v}; }
  void ShapeOp(uint16_t op);
  void Text(Point at, size_t count);
  int Bits(uint16_t op);
  int QuickTime();
  bool SkipUnknown(uint16_t op);

  Cursor c_;
  Picture& out_;
  ReaderState s_;
  bool version2_ = false;
  size_t opsStart_ = 0;
};

void Reader::ShapeOp(uint16_t op) {
  uint16_t family = op & 0xF0, verb = op & 0x0F;
  bool same = verb >= 8;
  if (same) verb -= 8;
  if (verb > 4) {  // reserved opcodes of the shape families
    return;
  }
  PictureOp p = Base();
  p.kind = PictureOp::Kind::kShape;
  p.verb = Verb(verb);
  Shape& s = p.shape;
  switch (family) {
    case kRectBase:
      s.kind = ShapeKind::kRect;
      if (!same) s_.lastRect = Shift(c_.GetRect());
      s.rect = s_.lastRect;
      break;
    case kRRectBase:
      s.kind = ShapeKind::kRoundRect;
      if (!same) s_.lastRRect = Shift(c_.GetRect());
      s.rect = s_.lastRRect;
      s.ovalWidth = s_.ovalSize.h;
      s.ovalHeight = s_.ovalSize.v;
      break;
    case kOvalBase:
      s.kind = ShapeKind::kOval;
      if (!same) s_.lastOval = Shift(c_.GetRect());
      s.rect = s_.lastOval;
      break;
    case kArcBase:
      s.kind = ShapeKind::kArc;
      if (!same) s_.lastArc = Shift(c_.GetRect());
      s.rect = s_.lastArc;
      s_.lastStart = c_.I16();
      s_.lastArcAngle = c_.I16();
      s.startAngle = s_.lastStart;
      s.arcAngle = s_.lastArcAngle;
      break;
    case kPolyBase: {
      s.kind = ShapeKind::kPolygon;
      if (!same) {
        uint16_t size = c_.U16();
        c_.GetRect();
        if (size < 10 || (size - 10) % 4 != 0 || !c_.Need(size - 10u)) {
          c_.Fail();
          return;
        }
        s_.lastPoly.clear();
        for (uint16_t i = 0; i < (size - 10) / 4; ++i) s_.lastPoly.push_back(Shift(c_.GetPoint()));
      }
      s.points = s_.lastPoly;
      break;
    }
    case kRgnBase:
      s.kind = ShapeKind::kRegion;
      if (!same) s_.lastRegion = GetRegion(c_).Offset(-s_.origin.h, -s_.origin.v);
      s.region = s_.lastRegion;
      break;
    default:
      return;
  }
  if (c_.Ok()) out_.Append(std::move(p));
}

void Reader::Text(Point at, size_t count) {
  if (!c_.Need(count)) return;
  PictureOp p = Base();
  p.kind = PictureOp::Kind::kText;
  p.at = at;
  p.chars.assign(reinterpret_cast<const char*>(c_.Here()), count);
  c_.Skip(count);
  s_.textAt = at;
  out_.Append(std::move(p));
}

// Pixel data rows into a bitmap: indexed (1 to 8 bits, with a table) or
// direct (16 or 32 bits).
int Reader::Bits(uint16_t op) {
  bool direct = op == kDirectBitsRect || op == kDirectBitsRgn;
  bool withRegion = op == kBitsRgn || op == kPackBitsRgn || op == kDirectBitsRgn;
  bool packed = op != kBitsRect && op != kBitsRgn;
  if (direct) c_.Skip(4);  // base address
  uint16_t rowField = c_.U16();
  bool pixMap = (rowField & 0x8000) != 0;
  uint32_t rowBytes = rowField & 0x3FFF;
  Rect bounds = c_.GetRect();
  uint16_t packType = 0, pixelSize = 1, cmpCount = 1;
  std::vector<Pixel32> table;
  if (pixMap) {
    c_.U16();  // version
    packType = c_.U16();
    c_.U32();  // pack size
    c_.U32();
    c_.U32();  // resolutions
    c_.U16();  // pixel type
    pixelSize = c_.U16();
    cmpCount = c_.U16();
    c_.U16();  // component size
    c_.U32();
    c_.U32();
    c_.U32();  // plane bytes, table, reserved
    if (!direct) {
      c_.U32();  // seed
      c_.U16();  // flags
      uint16_t last = c_.U16();
      if (last > 255) last = 255;
      table.assign(256, PackPixel(0, 0, 0));
      for (uint32_t i = 0; i <= last && c_.Ok(); ++i) {
        uint16_t index = c_.U16();
        RGBColor col = c_.GetColour();
        table[std::min<size_t>(i, 255)] = ToPixel(col);
        (void)index;  // entries stand in order: their value field is the index
      }
    }
  } else {
    table = {PackPixel(255, 255, 255), PackPixel(0, 0, 0)};
  }
  Rect srcRect = c_.GetRect();
  Rect dstRect = Shift(c_.GetRect());
  int16_t mode = c_.I16();
  Region mask;
  if (withRegion) mask = GetRegion(c_).Offset(-s_.origin.h, -s_.origin.v);
  if (!c_.Ok()) return kCodecBadData;
  if (pixelSize == 32 && packType == 0) packType = 4;
  if (pixelSize == 16 && packType == 0) packType = 3;
  int64_t width = bounds.Width(), height = bounds.Height();
  if (width <= 0 || height <= 0) return kCodecBadData;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || width * height > kMaxBitmapPixels) return kMemoryFull;
  if (!(pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8 || pixelSize == 16 || pixelSize == 32))
    return kCodecBadData;
  if (direct != (pixelSize >= 16)) return kCodecBadData;
  uint64_t minRowBytes = (uint64_t(width) * pixelSize + 7) / 8;
  if (pixelSize == 32 && packType == 2) minRowBytes = uint64_t(width) * 3;
  if (rowBytes < minRowBytes && !(pixelSize == 32 && packType == 4)) return kCodecBadData;
  if (pixelSize == 32 && packType == 4 && rowBytes < uint64_t(width) * cmpCount && rowBytes < minRowBytes)
    return kCodecBadData;
  // Unpacked data: rows of rowBytes (which the data must hold).
  bool isPacked = packed && rowBytes >= 8 && packType != 1 && !(pixelSize == 32 && packType == 2);
  // Unpacked rows hold rowBytes, or for planar direct pixels one plane per
  // component.
  uint64_t plainRow = (pixelSize == 32 && packType == 4) ? uint64_t(width) * cmpCount : rowBytes;
  if (!isPacked && plainRow * uint64_t(height) > c_.Left()) return kCodecBadData;
  if (isPacked) {
    // Each packed row takes its count and at least two bytes for every
    // 128 units it unpacks to: refuse data too short before allocating.
    uint64_t unit = pixelSize == 16 ? 2 : 1;
    uint64_t unpacked = (pixelSize == 32 && packType == 4) ? uint64_t(width) * cmpCount : rowBytes;
    uint64_t perRow = 1 + 2 * ((unpacked / unit + 127) / 128);
    if (perRow * uint64_t(height) > c_.Left()) return kCodecBadData;
  }
  auto bitmap = std::make_shared<Bitmap>(int32_t(width), int32_t(height), 32);
  // One row of unpacked bytes: for 32-bit planar data cmpCount planes.
  size_t rowSize = rowBytes;
  if (pixelSize == 32 && packType == 4) rowSize = size_t(width) * cmpCount;
  std::vector<uint8_t> row(std::max<size_t>(rowSize, 1));
  for (int64_t y = 0; y < height; ++y) {
    if (isPacked) {
      size_t count = rowBytes > 250 ? c_.U16() : c_.U8();
      if (!c_.Need(count)) return kCodecBadData;
      size_t used = 0;
      int unit = pixelSize == 16 ? 2 : 1;
      if (!UnpackBits(c_.Here(), count, used, row.data(), rowSize, unit)) return kCodecBadData;
      c_.Skip(count);
    } else {
      if (!c_.Need(plainRow)) return kCodecBadData;
      std::memcpy(row.data(), c_.Here(), std::min<size_t>(plainRow, row.size()));
      c_.Skip(plainRow);
    }
    for (int64_t x = 0; x < width; ++x) {
      Pixel32 px;
      if (pixelSize <= 8) {
        uint64_t bit = uint64_t(x) * pixelSize;
        uint32_t index = (row[bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1);
        px = index < table.size() ? table[index] : PackPixel(0, 0, 0);
      } else if (pixelSize == 16) {
        uint32_t v = (uint32_t(row[2 * x]) << 8) | row[2 * x + 1];
        auto five = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
        px = PackPixel(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
      } else if (packType == 4) {
        size_t plane = size_t(width), skip = cmpCount == 4 ? plane : 0;
        px = PackPixel(row[skip + x], row[skip + plane + x], row[skip + 2 * plane + x]);
      } else if (packType == 2) {
        px = PackPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
      } else {
        px = PackPixel(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
      }
      bitmap->WritePixel32(int32_t(x), int32_t(y), px);
    }
  }
  if (version2_) c_.AlignWord(opsStart_);
  PictureOp p = Base();
  p.kind = PictureOp::Kind::kBits;
  p.bits = bitmap;
  p.srcRect = srcRect.Offset(-bounds.left, -bounds.top);
  p.dstRect = dstRect;
  p.copyMode = mode;
  p.hasMask = withRegion;
  p.mask = mask;
  out_.Append(std::move(p));
  return kImageOk;
}

// A JPEG image inside a QuickTime compressed-image opcode.
int Reader::QuickTime() {
  uint32_t length = c_.U32();
  if (!c_.Need(length)) return kCodecBadData;
  size_t end = c_.At() + length;
  Cursor q(c_.Here(), length);
  q.U16();  // version
  int32_t matrix[9];
  for (int32_t& m : matrix) m = int32_t(q.U32());
  uint32_t matteSize = q.U32();
  q.GetRect();
  q.U16();  // mode
  Rect srcRect = q.GetRect();
  q.U32();  // accuracy
  uint32_t maskSize = q.U32();
  q.Skip(matteSize);
  q.Skip(maskSize);
  size_t description = q.At();
  uint32_t descriptionSize = q.U32();
  uint32_t codec = q.U32();
  if (!q.Ok() || descriptionSize < 86 || description + descriptionSize > length) {
    c_.Skip(length);
    return kImageOk;  // not one we draw
  }
  q.Skip(descriptionSize - 8);
  if (!q.Ok()) {
    c_.Skip(length);
    return kImageOk;
  }
  if (codec == 0x6A706567) {  // 'jpeg'
    // Some writers (ImageMagick) give a length shorter than the JPEG they
    // put in; the stream's own end marker tells where the opcode ends.
    size_t jpegAt = q.At();
    size_t stream = JpegStreamLength(std::span<const uint8_t>(c_.Here() + jpegAt, c_.Left() - jpegAt));
    if (stream > q.Left()) {
      q = Cursor(c_.Here(), jpegAt + stream);
      q.Skip(jpegAt);
      end = c_.At() + jpegAt + stream;
    }
    std::unique_ptr<Bitmap> image;
    int e = DecodeJpeg(std::span<const uint8_t>(q.Here(), q.Left()), image);
    if (e != kImageOk) return e == kParamError ? kCodecBadData : e;
    // The matrix scales and moves the source rectangle (16.16 fixed point).
    auto fixed = [](int32_t v, int32_t x) { return int32_t((int64_t(v) * x) >> 16); };
    Rect dst{fixed(matrix[4], srcRect.top) + (matrix[7] >> 16), fixed(matrix[0], srcRect.left) + (matrix[6] >> 16),
             fixed(matrix[4], srcRect.bottom) + (matrix[7] >> 16), fixed(matrix[0], srcRect.right) + (matrix[6] >> 16)};
    PictureOp p = Base();
    p.kind = PictureOp::Kind::kBits;
    p.bits = std::shared_ptr<Bitmap>(image.release());
    p.srcRect = p.bits->Bounds();
    p.dstRect = Shift(dst);
    p.copyMode = srcCopy;
    p.fore = kBlack;
    p.back = kWhite;
    out_.Append(std::move(p));
  }
  c_.Skip(end - c_.At());
  return kImageOk;
}

// Skips an opcode we do not draw by the length the format gives it; false
// for an opcode whose length cannot be known.
bool Reader::SkipUnknown(uint16_t op) {
  auto lengthWord = [&] { c_.Skip(c_.U16()); };
  auto lengthLong = [&] { c_.Skip(c_.U32()); };
  if (op >= 0x8100) lengthLong();
  else if (op >= 0x8000) {
  } else if (op >= 0x0100) c_.Skip(size_t(op >> 8) * 2);
  else if (op >= 0x00D0) lengthLong();
  else if (op >= 0x00B0) {
  } else if (op >= 0x00A2) lengthWord();
  else if (op == kShortComment) c_.Skip(2);
  else if (op == kLongComment) {
    c_.Skip(2);
    lengthWord();
  } else if ((op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F)) lengthWord();
  else if ((op >= 0x0024 && op <= 0x0027) || (op >= 0x002D && op <= 0x002F)) lengthWord();
  else if (op >= 0x0017 && op <= 0x0019) {
  } else if (op == 0x0006) c_.Skip(4);  // SpExtra
  else if (op == 0x0010) c_.Skip(8);  // TxRatio
  else if (op == 0x0015 || op == 0x0016) c_.Skip(2);
  else if (op == 0x001C || op == 0x001E) {
  } else if (op == 0x001D || op == 0x001F) c_.Skip(6);
  else if (op == 0x0012 || op == 0x0013 || op == 0x0014) {
    // Pixel patterns: type, the one-bit pattern, and for a full pixel
    // pattern a pixel map, table and data; we keep the one-bit pattern.
    uint16_t type = c_.U16();
    Pattern p = c_.GetPattern();
    if (type == 1) return false;  // their data length needs a full decode
    if (op == 0x0012) s_.backPattern = p;
    else if (op == 0x0013) s_.pen.pattern = p;
    else s_.fillPattern = p;
  } else {
    return false;
  }
  return c_.Ok();
}

int Reader::Run() {
  uint16_t sizeWord = c_.U16();
  (void)sizeWord;  // version 2 data may exceed 64K: the word is not used
  Rect frame = c_.GetRect();
  // Version: 0x1101 (one-byte opcodes) or 0x0011 0x02FF.
  uint8_t b0 = c_.U8(), b1 = c_.U8();
  if (b0 == 0x11 && b1 == 0x01) {
    version2_ = false;
  } else if (b0 == 0x00 && b1 == 0x11 && c_.U16() == 0x02FF) {
    version2_ = true;
  } else {
    return kParamError;
  }
  if (!c_.Ok() || frame.IsEmpty()) return kCodecBadData;
  out_ = Picture(frame);
  opsStart_ = 0;
  s_.clip = Region(frame);
  while (true) {
    if (version2_) c_.AlignWord(opsStart_);
    if (!c_.Ok()) return kCodecBadData;
    if (c_.Left() == 0) return kImageOk;  // a picture without its end opcode
    uint16_t op = version2_ ? c_.U16() : c_.U8();
    if (!c_.Ok()) return kCodecBadData;
    switch (op) {
      case kEndPic:
        return kImageOk;
      case kNop:
      case kDefHilite:
        break;
      case kHeaderOp:
        c_.Skip(24);
        break;
      case kVersion:
        c_.Skip(version2_ ? 2 : 1);
        break;
      case kClipRgn: {
        Region r = GetRegion(c_).Offset(-s_.origin.h, -s_.origin.v);
        s_.clip = r;
        s_.clipped = !(r == Region(frame));
        break;
      }
      case kBkPat: s_.backPattern = c_.GetPattern(); break;
      case kPnPat: s_.pen.pattern = c_.GetPattern(); break;
      case kFillPat: s_.fillPattern = c_.GetPattern(); break;
      case kTxFont: s_.text.font = c_.I16(); break;
      case kTxFace: s_.text.face = c_.U8(); break;
      case kTxMode: s_.text.mode = c_.I16(); break;
      case kTxSize: s_.text.size = c_.I16(); break;
      case kPnSize: {
        Point p = c_.GetPoint();
        s_.pen.width = p.h;
        s_.pen.height = p.v;
        break;
      }
      case kPnMode: s_.pen.mode = c_.I16(); break;
      case kOvSize: s_.ovalSize = c_.GetPoint(); break;
      case kOrigin: {
        Point d = c_.GetPoint();
        s_.origin = {s_.origin.h + d.h, s_.origin.v + d.v};
        break;
      }
      case kFgColor: s_.fore = ClassicColour(c_.U32()); break;
      case kBkColor: s_.back = ClassicColour(c_.U32()); break;
      case kRGBFgCol: s_.fore = c_.GetColour(); break;
      case kRGBBkCol: s_.back = c_.GetColour(); break;
      case kLine:
      case kLineFrom:
      case kShortLine:
      case kShortLineFrom: {
        Point from = s_.pen.location, to;
        if (op == kLine || op == kShortLine) from = Shift(c_.GetPoint());
        if (op == kLine) to = Shift(c_.GetPoint());
        else if (op == kLineFrom) to = Shift(c_.GetPoint());
        else {
          int8_t dh = int8_t(c_.U8()), dv = int8_t(c_.U8());
          to = {from.h + dh, from.v + dv};
        }
        if (!c_.Ok()) return kCodecBadData;
        PictureOp p = Base();
        p.kind = PictureOp::Kind::kShape;
        p.verb = Verb::kFrame;
        p.shape.kind = ShapeKind::kLine;
        p.shape.points = {from, to};
        out_.Append(std::move(p));
        s_.pen.location = to;
        break;
      }
      case kLongText: {
        Point at = Shift(c_.GetPoint());
        Text(at, c_.U8());
        break;
      }
      case kDHText: {
        int dh = c_.U8();
        Text({s_.textAt.h + dh, s_.textAt.v}, c_.U8());
        break;
      }
      case kDVText: {
        int dv = c_.U8();
        Text({s_.textAt.h, s_.textAt.v + dv}, c_.U8());
        break;
      }
      case kDHDVText: {
        int dh = c_.U8(), dv = c_.U8();
        Text({s_.textAt.h + dh, s_.textAt.v + dv}, c_.U8());
        break;
      }
      case kFontName: {
        uint16_t length = c_.U16();
        size_t end = c_.At() + length;
        int16_t id = c_.I16();
        uint8_t n = c_.U8();
        if (!c_.Need(n) || c_.At() + n > end) return kCodecBadData;
        s_.fontNames[id] = std::string(reinterpret_cast<const char*>(c_.Here()), n);
        c_.Skip(end - c_.At());
        break;
      }
      case kBitsRect:
      case kBitsRgn:
      case kPackBitsRect:
      case kPackBitsRgn:
      case kDirectBitsRect:
      case kDirectBitsRgn: {
        int e = Bits(op);
        if (e != kImageOk) return e;
        break;
      }
      case kCompressedQuickTime: {
        int e = QuickTime();
        if (e != kImageOk) return e;
        break;
      }
      default:
        if (op >= 0x0030 && op <= 0x008F) {
          ShapeOp(op);
          // The reserved opcodes of the shape families carry data of the
          // family's size, or a length word for polygons and regions.
          uint16_t verb = op & 0x0F;
          if (verb == 5 || verb == 6 || verb == 7) {
            uint16_t family = op & 0xF0;
            if (family == kPolyBase || family == kRgnBase) c_.Skip(c_.U16());
            else c_.Skip(family == kArcBase ? 12 : 8);
          } else if (verb >= 0x0D) {
            c_.Skip((op & 0xF0) == kArcBase ? 4 : 0);
          }
        } else if (!SkipUnknown(op)) {
          return kCodecBadData;
        }
        break;
    }
  }
}

}  // namespace

int ReadPict(std::span<const uint8_t> data, Picture& out) {
  if (data.size() < 16) return kParamError;
  Picture picture;
  Reader reader(data.data(), data.size(), picture);
  int e = reader.Run();
  if (e == kImageOk) out = std::move(picture);
  return e;
}

int ReadPictFile(std::span<const uint8_t> data, Picture& out) {
  if (data.size() <= 512 + 10) return kIoError;
  return ReadPict(data.subspan(512), out);
}

}  // namespace zelk::gfx
