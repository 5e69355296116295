// TPen and TBrush: the colour, style and mode of a canvas's outlines and
// fills, turned into the port's transfer modes and patterns.  Their
// patterns are the application's 'PAT ' resources 128 to 137: brushes use
// 128 to 133, pens 134 to 137.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "components/base/property.h"
#include "host/resources/exception.h"
#include "platform/gfx/geometry.h"

namespace zelk {

namespace Graphics {
class TBitmap;
}

// The graphics classes fail as the rest of the front end does, with an
// LException carrying an operating system error number or a four-character
// code such as 'nilP'.  The older name stays for code written against it.
using GraphicsException = LException;

inline constexpr int32_t kNilPointer = 0x6E696C50;  // 'nilP'

// Where 'PAT ' resources come from: the application sets it to read its
// resource file.  Unset, the patterns built into the library answer.
using PatternSource = std::function<std::optional<gfx::Pattern>(int16_t id)>;
void SetPatternSource(PatternSource source);
std::optional<gfx::Pattern> LoadPatternResource(int16_t id);

// Pen modes: 0 black, 1 white, 2 no operation, 3 invert, 4 copy, 5 inverted
// copy, 6 to 13 the logical combinations, 14 xor, 15 not xor.
// Pen styles: 0 solid, 1 dashes, 2 dots, 3 dash-dot, 4 dash-dot-dot, 5 no
// line, 6 solid inside the frame.
class TPen : public TPersistent {
 public:
  TPen() = default;
  // Colour, widths, pattern, mode, style and host mode; the properties
  // stay this pen's own.
  TPen(const TPen& other)
      : TPersistent(),
        color_(other.color_),
        style_(other.style_),
        mode_(other.mode_),
        hostMode_(other.hostMode_),
        widthH_(other.widthH_),
        widthV_(other.widthV_),
        pattern_(other.pattern_) {}
  TPen& operator=(const TPen&) = delete;
  ~TPen() override = default;

  int32_t Color() const { return color_; }
  void SetColor(int32_t color) { color_ = color; }
  int32_t GetMode() const { return mode_; }
  int32_t SetMode(int32_t mode);
  int32_t GetStyle() const { return style_; }
  int32_t SetStyle(int32_t style);
  int32_t GetWidth() const { return widthH_; }
  int32_t SetWidth(int32_t width) {
    widthH_ = widthV_ = width;
    return width;
  }
  // Mode sets the host transfer mode with it, Style the pattern, Width
  // both widths (assigned from another pen: its horizontal width).
  Property<TPen, int32_t, &TPen::GetMode, &TPen::SetMode> Mode{this};
  Property<TPen, int32_t, &TPen::GetStyle, &TPen::SetStyle> Style{this};
  Property<TPen, int32_t, &TPen::GetWidth, &TPen::SetWidth> Width{this};
  int32_t WidthH() const { return widthH_; }
  int32_t WidthV() const { return widthV_; }
  int16_t HostMode() const { return hostMode_; }
  const gfx::Pattern& Pattern() const { return pattern_; }

  // What a canvas copies back from the port after drawing (the style and
  // mode numbers stay).
  void SetFromPort(const gfx::Pattern& pattern, int32_t widthH, int32_t widthV, int16_t hostMode) {
    pattern_ = pattern;
    widthH_ = widthH;
    widthV_ = widthV;
    hostMode_ = hostMode;
  }

 private:
  int32_t color_ = 0;
  int32_t style_ = 0;
  int32_t mode_ = 4;
  int16_t hostMode_ = 9;  // pattern or
  int32_t widthH_ = 1, widthV_ = 1;
  gfx::Pattern pattern_ = gfx::kBlackPattern;
};

// Brush styles: 0 solid, 1 clear, 2 to 7 hatches.
class TBrush : public TPersistent {
 public:
  TBrush() = default;
  ~TBrush() override = default;
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;

  int32_t Color() const { return color_; }
  void SetColor(int32_t color) { color_ = color; }
  int32_t GetStyle() const { return style_; }
  int32_t SetStyle(int32_t style) { return style_ = style; }
  Property<TBrush, int32_t, &TBrush::GetStyle, &TBrush::SetStyle> Style{this};
  // Fills take the bitmap's pixels instead of a pattern when there is one;
  // the brush does not own it.
  Graphics::TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(Graphics::TBitmap* bitmap) { bitmap_ = bitmap; }
  // The pattern of the style: none for clear and unknown styles.  A hatch
  // whose resource is missing throws 'nilP'.
  std::optional<gfx::Pattern> GetPattern() const;

 private:
  int32_t color_ = 0xFFFFFF;
  Graphics::TBitmap* bitmap_ = nullptr;
  int32_t style_ = 0;
};

}  // namespace zelk
