// Fonts with integer metrics.  A Font is a family number, a size in pixels
// (points at 72 dpi) and QuickDraw face bits, resolved once into a table of
// 256 entries, one per character of the host character set: the face that
// draws it (falling back per glyph to the APL face), the glyph and its
// integer advance.  TextWidth is a sum over that table, so it is exact and
// the same on every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk::gfx {

class FontCatalog;

// QuickDraw's face bits.
enum FaceBits : uint16_t {
  kBold = 1,
  kItalic = 2,
  kUnderline = 4,
  kOutline = 8,
  kShadow = 16,
  kCondense = 32,
  kExtend = 64,
};

struct FontMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t widMax = 0;
  int32_t leading = 0;
  int32_t LineHeight() const { return ascent + descent + leading; }
};

struct GlyphEntry {
  uint16_t face = 0;    // index of the face in the catalog
  uint32_t glyph = 0;   // glyph index in that face (0: none)
  int32_t advance = 0;  // pixels, face bits included
};

class Font {
 public:
  int16_t Number() const { return number_; }
  int32_t Size() const { return size_; }
  uint16_t Style() const { return style_; }
  uint16_t PrimaryFace() const { return primaryFace_; }
  const FontMetrics& Metrics() const { return metrics_; }
  const GlyphEntry& Entry(uint8_t hostChar) const { return table_[hostChar]; }
  int32_t CharWidth(uint8_t hostChar) const { return table_[hostChar].advance; }
  // The width of host-character text: a 64-bit sum clipped to 32 bits, so
  // runs wider than 32,767 pixels measure right.
  int32_t TextWidth(const uint8_t* text, size_t length) const;
  int32_t TextWidth(std::string_view text) const {
    return TextWidth(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  FontCatalog& Catalog() const { return *catalog_; }

 private:
  friend class FontCatalog;
  FontCatalog* catalog_ = nullptr;
  int16_t number_ = 0;
  int32_t size_ = 12;
  uint16_t style_ = 0;
  uint16_t primaryFace_ = 0;
  FontMetrics metrics_;
  std::array<GlyphEntry, 256> table_{};
};

}  // namespace zelk::gfx
