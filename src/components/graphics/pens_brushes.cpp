// Pens and brushes: the mode table, the style patterns and the built-in
// pattern resources.
#include "components/graphics/pens_brushes.h"

#include <map>

namespace zelk {
namespace {

PatternSource& Source() {
  static PatternSource source;
  return source;
}

// The library's own pictures of the pattern resources: hatches for the
// brushes (128 forward diagonal, 129 backward diagonal, 130 horizontal,
// 131 vertical, 132 cross, 133 diagonal cross) and dash patterns for the
// pens that repeat along lines of every direction (134 dashes, 135 dots,
// 136 dash-dot, 137 dash-dot-dot).
std::optional<gfx::Pattern> BuiltInPattern(int16_t id) {
  static const std::map<int16_t, gfx::Pattern> patterns = {
      {128, {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}}},
      {129, {{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}},
      {130, {{0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}}},
      {131, {{0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}}},
      {132, {{0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}}},
      {133, {{0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}}},
      {134, {{0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}}},
      {135, {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}}},
      {136, {{0xE4, 0x72, 0x39, 0x9C, 0x4E, 0x27, 0x93, 0xC9}}},
      {137, {{0xEA, 0x75, 0xBA, 0x5D, 0xAE, 0x57, 0xAB, 0xD5}}},
  };
  auto found = patterns.find(id);
  if (found == patterns.end()) return std::nullopt;
  return found->second;
}

}  // namespace

void SetPatternSource(PatternSource source) { Source() = std::move(source); }

std::optional<gfx::Pattern> LoadPatternResource(int16_t id) {
  if (Source()) return Source()(id);
  return BuiltInPattern(id);
}

int32_t TPen::SetMode(int32_t mode) {
  mode_ = mode;
  switch (mode) {
    case 5: hostMode_ = 13; break;   // not-pattern or
    case 14: hostMode_ = 10; break;  // pattern xor
    case 15: hostMode_ = 14; break;  // not-pattern xor
    default: hostMode_ = 9; break;   // pattern or
  }
  return mode;
}

int32_t TPen::SetStyle(int32_t style) {
  style_ = style;
  if (style == 0 || style == 6) {
    pattern_ = gfx::kBlackPattern;
  } else if (style >= 1 && style <= 4) {
    // A pattern that cannot be loaded leaves the pen's pattern; the next
    // setting tries again.
    if (std::optional<gfx::Pattern> p = LoadPatternResource(int16_t(133 + style))) pattern_ = *p;
  }
  return style;
}

std::optional<gfx::Pattern> TBrush::GetPattern() const {
  static constexpr int16_t kResourceOfStyle[8] = {0, 0, 130, 131, 128, 129, 132, 133};
  if (style_ == 0) return gfx::kBlackPattern;
  if (style_ < 2 || style_ > 7) return std::nullopt;
  std::optional<gfx::Pattern> p = LoadPatternResource(kResourceOfStyle[style_]);
  if (!p) throw LException(kNilPointer);
  return p;
}

}  // namespace zelk
