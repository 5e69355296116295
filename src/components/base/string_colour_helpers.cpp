#include "components/base/string_colour_helpers.h"

#include <cctype>

namespace zelk {
namespace {

int Lower(unsigned char c) { return std::tolower(c); }

}  // namespace

int StrICmp(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  if (!*p || !*q) return int(*p) - int(*q);
  for (; *p && *q; ++p, ++q) {
    int x = Lower(*p), y = Lower(*q);
    if (x != y) return x - y;
  }
  return int(*p) - int(*q);
}

int StrNICmp(const char* a, const char* b, int n) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  if (!*p || !*q) return n == 0 ? 0 : int(*p) - int(*q);
  if (n < 1) return 0;
  for (int i = 0; i < n; ++i, ++p, ++q) {
    if (!*p || !*q) return int(*p) - int(*q);
    int x = Lower(*p), y = Lower(*q);
    if (x != y) return x - y;
  }
  return 0;
}

void ColorToRGBColor(int32_t value, gfx::RGBColor& out) {
  auto widen = [](uint32_t byte) { return uint16_t(byte == 255 ? 65535 : byte * 256); };
  uint32_t v = uint32_t(value);
  out.red = widen(v & 0xFF);
  out.green = widen((v >> 8) & 0xFF);
  out.blue = widen((v >> 16) & 0xFF);
}

int32_t RGBColorToColor(const gfx::RGBColor& rgb) {
  return int32_t((rgb.red >> 8) | ((rgb.green >> 8) << 8) | ((rgb.blue >> 8) << 16));
}

}  // namespace zelk
