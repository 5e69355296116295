// Picture: a recorded list of drawing operations with a frame, replayed
// (scaled from its frame to any rectangle) into any port.  A port that
// records (Port's recording constructor) appends one operation per call;
// each operation carries the drawing state it was made with, so that an
// operation replays the same wherever it stands.  The PICT codec
// (pict_codec.h) writes and reads pictures as QuickDraw picture data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/region.h"

namespace zelk::gfx {

class Port;

// What a shape operation does with its shape.
enum class Verb : uint8_t { kFrame, kPaint, kErase, kInvert, kFill };

enum class ShapeKind : uint8_t { kRect, kOval, kRoundRect, kArc, kPolygon, kRegion, kLine };

struct Shape {
  ShapeKind kind = ShapeKind::kRect;
  Rect rect;                      // the bounds of rect, oval, round rect and arc
  int32_t ovalWidth = 0, ovalHeight = 0;  // round rect corners
  int32_t startAngle = 0, arcAngle = 0;   // arcs
  std::vector<Point> points;      // polygon; a line's two ends
  Region region;                  // region shapes
};

struct PenState {
  Point location;
  int32_t width = 1, height = 1;
  int16_t mode = 8;  // patCopy
  Pattern pattern = kBlackPattern;
  friend bool operator==(const PenState&, const PenState&) = default;
};

struct TextState {
  int16_t font = 0;
  int32_t size = 12;
  uint16_t face = 0;
  int16_t mode = 1;  // srcOr
  friend bool operator==(const TextState&, const TextState&) = default;
};

struct PictureOp {
  enum class Kind : uint8_t { kShape, kText, kBits, kPixPatFill } kind = Kind::kShape;
  Verb verb = Verb::kPaint;
  Shape shape;
  PenState pen;
  RGBColor fore = kBlack, back = kWhite;
  Pattern fillPattern = kBlackPattern;  // for kFill
  Pattern backPattern = kWhitePattern;  // for kErase
  // Text: host characters drawn with their baseline starting at `at`.
  TextState text;
  Point at;
  std::string chars;
  // Bits: srcRect of the bitmap copied to dstRect in `copyMode`, within the
  // optional mask region; a pixel-pattern fill tiles `bits` over the shape.
  std::shared_ptr<const Bitmap> bits;
  Rect srcRect, dstRect;
  int16_t copyMode = 0;
  bool hasMask = false;
  Region mask;
  Region clip;  // the clip in force, in picture coordinates
  bool clipped = false;
};

class Picture {
 public:
  Picture() = default;
  explicit Picture(const Rect& frame) : frame_(frame) {}

  const Rect& Frame() const { return frame_; }
  void SetFrame(const Rect& frame) { frame_ = frame; }
  const std::vector<PictureOp>& Ops() const { return ops_; }
  void Append(PictureOp op) { ops_.push_back(std::move(op)); }
  bool IsEmpty() const { return ops_.empty(); }

  // Replays the operations into a port, scaled from the frame to dst.
  void Draw(Port& port, const Rect& dst) const;

 private:
  Rect frame_;
  std::vector<PictureOp> ops_;
};

}  // namespace zelk::gfx
