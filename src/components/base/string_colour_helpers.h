// Free helpers of the whole front end: case-insensitive comparison of C
// strings and the conversions between colour values (0x00BBGGRR) and
// 16-bit RGB colours.
#pragma once

#include <cstdint>

#include "platform/gfx/geometry.h"

namespace zelk {

// < 0, 0 or > 0 as a sorts before, equal to or after b without regard to
// letter case; where one string ends, the bytes at that position compare as
// they stand, so a proper prefix sorts first.
int StrICmp(const char* a, const char* b);
// The same over at most n characters.
int StrNICmp(const char* a, const char* b, int n);

// Each byte times 256, except that 255 becomes 65535; the top byte of the
// value is ignored.
void ColorToRGBColor(int32_t value, gfx::RGBColor& out);
inline gfx::RGBColor ColorToRGBColor(int32_t value) {
  gfx::RGBColor c;
  ColorToRGBColor(value, c);
  return c;
}
// The high byte of each component.
int32_t RGBColorToColor(const gfx::RGBColor& rgb);

}  // namespace zelk
