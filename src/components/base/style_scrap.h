// The style scrap ('styl'): how styled text carries its character styles
// on the clipboard and in the side-car file beside a styled text file.
//
//   u16 n, then n elements of 20 bytes:
//     i32 start (from the start of the styled range), i16 line height,
//     i16 ascent, i16 font number, u8 face, u8 filler, i16 size,
//     u16 red, u16 green, u16 blue
//
// every number little-endian (the byte order of the machines the format
// was made on, kept for the clipboard and files alike).  Element k covers
// the characters from its start to the next element's start; the last runs
// to the end of the range it is applied to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/geometry.h"

namespace zelk {

struct StyleScrapElement {
  int32_t start = 0;
  int16_t lineHeight = 0;
  int16_t ascent = 0;
  int16_t font = 0;
  uint8_t face = 0;
  int16_t size = 0;
  gfx::RGBColor color;
  friend bool operator==(const StyleScrapElement&, const StyleScrapElement&) = default;
};

inline constexpr size_t kStyleScrapElementSize = 20;

std::vector<uint8_t> EncodeStyleScrap(std::span<const StyleScrapElement> elements);

// Reads a scrap.  False, with nothing read, when the data is shorter than
// its count says (2 + 20 n bytes); bytes after the last element are not
// read.
bool DecodeStyleScrap(std::span<const uint8_t> data, std::vector<StyleScrapElement>& out);

// One run of a scrap laid over `length` characters: [begin, end) relative
// to the range.
struct StyleScrapRun {
  int32_t begin = 0;
  int32_t end = 0;
  const StyleScrapElement* element = nullptr;
};

// The runs of the elements over a range of `length` characters: starts are
// clamped to the range, an element whose start lies before the start of
// the element kept before it is passed over, and runs that cover nothing
// are left out.
std::vector<StyleScrapRun> StyleScrapRuns(std::span<const StyleScrapElement> elements, int32_t length);

}  // namespace zelk
